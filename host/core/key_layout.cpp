/*
 * Translates between key codes, the characters two keyboard layouts give them, script names for
 * keys, and code page 437 bytes. What a key types comes from one lookup, KeyLevels, which
 * CharForKey reads forwards and KeyForChar searches backwards. NameOfKey combines both directions
 * with KeyByName, so a change to a layout table also changes the names written into scripts. The
 * tables are constant and no state is kept between calls, so the functions can be called in any
 * order.
 */
#include "key_layout.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform_internal.h"

namespace modexkit::host {

namespace {

// A 0 marks a level that types nothing. A 0 in `normal` also tells KeyLevels that the layout's
// switch does not list the key.
struct Levels {
  char32_t normal, shift, altGr;
};

// Main block by make code 00h..58h: German (T1) and US layouts.
Levels GermanKey(uint8_t code) {
  // Plain letters are left to LetterAt through the default case. The letters listed here either
  // carry an AltGr character (Q, E, M) or sit elsewhere than on the US layout (Y, Z).
  switch (code) {
    case 0x02:
      return {U'1', U'!', 0};
    case 0x03:
      return {U'2', U'"', U'²'};
    case 0x04:
      return {U'3', U'§', U'³'};
    case 0x05:
      return {U'4', U'$', 0};
    case 0x06:
      return {U'5', U'%', 0};
    case 0x07:
      return {U'6', U'&', 0};
    case 0x08:
      return {U'7', U'/', U'{'};
    case 0x09:
      return {U'8', U'(', U'['};
    case 0x0A:
      return {U'9', U')', U']'};
    case 0x0B:
      return {U'0', U'=', U'}'};
    case 0x0C:
      return {U'ß', U'?', U'\\'};
    case 0x0D:
      return {U'´', U'`', 0};
    case 0x10:
      return {U'q', U'Q', U'@'};
    case 0x12:
      return {U'e', U'E', U'€'};
    case 0x15:
      return {U'z', U'Z', 0};
    case 0x1A:
      return {U'ü', U'Ü', 0};
    case 0x1B:
      return {U'+', U'*', U'~'};
    case 0x27:
      return {U'ö', U'Ö', 0};
    case 0x28:
      return {U'ä', U'Ä', 0};
    case 0x29:
      return {U'^', U'°', 0};
    case 0x2B:
      return {U'#', U'\'', 0};
    case 0x2C:
      return {U'y', U'Y', 0};
    case 0x32:
      return {U'm', U'M', U'µ'};
    case 0x33:
      return {U',', U';', 0};
    case 0x34:
      return {U'.', U':', 0};
    case 0x35:
      return {U'-', U'_', 0};
    case 0x56:
      return {U'<', U'>', U'|'};
    default:
      return {0, 0, 0};
  }
}

Levels UsKey(uint8_t code) {
  static constexpr char kDigits[] = "1234567890-=";
  static constexpr char kShifted[] = "!@#$%^&*()_+";
  // Both strings run in make code order from 02h, so their positions must stay paired: 0Ch gives
  // index 10, which is '-' and, shifted, '_'.
  if (code >= 0x02 && code <= 0x0D) return {char32_t(kDigits[code - 2]), char32_t(kShifted[code - 2]), 0};
  switch (code) {
    case 0x1A:
      return {U'[', U'{', 0};
    case 0x1B:
      return {U']', U'}', 0};
    case 0x27:
      return {U';', U':', 0};
    case 0x28:
      return {U'\'', U'"', 0};
    case 0x29:
      return {U'`', U'~', 0};
    case 0x2B:
      return {U'\\', U'|', 0};
    case 0x33:
      return {U',', U'<', 0};
    case 0x34:
      return {U'.', U'>', 0};
    case 0x35:
      return {U'/', U'?', 0};
    // Types the same as 2Bh. KeyForChar meets 2Bh first, and NameOfKey relies on that to tell the
    // two keys apart.
    case 0x56:
      return {U'\\', U'|', 0};
    default:
      return {0, 0, 0};
  }
}

// Letter keys of the US layout; the German one swaps Y and Z.
char LetterAt(uint8_t code) {
  static constexpr const char* kRows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Make code of each row's first letter; the rest of the row follows without gaps. 15h is 5 past
  // 10h and gives 'y'; the German switch answers that code itself before this table is asked.
  static constexpr uint8_t kStart[3] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    // Signed, so a code before the row's start turns negative and fails the test below instead of
    // wrapping to a large index.
    int i = code - kStart[r];
    if (i >= 0 && i < int(std::char_traits<char>::length(kRows[r]))) return kRows[r][i];
  }
  return 0;
}

Levels KeyLevels(Layout layout, PcKey key) {
  // Keypad and cursor keys share make codes with this block: E0 35h is the keypad's slash, while a
  // bare 35h is '-' or '/'. Without this test they would type the wrong character.
  if (!IsMainBlockKey(key)) return {0, 0, 0};
  if (key.code == 0x39) return {U' ', U' ', 0};
  Levels l = layout == Layout::German ? GermanKey(key.code) : UsKey(key.code);
  if (l.normal == 0) {
    if (char c = LetterAt(key.code)) l = {char32_t(c), char32_t(std::toupper(c)), 0};
  }
  return l;
}

// Accented letters that come from a dead key and their base letter.
char BaseLetter(char32_t ch) {
  // Paired with kBase by position, so both must keep the same order and length: 'é' is at index 3,
  // where kBase has 'e'. Umlauts are not listed, so on the US layout KeyForChar finds no key for
  // them.
  static constexpr std::u32string_view kAccented = U"áàâéèêíìîóòôúùûÁÀÂÉÈÊÍÌÎÓÒÔÚÙÛ";
  static constexpr std::string_view kBase = "aaaeeeiiiooouuuAAAEEEIIIOOOUUU";
  size_t i = kAccented.find(ch);
  return i == std::u32string_view::npos ? 0 : kBase[i];
}

// Code page 437, characters 80h..FFh.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string Lower(std::string_view s) {
  std::string r(s);
  // tolower is undefined for negative values, and names may hold UTF-8 bytes above 7Fh, hence the
  // cast.
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

bool IsMainBlockKey(PcKey key) {
  if (key.e0 || key.pause) return false;
  uint8_t c = key.code;
  // The gaps are keys that type no layout character: Backspace and Tab (0Eh, 0Fh), Enter and Ctrl
  // (1Ch, 1Dh), left Shift (2Ah).
  return (c >= 0x02 && c <= 0x0D) || (c >= 0x10 && c <= 0x1B) || (c >= 0x1E && c <= 0x29) ||
         (c >= 0x2B && c <= 0x35) || c == 0x39 || c == 0x56;
}

bool IsModifierKey(PcKey key) {
  if (key.pause) return false;
  // The E0 prefix is ignored except for 45h, so right Ctrl and AltGr count like their left
  // partners. The three lock keys count as modifiers too.
  switch (key.code) {
    case 0x2A:
    case 0x36:
    case 0x1D:
    case 0x38:
    case 0x3A:
    case 0x46:
      return true;
    case 0x45:
      return !key.e0;
    default:
      return false;
  }
}

char32_t CharForKey(Layout layout, PcKey key, bool shift, bool altGr) {
  Levels l = KeyLevels(layout, key);
  // AltGr wins over Shift, and a key without an AltGr character then gives 0 rather than falling
  // back to another level. Caps Lock is not considered here; a caller has to work it into `shift`.
  return altGr ? l.altGr : shift ? l.shift : l.normal;
}

std::optional<CharKey> KeyForChar(Layout layout, char32_t ch) {
  // 0 stands for an empty level in the tables, so searching for it would match the first key that
  // types nothing.
  if (ch == 0) return std::nullopt;
  // Levels are the outer loop, so an unshifted key is preferred to a shifted one, and within a
  // level the lowest make code wins.
  for (int level = 0; level < 3; ++level) {
    for (uint8_t code = 1; code <= 0x58; ++code) {
      PcKey key{code, false, false};
      Levels l = KeyLevels(layout, key);
      char32_t c = level == 0 ? l.normal : level == 1 ? l.shift : l.altGr;
      if (c == ch) return CharKey{key, level == 1, level == 2};
    }
  }
  // The result names the base letter's key, so CharForKey on it returns 'e' for a requested 'é';
  // ResolveScriptKey detects composed characters by that difference. The base is a plain letter,
  // so the recursion goes one level deep.
  if (char base = BaseLetter(ch)) {
    if (auto k = KeyForChar(layout, char32_t(base))) return k;
  }
  return std::nullopt;
}

std::optional<PcKey> KeyByName(std::string_view name) {
  struct Named {
    const char* name;
    PcKey key;
  };
  // Names must be in lower case, since they are compared with the lowered input. F11 and F12 stand
  // here because their codes do not continue the run of F1 to F10.
  static const Named kNames[] = {
      {"up", {0x48, true}},
      {"down", {0x50, true}},
      {"left", {0x4B, true}},
      {"right", {0x4D, true}},
      {"pageup", {0x49, true}},
      {"pagedown", {0x51, true}},
      {"home", {0x47, true}},
      {"end", {0x4F, true}},
      {"insert", {0x52, true}},
      {"delete", {0x53, true}},
      {"enter", {0x1C}},
      {"escape", {0x01}},
      {"backspace", {0x0E}},
      {"tab", {0x0F}},
      {"space", {0x39}},
      {"kp*", {0x37}},
      {"kp/", {0x35, true}},
      {"kp+", {0x4E}},
      {"kp-", {0x4A}},
      {"kp.", {0x53}},
      {"kpenter", {0x1C, true}},
      {"kp0", {0x52}},
      {"kp1", {0x4F}},
      {"kp2", {0x50}},
      {"kp3", {0x51}},
      {"kp4", {0x4B}},
      {"kp5", {0x4C}},
      {"kp6", {0x4D}},
      {"kp7", {0x47}},
      {"kp8", {0x48}},
      {"kp9", {0x49}},
      {"shift", {0x2A}},
      {"rightshift", {0x36}},
      {"ctrl", {0x1D}},
      {"rightctrl", {0x1D, true}},
      {"alt", {0x38}},
      {"altgr", {0x38, true}},
      {"capslock", {0x3A}},
      {"numlock", {0x45}},
      {"scrolllock", {0x46}},
      {"pause", {0, false, true}},
      {"f11", {0x57}},
      {"f12", {0x58}},
      {"printscreen", {0x37, true}},
      {"leftwin", {0x5B, true}},
      {"rightwin", {0x5C, true}},
      {"menu", {0x5D, true}},
      {"oem102", {0x56}},
  };
  std::string n = Lower(name);
  for (const Named& k : kNames)
    if (n == k.name) return k.key;
  // F1 to F10 are consecutive from 3Bh, so "f5" gives 3Ah + 5 = 3Fh. The digit test keeps stoi
  // from throwing, and comparing the number's text rejects "f05" and "f1x", which stoi alone would
  // accept.
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
    int f = std::stoi(n.substr(1));
    if (f >= 1 && f <= 10 && std::to_string(f) == n.substr(1)) return PcKey{uint8_t(0x3A + f)};
  }
  return std::nullopt;
}

std::optional<Layout> LayoutByName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "de") return Layout::German;
  if (n == "us") return Layout::US;
  return std::nullopt;
}

const char* LayoutName(Layout layout) { return layout == Layout::US ? "us" : "de"; }

std::string NameOfKey(PcKey key, Layout layout) {
  // Each entry is resolved through KeyByName, so a spelling added here has no effect unless that
  // function knows it as well.
  static const char* const kShown[] = {
      "Up",         "Down",   "Left",      "Right",  "PageUp",    "PageDown",    "Home",    "End",
      "Insert",     "Delete", "Enter",     "Escape", "Backspace", "Tab",         "Space",   "KP*",
      "KP/",        "KP+",    "KP-",       "KP.",    "KPEnter",   "KP0",         "KP1",     "KP2",
      "KP3",        "KP4",    "KP5",       "KP6",    "KP7",       "KP8",         "KP9",     "Shift",
      "RightShift", "Ctrl",   "RightCtrl", "Alt",    "AltGr",     "CapsLock",    "NumLock", "ScrollLock",
      "Pause",      "F1",     "F2",        "F3",     "F4",        "F5",          "F6",      "F7",
      "F8",         "F9",     "F10",       "F11",    "F12",       "PrintScreen", "LeftWin", "RightWin",
      "Menu",
  };
  for (const char* name : kShown)
    if (KeyByName(name) == key) return name;
  // The other keys of the main block by what they type on the layout without Shift; the key
  // right of the left Shift, which a US keyboard has not, types what another key does there and
  // goes by name.
  const char32_t ch = CharForKey(layout, key, false, false);
  // Empty for a key with neither a listed name nor an unshifted character.
  if (!ch) return std::string();
  // On the US layout 56h types a backslash, which KeyForChar assigns to 2Bh, so the key is called
  // OEM102. On the German layout it is the first key found for '<' and is named by that character.
  if (const auto typing = KeyForChar(layout, ch); typing && !(typing->key == key)) return "OEM102";
  return EncodeUtf8(ch);
}

std::string EncodeUtf8(char32_t ch) {
  std::string out;
  // Each further byte carries six bits, highest first: U+20AC becomes E2 82 AC.
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | (ch >> 6));
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += char(0xE0 | (ch >> 12));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | (ch >> 18));
    out += char(0x80 | ((ch >> 12) & 0x3F));
    out += char(0x80 | ((ch >> 6) & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
  return out;
}

std::string TypedSuffix(int typed) {
  // The two special values are compared before the range test, which would otherwise be able to
  // turn them into an empty suffix.
  if (typed == platform::keyboard::kNothing) return "=";
  if (typed == platform::keyboard::kNoChar) return "=bios";
  if (typed < 0 || typed > 0xFF) return "";
  // A space would end the word, so it goes by its key's name.
  if (typed == ' ') return "=Space";
  // Caret notation: 1Ah is 26, and '@' + 26 is 'Z', so it is written "=^Z".
  if (typed < 0x20) return std::string("=^") + char('@' + typed);
  // FromCp437 gives 0 for 7Fh, so this character needs its own line.
  if (typed == 0x7F) return "=" + EncodeUtf8(kHouse);
  return "=" + EncodeUtf8(FromCp437(uint8_t(typed)));
}

char32_t FromCp437(uint8_t c) {
  if (c >= 0x20 && c < 0x7F) return c;
  // The table starts at 80h: E1h reads entry 61h, which is 'ß'.
  if (c >= 0x80) return kCp437High[c - 0x80];
  return 0;
}

int ToCp437(char32_t ch) {
  // Not a strict inverse of FromCp437: the section sign and pilcrow map into the control range,
  // which converts back to 0, and superscript three comes back as superscript n.
  if (ch >= 0x20 && ch < 0x7F) return int(ch);
  if (ch == kHouse) return 0x7F;
  if (ch == 0x00A7) return 21;   // section sign
  if (ch == 0x00B6) return 20;   // pilcrow
  if (ch == 0x00B3) return 252;  // superscript three: the code page's superscript n stands in
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == ch) return 128 + i;
  // Also the answer for control characters and for layout characters such as '€' and '´', which
  // the table lacks.
  return -1;
}

}  // namespace modexkit::host
