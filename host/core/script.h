// Timed input: one event per line, "<ms> <action> [arguments]", '#' starts a comment. <ms> is
// emulated time since start in milliseconds, with up to three decimals.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_layout.h"

namespace modexkit::host {

enum class ScriptAction { Key, Down, Up, Mouse, Wheel, Shot, End };

// A key with the modifiers held around it: `name` is a key name (F1, PageDown, KP*, ...) or
// one typed character in UTF-8 (a, +, ^, ß).
struct ScriptKey {
  std::string name;
  bool shift = false, ctrl = false, alt = false, altGr = false;
  // "K=c": the code page 437 byte that the press types, whatever the layout would (-2: nothing,
  // as a dead key; -1: the BIOS translates the key itself; -3: the layout decides). Recordings
  // of the window keep the user's layout so.
  int typed = -3;
};
constexpr int kLayoutTypes = -3;

struct ScriptEvent {
  uint64_t micros = 0;
  ScriptAction action = ScriptAction::Key;
  ScriptKey key;
  int x = 0, y = 0;  // mouse position; x alone: wheel steps
  bool left = false, right = false;
  std::string file;
  int line = 0;
};

struct ScriptParse {
  std::vector<ScriptEvent> events;  // in time order; events of equal time keep their order
  std::string error;                // "line N: ..." when a line is malformed, else empty
  // "0 seed N": the random generator's seed; "0 clock HH:MM:SS.hh": the time of day at the start
  // (hundredths of a second since midnight).
  bool seedSet = false;
  uint32_t seed = 0;
  bool clockSet = false;
  uint32_t clock = 0;
  // "0 layout us|de", before the first event: the key caps that name keys and the layout that
  // types characters; German without the line.
  bool layoutSet = false;
  Layout layout = Layout::German;
};

ScriptParse ParseScript(std::string_view text);

}  // namespace modexkit::host
