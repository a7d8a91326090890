/*
 * Turns script text into a list of timed input events plus the settings of the start. ParseScript
 * takes the text line by line: a line is checked as text, split into words, given its time and
 * then handled by its action word, with keys going through ParseKey under the layout chosen so
 * far. The first malformed line ends the parse with an error and no events. Settings (seed, clock,
 * layout) go straight into the result and never become events. The events are sorted by time at
 * the end, so event lines may stand in any order.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <sstream>

#include "key_input.h"
#include "key_layout.h"
#include "messages_internal.h"

namespace modexkit::host {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts keep bytes from 0x80 up out of the negative range, where tolower is undefined.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// A bad token as an error line shows it: at most a short piece, shown as host::Printable does,
// so that a huge or binary token makes a short, safe line.
std::string Quote(std::string_view token) {
  constexpr size_t kMaxBytes = 24;
  std::string out = "\"";
  size_t i = 0;
  while (i < token.size() && i < kMaxBytes) {
    size_t n = 0;
    host::DecodeUtf8(token.substr(i), &n);
    // A byte that does not decode counts as one, so the loop also moves on through binary data.
    const size_t bytes = n == 0 ? 1 : n;
    // A character that would cross the limit is left out whole: after 23 bytes a two-byte one no
    // longer fits.
    if (i + bytes > kMaxBytes) break;
    out += host::Printable(token.substr(i, bytes));
    i += bytes;
  }
  out += '"';
  if (i < token.size()) out += "... (" + std::to_string(token.size()) + " bytes)";
  return out;
}

// A script is UTF-8 text: a NUL byte, another control character than tab, or bytes that are
// no well-formed UTF-8 (overlong forms included) make the line malformed.
std::string CheckText(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    size_t n = 0;
    const char32_t ch = host::DecodeUtf8(line.substr(i), &n);
    // Columns count bytes from 1, not characters: in "ßx" the x stands at column 3.
    if (n == 0) return "bytes that are not UTF-8 text at column " + std::to_string(i + 1);
    if (ch == 0) return "a NUL byte at column " + std::to_string(i + 1);
    if ((ch < 0x20 && ch != '\t') || ch == 0x7F) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02X", unsigned(ch) & 0xFF);
      return std::string("control character 0x") + hex + " at column " + std::to_string(i + 1);
    }
    i += n;
  }
  return "";
}

bool ParseNumber(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno alone and does not clear it on success, so an old value
  // would look like a failure.
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Milliseconds with at most three decimals ("250", "14.286"), at most a day.
bool ParseTime(const std::string& s, uint64_t& micros) {
  const size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  long long ms = 0;
  // The sign is tested here because "-0" would pass the range check as 0.
  if (whole.empty() || whole[0] == '-' || whole[0] == '+' || !ParseNumber(whole, 0, 1000LL * 3600 * 24, ms))
    return false;
  long long fraction = 0;
  if (dot != std::string::npos) {
    const std::string digits = s.substr(dot + 1);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    // At most three plain digits are left at this point, so stoll cannot throw.
    fraction = std::stoll(digits);
    // Scales to thousandths: "14.5" gives 5, then 50, then 500, and so 14500 microseconds in all.
    for (size_t n = digits.size(); n < 3; ++n) fraction *= 10;
  }
  micros = uint64_t(ms) * 1000 + uint64_t(fraction);
  // The whole part alone may be exactly a day; this turns away a day and a fraction, such as
  // "86400000.001".
  return micros <= 1000ULL * 1000 * 3600 * 24;
}

// "HH:MM:SS.hh" as hundredths of a second since midnight.
bool ParseClock(const std::string& s, uint32_t& centis) {
  unsigned h = 0, m = 0, sec = 0, c = 0;
  char tail = 0;
  // Exactly four conversions are wanted: "1:02:03.004" has 11 characters too, but its last digit
  // lands in tail and makes five.
  if (s.size() != 11 || std::sscanf(s.c_str(), "%2u:%2u:%2u.%2u%c", &h, &m, &sec, &c, &tail) != 4)
    return false;
  if (h > 23 || m > 59 || sec > 59 || c > 99) return false;
  // "12:34:56.78" becomes 754 minutes, 45296 seconds and then 4529678 hundredths.
  centis = ((h * 60 + m) * 60 + sec) * 100 + c;
  return true;
}

// Works from the outside in: modifier prefixes, then the "=" part, then the key itself, tried as a
// key name first and as a character of the layout second. On failure key may be partly filled, so
// the caller must drop it.
bool ParseKey(std::string k, Layout layout, ScriptKey& key, std::string& error) {
  // Prefixes come off as long as something is left: "Shift++" is Shift with the plus key.
  struct Prefix {
    const char* text;
    bool ScriptKey::*flag;
  };
  static const Prefix kPrefixes[] = {{"AltGr+", &ScriptKey::altGr},
                                     {"Shift+", &ScriptKey::shift},
                                     {"Ctrl+", &ScriptKey::ctrl},
                                     {"Alt+", &ScriptKey::alt}};
  // Starts over after each hit, so prefixes may come in any order: "Alt+Shift+a" sets the same
  // flags as "Shift+Alt+a".
  for (bool again = true; again;) {
    again = false;
    for (const Prefix& p : kPrefixes) {
      const size_t n = std::string_view(p.text).size();
      if (k.size() > n && EqualNoCase(std::string_view(k).substr(0, n), p.text)) {
        key.*p.flag = true;
        k.erase(0, n);
        again = true;
        break;
      }
    }
  }
  // "K=c" names the character the press types: "=" alone types nothing, "^X" a control character.
  if (const size_t eq = k.find('=', 1); eq != std::string::npos) {
    // The search began at the second byte, so the "=" key can be named itself: "==a" is that key
    // typing "a".
    const std::string typed = k.substr(eq + 1);
    k.erase(eq);
    size_t n = 0;
    const char32_t ch = typed.empty() ? 0 : host::DecodeUtf8(typed, &n);
    if (typed.empty()) {
      key.typed = -2;
    } else if (EqualNoCase(typed, "bios")) {
      key.typed = -1;
    } else if (EqualNoCase(typed, "space")) {
      key.typed = ' ';
    } else if (typed.size() == 2 && typed[0] == '^' && typed[1] >= '@' && typed[1] <= '_') {
      // "^A" gives 1 and "^[" gives 27; a lone "^" is one byte long and falls through to the
      // character test.
      key.typed = typed[1] - '@';
    } else if (n == typed.size() && host::ToCp437(ch) >= 0) {
      // n covers the whole text just when it is a single character, so "ab" ends in the error
      // below.
      key.typed = host::ToCp437(ch);
    } else {
      error =
          "a key types one character of code page 437, Space, ^@..^_, bios or nothing, not " + Quote(typed);
      return false;
    }
  }
  if (const auto named = host::KeyByName(k)) {
    // Keeps the name that this layout gives the key, not the spelling used in the script.
    key.name = host::NameOfKey(*named, layout);
    return true;
  }
  if (!host::CanTypeScriptKey(k, layout)) {
    error = "the keyboard has no key " + Quote(k);
    return false;
  }
  key.name = k;
  return true;
}

}  // namespace

// Check error before using the result: a failure clears the events, but settings read from earlier
// lines stay set.
ScriptParse ParseScript(std::string_view text) {
  ScriptParse result;
  // Editors on some systems start UTF-8 text with a byte order mark; it is no part of line 1.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNo = 0;
  bool sawEvent = false;
  auto fail = [&](const std::string& msg) {
    result.events.clear();
    result.error = "line " + std::to_string(lineNo) + ": " + msg;
    return result;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    // getline splits at the line feed only; the carriage return of a CRLF file would otherwise
    // fail CheckText.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (const std::string bad = CheckText(raw); !bad.empty()) return fail(bad);
    // '#' starts a comment, except where it is the key itself ("key #").
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) {
      // Only the first character of a word is tested, so "shot a#1.png" keeps its file name.
      if (word[0] == '#' && !(w.size() == 2 && (w[1] == "key" || w[1] == "down" || w[1] == "up"))) break;
      w.push_back(word);
    }
    if (w.empty()) continue;
    ScriptEvent e;
    e.line = lineNo;
    if (!ParseTime(w[0], e.micros)) return fail(Quote(w[0]) + " is not a time in milliseconds");
    if (w.size() < 2) return fail("an action must follow the time");
    const std::string& action = w[1];
    std::string error;
    if (action == "seed" || action == "clock") {
      // Settings of the start, not events: they hold from the first instruction on.
      if (e.micros != 0) return fail(action + " sets up the start: its time is 0");
      if (w.size() != 3) return fail(action == "seed" ? "seed takes one number" : "clock takes HH:MM:SS.hh");
      // A second seed or clock line replaces the first, while a second layout line is refused.
      if (action == "seed") {
        long long v = 0;
        if (!ParseNumber(w[2], 0, 0xFFFFFFFFLL, v)) return fail("seed takes a number 0..4294967295");
        result.seedSet = true;
        result.seed = uint32_t(v);
      } else {
        if (!ParseClock(w[2], result.clock))
          return fail("clock takes a time of day HH:MM:SS.hh, not " + Quote(w[2]));
        result.clockSet = true;
      }
      continue;
    }
    if (action == "layout") {
      // The keys of every later line are named by it, so it comes before them.
      if (e.micros != 0) return fail("layout sets up the start: its time is 0");
      // The test goes by the order of lines, not by their times: ParseKey has already named the
      // earlier keys by the layout in force when it read them.
      if (sawEvent) return fail("layout comes before the first event");
      if (result.layoutSet) return fail("layout is chosen once");
      if (w.size() != 3) return fail("layout takes us or de");
      const std::optional<Layout> layout = host::LayoutByName(w[2]);
      if (!layout) return fail("layout takes us or de, not " + Quote(w[2]));
      result.layoutSet = true;
      result.layout = *layout;
      continue;
    }
    sawEvent = true;
    if (action == "end") {
      e.action = ScriptAction::End;
      if (w.size() != 2) return fail("end takes nothing");
    } else if (action == "key" || action == "down" || action == "up") {
      e.action = action == "key"    ? ScriptAction::Key
                 : action == "down" ? ScriptAction::Down
                                    : ScriptAction::Up;
      if (w.size() != 3) return fail(action + " takes one key");
      if (!ParseKey(w[2], result.layout, e.key, error)) return fail(error);
    } else if (action == "mouse") {
      e.action = ScriptAction::Mouse;
      if (w.size() != 4 && w.size() != 5) return fail("mouse takes X Y [none|left|right|both]");
      long long x = 0, y = 0;
      if (!ParseNumber(w[2], 0, 32767, x) || !ParseNumber(w[3], 0, 32767, y))
        return fail("mouse position must be two numbers 0..32767");
      e.x = int(x);
      e.y = int(y);
      const std::string b = w.size() == 5 ? w[4] : "none";
      if (b == "left")
        e.left = true;
      else if (b == "right")
        e.right = true;
      else if (b == "both")
        e.left = e.right = true;
      else if (b != "none")
        return fail("mouse buttons are none, left, right or both, not " + Quote(b));
    } else if (action == "wheel") {
      e.action = ScriptAction::Wheel;
      long long steps = 0;
      if (w.size() != 3 || !ParseNumber(w[2], -32767, 32767, steps))
        return fail("wheel takes steps -32767..32767");
      e.x = int(steps);
    } else if (action == "shot") {
      e.action = ScriptAction::Shot;
      if (w.size() != 3) return fail("shot takes one file name");
      e.file = w[2];
    } else {
      return fail("unknown action " + Quote(action));
    }
    result.events.push_back(std::move(e));
  }
  // Stable, because a "down" and an "up" both at 100 ms must stay in file order. Run control
  // relies on the sorting: it walks the list forward only and takes the last entry's time as the
  // end of the script.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.micros < b.micros; });
  return result;
}

}  // namespace modexkit::host
