// The kit's notes on the commonest mistakes in using it: each kind said once a run on standard
// error, as "modexkit: <what went wrong>; <what to do>", and the units doing exactly what they do
// without the notes. Always built in, off until a program's debug build, MODEXKIT_CHECKS=1 in the
// environment or modexkit::SetChecks switches them on (modexkit/checks.h).
#pragma once
#include <string_view>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::checks {

enum class Mistake {
  kNoDriverInit,
  kNoArena,
  kNoMode,
  kNoSpriteClip,
  kNoSuchModeSize,
  kKeyPressedNoHandler,  // KeyPressed asked with no keyboard handler of the input unit
  kKeysNoHandler,        // a key went down that only the keyboard handler keeps in KeyboardState
  kColoursBeforeMode,    // colours set with no mode yet: setting the mode loads the BIOS's again
  // Colours the program keeps that an import's colours overwrite. Said by the image install that
  // learns which colours the program keeps: Note(Mistake::kKeptColoursOverwritten, ...) there.
  kKeptColoursOverwritten,
  kCount
};

// The one flag the units test at their public calls.
extern bool on;
inline bool On() { return on; }
// Switches the notes on or off for the rest of the run, over the build and the environment.
void SetOn(bool on);
// Says `what` and `todo` on standard error, the first time `kind` happens in the run, while the
// program's function runs (or before any program runs, as in tests).
void Note(Mistake kind, std::string_view what, std::string_view todo);
// Key queries that are data, KeyboardState.KeyDown, have no call to check at: a key that went down
// with no keyboard handler (KeyReachedNoHandler) is said at the end of its frame (FrameEnded)
// unless the program took the BIOS's keys in that frame (KeysReadFromBios, ReadInput's way).
void KeyReachedNoHandler();
extern bool keyUnseen;
inline void KeysReadFromBios() { keyUnseen = false; }
void FrameEnded();
// Lets every kind be said again (tests).
void Forget();
// Run brackets the program's function: no note once it has left (returned or std::exit), when
// the exit hooks and the end of the run still call the units.
void ProgramLeft(bool left);

}  // namespace modexkit::platform::checks
