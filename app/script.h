// Timed input for headless runs: one event per line, "<ms> <action> [arguments]", '#' starts a
// comment. <ms> is emulated time since start.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace q7 {

enum class ScriptAction { Key, Down, Up, Mouse, Shot };

// A key with the modifiers held around it: `name` is a key name (F1, PageDown, KP*, ...) or
// one typed character in UTF-8 (a, +, ^, ß).
struct ScriptKey {
  std::string name;
  bool shift = false, ctrl = false, alt = false, altGr = false;
};

struct ScriptEvent {
  uint64_t ms = 0;
  ScriptAction action = ScriptAction::Key;
  ScriptKey key;
  int x = 0, y = 0;
  bool left = false, right = false;
  std::string file;
  int line = 0;
};

struct ScriptParse {
  std::vector<ScriptEvent> events;  // in time order; events of equal time keep their order
  std::string error;                // "line N: ..." when a line is malformed, else empty
};

ScriptParse ParseScript(std::string_view text);
// The key names the script knows besides single characters.
bool IsKeyName(std::string_view name);

}  // namespace q7
