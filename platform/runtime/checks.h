// The checking build's notes on the commonest mistakes in using the kit: each kind said once a
// run on standard error, as "modexkit: <what went wrong>; <what to do>", and the units doing
// exactly what they do without the checks.
#pragma once
#include <string_view>

namespace platform::checks {

enum class Mistake { kNoDriverInit, kNoArena, kNoMode, kNoSpriteClip, kNoSuchModeSize, kCount };

// On in a build with MODEXKIT_CHECKS (Debug builds by default), off otherwise.
bool On();
// Tests switch the notes on or off in any build.
void SetOn(bool on);
// Says `what` and `todo` on standard error, the first time `kind` happens in the run.
void Note(Mistake kind, std::string_view what, std::string_view todo);
// Lets every kind be said again (tests).
void Forget();

}  // namespace platform::checks
