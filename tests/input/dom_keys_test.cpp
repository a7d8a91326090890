// Keys, as a web browser reports them (DOM `code` for the key, `key` for what the user's layout
// typed), arrive in the input record as the same keys pressed in the window would.
#include <string>
#include <vector>

#include "host/core/dom_input.h"
#include "input_fixture.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse.h"

namespace host = modexkit::host;

namespace {

using zfbios::InputState;

// Separate bits, so that one column of a row can hold several modifiers. AltGraph has its own bit
// because it may be reported alone or together with Ctrl and Alt, and the tables have a row for
// each.
enum Mod : unsigned { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4, kAltGraph = 8 };

// One row is one keystroke: what the browser reports, then the whole input record expected from
// it. The rows are filled by position, so the order of the members is the order of the table
// columns.
struct DomKey {
  const char* what;
  const char* code;
  const char* key;  // as the layout reports it with the modifiers held
  unsigned mods;
  // What `ReadInput` returns. It stands for the key and not for the text: z and Shift+z both give
  // 90, and sharp s and the question mark on the same German key both give 225.
  uint8_t keyCode;
  // In these tables `gray` is 1 for Enter, slash and asterisk of the keypad. It is 0 for the main
  // Enter, the arrows and the keypad's Home.
  uint8_t shift, ctrl, alt, gray;
};

// Plays browser key events through `HandleDomKey` and reads the result back as a program would,
// with `ReadInput` and `InputState`.
class DomKeysTest : public InputTest {
 protected:
  // The members are filled by position as ctrl, alt, shift, altGraph, which is not the order of
  // the bits in `Mod`.
  static host::DomModifiers Mods(unsigned m) {
    return {bool(m & kCtrl), bool(m & kAlt), bool(m & kShift), bool(m & kAltGraph)};
  }
  // The modifier keys as a browser sends them: AltGr is AltRight, reported as AltGraph.
  void Modifiers(unsigned m, bool down) {
    if (m & kShift) host::HandleDomKey("ShiftLeft", "Shift", down, Mods(m));
    if (m & kCtrl) host::HandleDomKey("ControlLeft", "Control", down, Mods(m));
    if (m & kAlt) host::HandleDomKey("AltLeft", "Alt", down, Mods(m));
    if (m & kAltGraph) host::HandleDomKey("AltRight", "AltGraph", down, Mods(m));
  }
  // Presses the modifiers, taps the key, compares one read of the input with the row, and releases
  // the modifiers again. The release and its safe point leave nothing held for the next row.
  void RunTable(const std::vector<DomKey>& keys) {
    for (const DomKey& k : keys) {
      SCOPED_TRACE(k.what);
      Modifiers(k.mods, true);
      // If the code is not known, this leaves the whole function, and the rows after it are not
      // run.
      ASSERT_TRUE(host::HandleDomKey(k.code, k.key, true, Mods(k.mods)));
      host::HandleDomKey(k.code, k.key, false, Mods(k.mods));
      platform::SafePoint();
      // This read has to come before the checks of `InputState`, since it is what puts the
      // keystroke there. The second read comes after them so that it cannot disturb the values
      // being compared.
      EXPECT_EQ(zfbios::ReadInput(), k.keyCode);
      EXPECT_EQ(InputState.Shift, k.shift);
      EXPECT_EQ(InputState.Ctrl, k.ctrl);
      EXPECT_EQ(InputState.Alt, k.alt);
      EXPECT_EQ(InputState.Gray, k.gray);
      // This also shows that pressing the modifiers typed nothing of their own.
      EXPECT_EQ(zfbios::ReadInput(), 0) << "exactly one keystroke";
      Modifiers(k.mods, false);
      platform::SafePoint();
    }
  }
};

// The same keystrokes as in the window on a German layout: the browser's `key` is the text.
TEST_F(DomKeysTest, GermanLayoutInTheBrowser) {
  // `code` names the key by its US position and `key` is what the layout typed there, so KeyY
  // arrives as 90, the letter Z. AltGr sets only `Alt` here and leaves `Ctrl` at 0. The function
  // keys count up from F1 = 14, which makes F10 23.
  RunTable({
      {"z", "KeyY", "z", kNone, 90, 0, 0, 0, 0},
      {"y", "KeyZ", "y", kNone, 89, 0, 0, 0, 0},
      {"Shift+z", "KeyY", "Z", kShift, 90, 1, 0, 0, 0},
      {"sharp s", "Minus", "ß", kNone, 225, 0, 0, 0, 0},
      {"question mark", "Minus", "?", kShift, 225, 1, 0, 0, 0},
      {"a umlaut", "Quote", "ä", kNone, 142, 0, 0, 0, 0},
      {"o umlaut", "Semicolon", "ö", kNone, 153, 0, 0, 0, 0},
      {"u umlaut", "BracketLeft", "ü", kNone, 154, 0, 0, 0, 0},
      {"degree", "Backquote", "°", kShift, 94, 1, 0, 0, 0},
      {"plus", "BracketRight", "+", kNone, 43, 0, 0, 0, 0},
      {"asterisk", "BracketRight", "*", kShift, 43, 1, 0, 0, 0},
      {"slash", "Digit7", "/", kShift, 55, 1, 0, 0, 0},
      {"section sign", "Digit3", "§", kShift, 51, 1, 0, 0, 0},
      {"AltGr+Q at sign", "KeyQ", "@", kAltGraph, 81, 0, 0, 1, 0},
      {"AltGr+M micro", "KeyM", "µ", kAltGraph, 77, 0, 0, 1, 0},
      {"AltGr+2 superscript two", "Digit2", "²", kAltGraph, 50, 0, 0, 1, 0},
      {"Alt+x", "KeyX", "x", kAlt, 88, 0, 0, 1, 0},
      {"Ctrl+z", "KeyY", "z", kCtrl, 90, 0, 1, 0, 0},
      {"F1", "F1", "F1", kNone, 14, 0, 0, 0, 0},
      {"Ctrl+F10", "F10", "F10", kCtrl, 23, 0, 1, 0, 0},
      {"Up", "ArrowUp", "ArrowUp", kNone, 1, 0, 0, 0, 0},
      {"Page Down", "PageDown", "PageDown", kNone, 6, 0, 0, 0, 0},
      {"keypad Home", "Numpad7", "Home", kNone, 7, 0, 0, 0, 0},
      {"keypad Enter", "NumpadEnter", "Enter", kNone, 13, 0, 0, 0, 1},
      {"keypad slash", "NumpadDivide", "/", kNone, 47, 0, 0, 0, 1},
      {"keypad asterisk", "NumpadMultiply", "*", kNone, 42, 0, 0, 0, 1},
      {"Enter", "Enter", "Enter", kNone, 13, 0, 0, 0, 0},
      {"Escape", "Escape", "Escape", kNone, 27, 0, 0, 0, 0},
      {"Backspace", "Backspace", "Backspace", kNone, 26, 0, 0, 0, 0},
      {"Tab", "Tab", "Tab", kNone, 28, 0, 0, 0, 0},
      {"Space", "Space", " ", kNone, 32, 0, 0, 0, 0},
  });
}

// The same codes give other keys once the text differs: Minus is 45 here and 225 on the German
// layout. In the last row Ctrl and Alt come along with AltGraph, so both flags are 1, yet the key
// still arrives as Q, 81.
TEST_F(DomKeysTest, UsLayoutAndAltGraphAsWindowsReportsIt) {
  RunTable({
      {"y", "KeyY", "y", kNone, 89, 0, 0, 0, 0},
      {"z", "KeyZ", "z", kNone, 90, 0, 0, 0, 0},
      {"minus", "Minus", "-", kNone, 45, 0, 0, 0, 0},
      {"plus", "Equal", "+", kShift, 43, 1, 0, 0, 0},
      {"circumflex", "Digit6", "^", kShift, 94, 1, 0, 0, 0},
      {"apostrophe", "Quote", "'", kNone, 39, 0, 0, 0, 0},
      {"digit 0", "Digit0", "0", kNone, 48, 0, 0, 0, 0},
      {"Ctrl+Alt+Q reported with AltGraph types @", "KeyQ", "@", kCtrl | kAlt | kAltGraph, 81, 0, 1, 1, 0},
  });
}

// All four events are sent before the one safe point. If the dead key had typed anything, it would
// be first in line and the first read would not be E.
TEST_F(DomKeysTest, DeadKeyTypesNothingAndTheComposedLetterArrivesWithItsKey) {
  host::HandleDomKey("Equal", "Dead", true, {});
  host::HandleDomKey("Equal", "Dead", false, {});
  host::HandleDomKey("KeyE", "é", true, {});
  host::HandleDomKey("KeyE", "é", false, {});
  platform::SafePoint();
  EXPECT_EQ(zfbios::ReadInput(), 'E');
  // 130 is the place of é in code page 437. The key code names the plain letter's key, and the
  // accent is only in `KeyChar`.
  EXPECT_EQ(InputState.KeyChar, 130);
  EXPECT_EQ(zfbios::ReadInput(), 0) << "the dead key alone typed nothing";
}

// Calls the translation alone, without the fixture or a keyboard. It has three kinds of result: a
// character code, `kNoChar` where the BIOS finds the character itself, and `kNothing` where none
// is to be typed.
TEST(DomTypedChar, CharactersByModifierAndKey) {
  namespace kb = platform::keyboard;
  // The second member is the E0 prefix: `up` is the arrow key, not the keypad's 8 with the same
  // make code 48h.
  const host::PcKey a{0x1E}, two{0x03}, up{0x48, true};
  struct Case {
    const char* what;
    host::PcKey key;
    const char* domKey;
    host::DomModifiers mods;
    int typed;
  };
  // Ctrl with a or A gives 1, the letter's place in the alphabet. Ctrl and Alt alone leave the
  // digit or letter to the BIOS, but with AltGraph the reported text wins: ² is 253 in code page
  // 437. The key is looked at as well as the text: "ab" on a letter key is `kNothing`, while
  // "ArrowUp" on the arrow key is `kNoChar`.
  const Case cases[] = {
      {"letter", a, "a", {}, 'a'},
      {"capital", a, "A", {.shift = true}, 'A'},
      {"Ctrl+letter is its control character", a, "a", {.ctrl = true}, 1},
      {"Ctrl+Shift+letter too", a, "A", {.ctrl = true, .shift = true}, 1},
      {"Ctrl+digit is the BIOS's", two, "2", {.ctrl = true}, kb::kNoChar},
      {"Alt+letter is the BIOS's", a, "a", {.alt = true}, kb::kNoChar},
      {"AltGraph with Ctrl and Alt types the third level",
       two,
       "²",
       {.ctrl = true, .alt = true, .altGraph = true},
       253},
      {"dead key", two, "Dead", {}, kb::kNothing},
      {"a character code page 437 lacks", a, "€", {}, kb::kNothing},
      {"two characters at once", a, "ab", {}, kb::kNothing},
      {"empty", a, "", {}, kb::kNothing},
      {"house", a, "\u2302", {}, 0x7F},
      {"a key outside the main block", up, "ArrowUp", {}, kb::kNoChar},
  };
  for (const Case& c : cases) EXPECT_EQ(host::DomTypedChar(c.key, c.domKey, c.mods), c.typed) << c.what;
}

// Every key of a PC keyboard by its DOM code: the make code (with its E0 prefix, which the key
// table counts from 80h) reaches a program's own keyboard handler, and the release clears it.
TEST_F(DomKeysTest, EveryDomCodeIsItsPcKey) {
  struct Code {
    const char* code;
    int index;  // the key table's index: the make code, +80h for E0 keys
  };
  // Two codes may share a key: Backslash and IntlHash are both 2Bh. The prefix keeps others apart:
  // Enter is 1Ch and NumpadEnter is 1Ch + 80h = 9Ch.
  const Code codes[] = {
      {"Escape", 0x01},
      {"Digit1", 0x02},
      {"Digit2", 0x03},
      {"Digit3", 0x04},
      {"Digit4", 0x05},
      {"Digit5", 0x06},
      {"Digit6", 0x07},
      {"Digit7", 0x08},
      {"Digit8", 0x09},
      {"Digit9", 0x0A},
      {"Digit0", 0x0B},
      {"Minus", 0x0C},
      {"Equal", 0x0D},
      {"Backspace", 0x0E},
      {"Tab", 0x0F},
      {"KeyQ", 0x10},
      {"KeyW", 0x11},
      {"KeyE", 0x12},
      {"KeyR", 0x13},
      {"KeyT", 0x14},
      {"KeyY", 0x15},
      {"KeyU", 0x16},
      {"KeyI", 0x17},
      {"KeyO", 0x18},
      {"KeyP", 0x19},
      {"BracketLeft", 0x1A},
      {"BracketRight", 0x1B},
      {"Enter", 0x1C},
      {"ControlLeft", 0x1D},
      {"KeyA", 0x1E},
      {"KeyS", 0x1F},
      {"KeyD", 0x20},
      {"KeyF", 0x21},
      {"KeyG", 0x22},
      {"KeyH", 0x23},
      {"KeyJ", 0x24},
      {"KeyK", 0x25},
      {"KeyL", 0x26},
      {"Semicolon", 0x27},
      {"Quote", 0x28},
      {"Backquote", 0x29},
      {"ShiftLeft", 0x2A},
      {"Backslash", 0x2B},
      {"IntlHash", 0x2B},
      {"KeyZ", 0x2C},
      {"KeyX", 0x2D},
      {"KeyC", 0x2E},
      {"KeyV", 0x2F},
      {"KeyB", 0x30},
      {"KeyN", 0x31},
      {"KeyM", 0x32},
      {"Comma", 0x33},
      {"Period", 0x34},
      {"Slash", 0x35},
      {"ShiftRight", 0x36},
      {"NumpadMultiply", 0x37},
      {"AltLeft", 0x38},
      {"Space", 0x39},
      {"CapsLock", 0x3A},
      {"F1", 0x3B},
      {"F2", 0x3C},
      {"F3", 0x3D},
      {"F4", 0x3E},
      {"F5", 0x3F},
      {"F6", 0x40},
      {"F7", 0x41},
      {"F8", 0x42},
      {"F9", 0x43},
      {"F10", 0x44},
      {"NumLock", 0x45},
      {"ScrollLock", 0x46},
      {"Numpad7", 0x47},
      {"Numpad8", 0x48},
      {"Numpad9", 0x49},
      {"NumpadSubtract", 0x4A},
      {"Numpad4", 0x4B},
      {"Numpad5", 0x4C},
      {"Numpad6", 0x4D},
      {"NumpadAdd", 0x4E},
      {"Numpad1", 0x4F},
      {"Numpad2", 0x50},
      {"Numpad3", 0x51},
      {"Numpad0", 0x52},
      {"NumpadDecimal", 0x53},
      {"IntlBackslash", 0x56},
      {"F11", 0x57},
      {"F12", 0x58},
      {"NumpadEnter", 0x9C},
      {"ControlRight", 0x9D},
      {"NumpadDivide", 0xB5},
      {"PrintScreen", 0xB7},
      {"AltRight", 0xB8},
      {"Home", 0xC7},
      {"ArrowUp", 0xC8},
      {"PageUp", 0xC9},
      {"ArrowLeft", 0xCB},
      {"ArrowRight", 0xCD},
      {"End", 0xCF},
      {"ArrowDown", 0xD0},
      {"PageDown", 0xD1},
      {"Insert", 0xD2},
      {"Delete", 0xD3},
      {"MetaLeft", 0xDB},
      {"MetaRight", 0xDC},
      {"ContextMenu", 0xDD},
  };
  zfbios::SetKeyboardHandler(nullptr, 1);
  for (const Code& c : codes) {
    SCOPED_TRACE(c.code);
    // The text is empty on purpose, as the position alone has to be enough to find the key.
    ASSERT_TRUE(host::HandleDomKey(c.code, "", true, {}));
    // The press needs a safe point of its own. With the release sent before it, the table would
    // already be back at 0 when the test looks.
    platform::SafePoint();
    EXPECT_EQ(zfbios::KeyboardState.KeyDown[c.index], 1);
    host::HandleDomKey(c.code, "", false, {});
    platform::SafePoint();
    EXPECT_EQ(zfbios::KeyboardState.KeyDown[c.index], 0);
  }
  // Codes of keys a PC keyboard does not have, and near misses of real ones.
  for (const char* code : {"", "Key", "KeyAA", "Keya", "Digit", "Digit10", "F0", "F13", "F01", "Fn", "Lang1",
                           "AudioVolumeUp", "NumpadEqual", "escape"})
    EXPECT_FALSE(host::HandleDomKey(code, "", true, {})) << code;
}

// Pause has neither a make code nor the E0 prefix, so the third member alone marks it. Only this
// mapping is checked here.
TEST_F(DomKeysTest, PauseSendsItsOwnSequence) {
  EXPECT_EQ(host::KeyFromDomCode("Pause"), (host::PcKey{0, false, true}));
}

// Keys and buttons held when the page loses the focus are released: their own releases will
// never reach the page.
TEST_F(DomKeysTest, LosingTheFocusReleasesHeldKeysAndButtons) {
  zfbios::SetKeyboardHandler(nullptr, 1);
  host::HandleDomKey("ShiftLeft", "Shift", true, {.shift = true});
  host::HandleDomKey("KeyA", "A", true, {.shift = true});
  host::HandleDomKey("ArrowLeft", "ArrowLeft", true, {.shift = true});
  host::HandleDomKey("ArrowLeft", "ArrowLeft", true, {.shift = true});  // a repeat holds it once
  host::HandleDomButtons(1);
  platform::SafePoint();
  // These four make sure that everything really is held. Without them the checks for 0 after the
  // release could pass with nothing ever pressed.
  ASSERT_EQ(zfbios::KeyboardState.KeyDown[0x2A], 1);
  ASSERT_EQ(zfbios::KeyboardState.KeyDown[0x1E], 1);
  ASSERT_EQ(zfbios::KeyboardState.KeyDown[0xCB], 1);
  ASSERT_EQ(platform::mouse::HostButtonState(), 1);
  host::ReleaseDomInput();
  // The releases wait in the queue like any other key bytes, so the table shows them only after a
  // safe point.
  platform::SafePoint();
  EXPECT_EQ(zfbios::KeyboardState.KeyDown[0x2A], 0);
  EXPECT_EQ(zfbios::KeyboardState.KeyDown[0x1E], 0);
  EXPECT_EQ(zfbios::KeyboardState.KeyDown[0xCB], 0);
  EXPECT_EQ(platform::mouse::HostButtonState(), 0);
  // The low four bits are the BIOS flags for right Shift, left Shift, Ctrl and Alt.
  EXPECT_EQ(Bda8(platform::bda::kKbdFlags1) & 0x0F, 0) << "Shift is up for the BIOS too";
  // Nothing is held any more: a second loss of focus sends nothing.
  host::ReleaseDomInput();
  // The queue is looked at with no safe point in between, since that would empty it and hide any
  // bytes sent.
  EXPECT_EQ(platform::keyboard::Queued(), 0);
}

}  // namespace
