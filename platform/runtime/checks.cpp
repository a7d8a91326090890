#include "runtime/checks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modexkit/checks.h"

namespace modexkit::platform::checks {

bool on = false;

namespace {

bool said[int(Mistake::kCount)] = {};
bool left = false;
bool fromBuild = false;
bool chosen = false;  // SetOn has decided, over the build and the environment
// MODEXKIT_CHECKS in the environment: 1 on, 0 off, -1 not given; -2 until it is read.
int fromEnvironment = -2;

void Decide() {
  if (fromEnvironment == -2) {
    const char* v = std::getenv("MODEXKIT_CHECKS");
    fromEnvironment = v == nullptr ? -1 : std::strcmp(v, "1") == 0 ? 1 : std::strcmp(v, "0") == 0 ? 0 : -1;
  }
  if (!chosen) on = fromEnvironment >= 0 ? fromEnvironment == 1 : fromBuild;
}

// Before main: static initialisers run in no set order, so this and a program's request from
// its build each decide again from both.
const bool decided = (Decide(), true);

}  // namespace

void SetOn(bool v) {
  chosen = true;
  on = v;
}

void Note(Mistake kind, std::string_view what, std::string_view todo) {
  if (!on || left || said[int(kind)]) return;
  said[int(kind)] = true;
  std::fprintf(stderr, "modexkit: %.*s; %.*s\n", int(what.size()), what.data(), int(todo.size()),
               todo.data());
  std::fflush(stderr);
}

bool keyUnseen = false;

void KeyReachedNoHandler() { keyUnseen = true; }

void FrameEnded() {
  if (!keyUnseen) return;
  keyUnseen = false;
  Note(Mistake::kKeysNoHandler,
       "a key went down with no keyboard handler installed, so zfbios::KeyboardState.KeyDown and "
       "modexkit::KeyPressed do not see it",
       "install the unit's handler at start-up: zfbios::SetKeyboardHandler(nullptr, 2)");
}

void Forget() {
  for (bool& s : said) s = false;
  keyUnseen = false;
}

void ProgramLeft(bool v) { left = v; }

}  // namespace modexkit::platform::checks

namespace modexkit {

void SetChecks(bool on) { platform::checks::SetOn(on); }

bool ChecksOn() { return platform::checks::On(); }

bool detail::ChecksFromBuild() {
  (void)platform::checks::decided;
  platform::checks::fromBuild = true;
  platform::checks::Decide();
  return true;
}

}  // namespace modexkit
