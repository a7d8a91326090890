// PC keyboard facts for the host side: set-1 make codes, the German and US layouts of the
// main key block, key names, and the code page 437 character set.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages_internal.h"

namespace modexkit::host {

// A key as the keyboard sends it: make code, E0 prefix, or the Pause key's own sequence.
struct PcKey {
  uint8_t code = 0;
  bool e0 = false;
  bool pause = false;
  bool Valid() const { return code != 0 || pause; }
  friend bool operator==(PcKey, PcKey) = default;
};

enum class Layout { German, US };

// A layout's name in scripts: "de" or "us" (any case).
std::optional<Layout> LayoutByName(std::string_view name);
const char* LayoutName(Layout layout);

// The character a main-block key types at a shift level, as a Unicode code point (0: none).
// Keys outside the main block (keypad, cursor, function keys) type nothing here: the BIOS
// translates them.
char32_t CharForKey(Layout layout, PcKey key, bool shift, bool altGr);

// The key and level that type `ch` on `layout`; a letter with an accent that the layout has
// no key for comes from its base letter (as a dead-key composition would deliver it).
struct CharKey {
  PcKey key;
  bool shift = false;
  bool altGr = false;
};
std::optional<CharKey> KeyForChar(Layout layout, char32_t ch);

// Key names: F1..F12, Up, Down, Left, Right, PageUp, PageDown, Home, End, Insert, Delete,
// Enter, Escape, Backspace, Tab, Space, KP0..KP9, KP*, KP/, KP+, KP-, KP., KPEnter, Shift,
// RightShift, Ctrl, RightCtrl, Alt, AltGr, CapsLock, NumLock, ScrollLock, Pause, PrintScreen,
// LeftWin, RightWin, Menu, OEM102 (the key right of the left Shift;
// case-insensitive).
std::optional<PcKey> KeyByName(std::string_view name);
bool IsModifierKey(PcKey key);
bool IsMainBlockKey(PcKey key);

// The name a script gives `key`: its key name (F1, PageDown, RightShift, ...) or, for the other
// keys of the main block, the character it types on `layout` without Shift.
std::string NameOfKey(PcKey key, Layout layout = Layout::German);

// The code page's character 7Fh, which the BIOS hands over like any other.
constexpr char32_t kHouse = 0x2302;

// Code page 437 byte of a code point, -1 when the code page has none.
int ToCp437(char32_t ch);
// The code point of a printable code page 437 byte (0 for the control range).
char32_t FromCp437(uint8_t c);
std::string EncodeUtf8(char32_t ch);
// How a script writes the character a key press typed after its key: "=c", "=^Z" for a control
// character, "=Space" for a space, "=" for nothing (the keyboard's kNothing), "=bios" for a key
// the BIOS translates itself (kNoChar); "" when the layout decides (kLayoutDecides).
std::string TypedSuffix(int typed);

}  // namespace modexkit::host
