/*
 * Turns script text into events ordered by time, or into one error message with its line number
 * and no events. ParseScript splits each line into words, checks the time, then the action and its
 * arguments, and stops at the first bad line. Key words go to ParseKey, which strips modifier
 * prefixes before it looks up the rest in the name table that IsKeyName also uses.
 */
#include "app/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace q7 {

namespace {

// Matching ignores case, but ParseKey stores the spelling given here, so "f1" and "F1" both yield
// "F1".
const char* const kKeyNames[] = {
    "F1",     "F2",   "F3",    "F4",     "F5",     "F6",       "F7",     "F8",   "F9",  "F10",
    "F11",    "F12",  "Up",    "Down",   "Left",   "Right",    "PageUp", "PageDown",     "Home",
    "End",    "Insert",        "Delete", "Enter",  "Escape",   "Backspace",    "Tab",  "Space",
    "KP*",    "KP/",  "KP+",   "KP-",    "KPEnter", "Shift",   "Ctrl",   "Alt",  "AltGr",
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for most negative values, which bytes above 127
  // become where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// Length of the UTF-8 sequence that `s` starts with, 0 when it is not one well-formed character.
size_t OneCharacter(std::string_view s) {
  if (s.empty()) return 0;
  const uint8_t c = uint8_t(s[0]);
  // The top bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes are
  // expected. A stray continuation byte gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || s.size() != n) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((uint8_t(s[i]) & 0xC0) != 0x80) return 0;
  return n;
}

bool ParseNumber(const std::string& s, long long lo, long long hi, long long& out) {
  // Without this test an empty string would pass as 0. The check of *end below refuses trailing
  // text such as "12ms".
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool ParseKey(std::string k, ScriptKey& key, std::string& error) {
  // Prefixes come off as long as something is left: "Shift++" is Shift with the plus key.
  struct Prefix {
    const char* text;
    bool ScriptKey::*flag;
  };
  static const Prefix kPrefixes[] = {{"AltGr+", &ScriptKey::altGr},
                                     {"Shift+", &ScriptKey::shift},
                                     {"Ctrl+", &ScriptKey::ctrl},
                                     {"Alt+", &ScriptKey::alt}};
  for (bool again = true; again;) {
    again = false;
    for (const Prefix& p : kPrefixes) {
      const size_t n = std::string_view(p.text).size();
      // The word must be longer than the prefix, so a bare "Shift+" is not stripped and ends as an
      // unknown key. After a hit the search starts over, so "Ctrl+Alt+x" and "Alt+Ctrl+x" set the
      // same flags.
      if (k.size() > n && EqualNoCase(std::string_view(k).substr(0, n), p.text)) {
        key.*p.flag = true;
        k.erase(0, n);
        again = true;
        break;
      }
    }
  }
  for (const char* name : kKeyNames) {
    if (EqualNoCase(k, name)) {
      key.name = name;
      return true;
    }
  }
  if (OneCharacter(k) == 0) {
    error = "unknown key \"" + k + "\"";
    return false;
  }
  // A single character keeps its case, unlike a named key.
  key.name = k;
  return true;
}

}  // namespace

bool IsKeyName(std::string_view name) {
  for (const char* n : kKeyNames)
    if (EqualNoCase(name, n)) return true;
  return false;
}

ScriptParse ParseScript(std::string_view text) {
  ScriptParse result;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNo = 0;
  // Drops the events of earlier lines, so a caller never gets half a script along with an error.
  auto fail = [&](const std::string& msg) {
    result.events.clear();
    result.error = "line " + std::to_string(lineNo) + ": " + msg;
    return result;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // '#' starts a comment, except where it is the key itself ("key #").
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) {
      // In "5 key #" the third word is the key; in "5 key a # note" three words are already
      // collected, so the comment starts.
      if (word[0] == '#' && !(w.size() == 2 && (w[1] == "key" || w[1] == "down" || w[1] == "up")))
        break;
      w.push_back(word);
    }
    if (w.empty()) continue;
    ScriptEvent e;
    e.line = lineNo;
    long long ms = 0;
    // The upper bound is one day, 86,400,000 ms, inclusive.
    if (!ParseNumber(w[0], 0, 1000LL * 3600 * 24, ms)) return fail("\"" + w[0] + "\" is not a time in milliseconds");
    e.ms = uint64_t(ms);
    if (w.size() < 2) return fail("an action must follow the time");
    const std::string& action = w[1];
    std::string error;
    if (action == "key" || action == "down" || action == "up") {
      e.action = action == "key" ? ScriptAction::Key : action == "down" ? ScriptAction::Down : ScriptAction::Up;
      if (w.size() != 3) return fail(action + " takes one key");
      if (!ParseKey(w[2], e.key, error)) return fail(error);
    } else if (action == "mouse") {
      e.action = ScriptAction::Mouse;
      if (w.size() != 4 && w.size() != 5) return fail("mouse takes X Y [none|left|right|both]");
      long long x = 0, y = 0;
      if (!ParseNumber(w[2], 0, 32767, x) || !ParseNumber(w[3], 0, 32767, y))
        return fail("mouse position must be two numbers 0..32767");
      e.x = int(x);
      e.y = int(y);
      const std::string b = w.size() == 5 ? w[4] : "none";
      if (b == "left") e.left = true;
      else if (b == "right") e.right = true;
      else if (b == "both") e.left = e.right = true;
      else if (b != "none") return fail("mouse buttons are none, left, right or both, not \"" + b + "\"");
    } else if (action == "shot") {
      e.action = ScriptAction::Shot;
      if (w.size() != 3) return fail("shot takes one file name");
      e.file = w[2];
    } else {
      return fail("unknown action \"" + action + "\"");
    }
    result.events.push_back(std::move(e));
  }
  // A stable sort keeps lines with equal times in file order, so a down and an up at the same
  // millisecond are not swapped.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  return result;
}

}  // namespace q7
