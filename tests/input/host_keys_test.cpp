// Keys pressed on the host, in the window or by a script, arrive in the input record with the
// codes a user of that keyboard layout expects.
#include <functional>
#include <string>

#include "host/core/key_input.h"
#include "host/sdl/sdl_input.h"
#include "input_fixture.h"

namespace host = modexkit::host;

namespace {

using zfbios::InputState;

enum Mod : unsigned { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4, kAltGr = 8 };

// One key as SDL reports it: physical position, the layout's symbol, the typed text.
struct SdlKey {
  const char* what;
  SDL_Scancode scancode;
  SDL_Keycode sym;
  unsigned mods;
  const char* text;  // "" when the key types nothing
  // Key code expected from ReadInput. It names the key, not the character: Shift+7 on the German
  // layout types a slash but is expected as 55, the digit 7. Letters come as capitals, so a umlaut
  // is 142, its capital in code page 437.
  uint8_t keyCode;
  uint8_t shift, ctrl, alt, gray;
};

class HostKeysTest : public InputTest {
 protected:
  // The event starts zeroed, so its repeat field stays 0; a test that wants a typematic repeat
  // sends a second key down instead.
  void SdlKeyEvent(SDL_Scancode sc, SDL_Keycode sym, bool down, uint16_t mod) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    host::HandleSdlInputEvent(e, view);
  }
  void SdlText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    host::HandleSdlInputEvent(e, view);
  }
  // Modifiers down, the key down with its text, the key up, modifiers up; then one safe point.
  void Press(const SdlKey& k) {
    struct ModKey {
      unsigned bit;
      SDL_Scancode sc;
      SDL_Keycode sym;
      uint16_t mod;
    };
    const ModKey mods[] = {{kShift, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT},
                           {kCtrl, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL},
                           {kAlt, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT},
                           {kAltGr, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT}};
    uint16_t mod = 0;
    for (const ModKey& m : mods) {
      if (!(k.mods & m.bit)) continue;
      // The flag is added before the event goes out, so a modifier's own key down already reports
      // itself as held.
      mod = uint16_t(mod | m.mod);
      SdlKeyEvent(m.sc, m.sym, true, mod);
    }
    SdlKeyEvent(k.scancode, k.sym, true, mod);
    // Text goes between key down and key up, as SDL delivers it. An empty string sends no event,
    // so dead keys, function keys and Ctrl combinations must be resolved from the key event alone.
    if (*k.text) SdlText(k.text);
    SdlKeyEvent(k.scancode, k.sym, false, mod);
    platform::SafePoint();
    // Capture by value copies the key and the modifier table, so the function stays usable after
    // Press returns, even for a key passed as a temporary. The next Press overwrites it: a caller
    // that skips the call leaves that key's modifiers held.
    releaseMods = [=, this] {
      for (const ModKey& m : mods)
        if (k.mods & m.bit) SdlKeyEvent(m.sc, m.sym, false, mod);
      platform::SafePoint();
    };
  }
  // The record reads the flags while the modifiers are still held, as within one frame.
  std::function<void()> releaseMods = [] {};
  // The flags are compared between the two reads, so they are those of the first keystroke. The
  // second read catches a key delivered twice, for example once for the key event and again for
  // its text.
  void Check(const char* what, uint8_t keyCode, uint8_t shift, uint8_t ctrl, uint8_t alt, uint8_t gray) {
    SCOPED_TRACE(what);
    EXPECT_EQ(zfbios::ReadInput(), keyCode);
    EXPECT_EQ(InputState.Shift, shift);
    EXPECT_EQ(InputState.Ctrl, ctrl);
    EXPECT_EQ(InputState.Alt, alt);
    EXPECT_EQ(InputState.Gray, gray);
    EXPECT_EQ(zfbios::ReadInput(), 0) << "exactly one keystroke";
  }
  // Check has to stand between Press and releaseMods. The rows run without a reset in between, so
  // a modifier left down by one row would show in the flags of the next.
  void RunTable(const std::vector<SdlKey>& keys) {
    for (const SdlKey& k : keys) {
      Press(k);
      Check(k.what, k.keyCode, k.shift, k.ctrl, k.alt, k.gray);
      releaseMods();
    }
  }
  host::ViewGeometry view;
};

// Position and symbol disagree on this layout: SDL_SCANCODE_Y carries z and must give 90. With Alt
// the position wins, because the BIOS word for an Alt key holds a scan code but no character:
// Alt+z is scan 15h, Y on a US keyboard, and reads as 89. Ctrl+z still reads as 90.
TEST_F(HostKeysTest, GermanWindowKeyboard) {
  // Function keys count up from 14, so F10 is 14 + 9 = 23. Gray separates keys that share a code:
  // both Enter keys give 13, but the keypad's has Gray 1.
  RunTable({
      {"z", SDL_SCANCODE_Y, 'z', kNone, "z", 90, 0, 0, 0, 0},
      {"y", SDL_SCANCODE_Z, 'y', kNone, "y", 89, 0, 0, 0, 0},
      {"Shift+z", SDL_SCANCODE_Y, 'z', kShift, "Z", 90, 1, 0, 0, 0},
      {"sharp s", SDL_SCANCODE_MINUS, 0xDF, kNone, "ß", 225, 0, 0, 0, 0},
      {"question mark", SDL_SCANCODE_MINUS, 0xDF, kShift, "?", 225, 1, 0, 0, 0},
      {"a umlaut", SDL_SCANCODE_APOSTROPHE, 0xE4, kNone, "ä", 142, 0, 0, 0, 0},
      {"o umlaut", SDL_SCANCODE_SEMICOLON, 0xF6, kNone, "ö", 153, 0, 0, 0, 0},
      {"u umlaut", SDL_SCANCODE_LEFTBRACKET, 0xFC, kNone, "ü", 154, 0, 0, 0, 0},
      {"circumflex, a dead key without text", SDL_SCANCODE_GRAVE, '^', kNone, "", 94, 0, 0, 0, 0},
      {"degree", SDL_SCANCODE_GRAVE, '^', kShift, "°", 94, 1, 0, 0, 0},
      {"plus", SDL_SCANCODE_RIGHTBRACKET, '+', kNone, "+", 43, 0, 0, 0, 0},
      {"asterisk", SDL_SCANCODE_RIGHTBRACKET, '+', kShift, "*", 43, 1, 0, 0, 0},
      {"slash", SDL_SCANCODE_7, '7', kShift, "/", 55, 1, 0, 0, 0},
      {"section sign", SDL_SCANCODE_3, '3', kShift, "§", 51, 1, 0, 0, 0},
      {"AltGr+Q at sign", SDL_SCANCODE_Q, 'q', kAltGr, "@", 81, 0, 0, 1, 0},
      {"AltGr+M micro", SDL_SCANCODE_M, 'm', kAltGr, "µ", 77, 0, 0, 1, 0},
      {"AltGr+2 superscript two", SDL_SCANCODE_2, '2', kAltGr, "²", 50, 0, 0, 1, 0},
      {"Alt+z is Alt at scan 15h", SDL_SCANCODE_Y, 'z', kAlt, "z", 89, 0, 0, 1, 0},
      {"Alt+x", SDL_SCANCODE_X, 'x', kAlt, "x", 88, 0, 0, 1, 0},
      {"Ctrl+z", SDL_SCANCODE_Y, 'z', kCtrl, "", 90, 0, 1, 0, 0},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, kNone, "", 14, 0, 0, 0, 0},
      {"Ctrl+F10", SDL_SCANCODE_F10, SDLK_F10, kCtrl, "", 23, 0, 1, 0, 0},
      {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, kShift, "", 14, 1, 0, 0, 0},
      {"Up", SDL_SCANCODE_UP, SDLK_UP, kNone, "", 1, 0, 0, 0, 0},
      {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kNone, "", 6, 0, 0, 0, 0},
      {"keypad Home", SDL_SCANCODE_KP_7, SDLK_KP_7, kNone, "", 7, 0, 0, 0, 0},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNone, "", 13, 0, 0, 0, 1},
      {"keypad slash", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, kNone, "/", 47, 0, 0, 0, 1},
      {"keypad asterisk", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, kNone, "*", 42, 0, 0, 0, 1},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kNone, "", 13, 0, 0, 0, 0},
      {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kNone, "", 27, 0, 0, 0, 0},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kNone, "", 26, 0, 0, 0, 0},
      {"Alt+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kAlt, "", 26, 0, 0, 1, 0},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, kNone, "", 28, 0, 0, 0, 0},
      {"Space", SDL_SCANCODE_SPACE, ' ', kNone, " ", 32, 0, 0, 0, 0},
  });
}

// SetUp has selected the German layout and this test leaves it so; the US results must come from
// the symbols and text in the events.
TEST_F(HostKeysTest, UsWindowKeyboard) {
  RunTable({
      {"y", SDL_SCANCODE_Y, 'y', kNone, "y", 89, 0, 0, 0, 0},
      {"z", SDL_SCANCODE_Z, 'z', kNone, "z", 90, 0, 0, 0, 0},
      {"Alt+z", SDL_SCANCODE_Z, 'z', kAlt, "z", 90, 0, 0, 1, 0},
      {"right Alt+q is Alt+Q here", SDL_SCANCODE_Q, 'q', kAltGr, "q", 81, 0, 0, 1, 0},
      {"Ctrl+z", SDL_SCANCODE_Z, 'z', kCtrl, "", 90, 0, 1, 0, 0},
      {"minus", SDL_SCANCODE_MINUS, '-', kNone, "-", 45, 0, 0, 0, 0},
      {"plus", SDL_SCANCODE_EQUALS, '=', kShift, "+", 43, 1, 0, 0, 0},
      {"circumflex", SDL_SCANCODE_6, '6', kShift, "^", 94, 1, 0, 0, 0},
      {"apostrophe", SDL_SCANCODE_APOSTROPHE, '\'', kNone, "'", 39, 0, 0, 0, 0},
      {"comma", SDL_SCANCODE_COMMA, ',', kNone, ",", 44, 0, 0, 0, 0},
      {"full stop", SDL_SCANCODE_PERIOD, '.', kNone, ".", 46, 0, 0, 0, 0},
      {"digit 0", SDL_SCANCODE_0, '0', kNone, "0", 48, 0, 0, 0, 0},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, kNone, "", 23, 0, 0, 0, 0},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kNone, "", 3, 0, 0, 0, 0},
  });
}

// Both keys go in before the first read, so a keystroke from the accent would come out ahead of
// the E. The expected values in the two rows are unused zeros, as Check is not called; 130 is é in
// code page 437.
TEST_F(HostKeysTest, DeadKeyCompositionArrivesWithTheLettersKey) {
  Press({"dead acute", SDL_SCANCODE_EQUALS, 0xB4, kNone, "", 0, 0, 0, 0, 0});
  Press({"e", SDL_SCANCODE_E, 'e', kNone, "é", 0, 0, 0, 0, 0});
  EXPECT_EQ(zfbios::ReadInput(), 'E');
  EXPECT_EQ(InputState.KeyChar, 130);
  EXPECT_EQ(zfbios::ReadInput(), 0) << "the dead key alone typed nothing";
}

TEST_F(HostKeysTest, HeldKeyRepeatsAndScanCodesReachAnOwnHandler) {
  // KeyDown is kept by the unit's own interrupt, so that has to be installed before the first key.
  zfbios::SetKeyboardHandler(nullptr, 1);
  SdlKeyEvent(SDL_SCANCODE_UP, SDLK_UP, true, 0);
  SdlKeyEvent(SDL_SCANCODE_UP, SDLK_UP, true, 0);  // typematic repeat
  platform::SafePoint();
  // Gray keys are indexed by scan code plus 80h: Up is 48h, hence C8h. Two key downs set one entry
  // here but leave two keystrokes, which are still waiting to be read after the release.
  EXPECT_EQ(zfbios::KeyboardState.KeyDown[0xC8], 1);
  SdlKeyEvent(SDL_SCANCODE_UP, SDLK_UP, false, 0);
  platform::SafePoint();
  EXPECT_EQ(zfbios::KeyboardState.KeyDown[0xC8], 0);
  EXPECT_EQ(zfbios::ReadInput(), 1);
  EXPECT_EQ(zfbios::ReadInput(), 1);
  EXPECT_EQ(zfbios::ReadInput(), 0);
}

struct ScriptCase {
  const char* key;
  host::KeyMods mods;
  // keyChar is the code page 437 character or, for a key without one, the scan code half of the
  // BIOS word: F1 is 3B00h and gives 3Bh.
  uint8_t keyCode, keyChar;
  uint8_t shift, ctrl, alt, gray;
};

// The script names a character and the layout supplies key and modifiers, so empty mods can still
// set flags: "A" gives Shift 1, and "@" gives the same record as q with AltGr.
TEST_F(HostKeysTest, ScriptKeysOnTheGermanLayout) {
  const ScriptCase cases[] = {
      {"a", {}, 65, 97, 0, 0, 0, 0},
      {"A", {}, 65, 65, 1, 0, 0, 0},
      {"a", {.shift = true}, 65, 65, 1, 0, 0, 0},
      {"z", {}, 90, 122, 0, 0, 0, 0},
      {"ß", {}, 225, 225, 0, 0, 0, 0},
      {"?", {}, 225, 63, 1, 0, 0, 0},
      {"@", {}, 81, 64, 0, 0, 1, 0},
      {"q", {.altGr = true}, 81, 64, 0, 0, 1, 0},
      {"^", {}, 94, 94, 0, 0, 0, 0},
      {"°", {}, 94, 248, 1, 0, 0, 0},
      {"+", {}, 43, 43, 0, 0, 0, 0},
      {"*", {}, 43, 42, 1, 0, 0, 0},
      {"/", {}, 55, 47, 1, 0, 0, 0},
      {"é", {}, 69, 130, 0, 0, 0, 0},
      {"á", {}, 65, 160, 0, 0, 0, 0},
      {"ä", {}, 142, 132, 0, 0, 0, 0},
      {"Ü", {}, 154, 154, 1, 0, 0, 0},
      {"µ", {}, 77, 230, 0, 0, 1, 0},
      {"²", {}, 50, 253, 0, 0, 1, 0},
      {"§", {}, 51, 21, 1, 0, 0, 0},
      {"KP*", {}, 42, 42, 0, 0, 0, 1},
      {"KP/", {}, 47, 47, 0, 0, 0, 1},
      {"KP+", {}, 43, 43, 0, 0, 0, 1},
      {"KP-", {}, 45, 45, 0, 0, 0, 1},
      {"KPEnter", {}, 13, 13, 0, 0, 0, 1},
      {"F1", {}, 14, 0x3B, 0, 0, 0, 0},
      {"f10", {.ctrl = true}, 23, 0x67, 0, 1, 0, 0},
      {"x", {.alt = true}, 88, 0x2D, 0, 0, 1, 0},
      {"Enter", {.alt = true}, 46, 0x1C, 0, 0, 1, 0},
      {"Backspace", {.alt = true}, 26, 0xF0, 0, 0, 1, 0},
      {"Up", {.ctrl = true}, 0, 0x8D, 0, 1, 0, 0},
      {"z", {.ctrl = true}, 90, 26, 0, 1, 0, 0},
      {"Escape", {}, 27, 27, 0, 0, 0, 0},
      {"Space", {}, 32, 32, 0, 0, 0, 0},
      {"PageDown", {}, 6, 0x51, 0, 0, 0, 0},
      {"Delete", {}, 10, 0x53, 0, 0, 0, 0},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(host::SendScriptKey(c.key, host::KeyAction::Down, c.mods));
    EXPECT_EQ(zfbios::ReadInput(), c.keyCode);
    // Needed beside the key code, since a real keystroke can read as 0: Ctrl+Up gives 0 with
    // KeyChar 8Dh, and the 0 alone would look like an empty buffer.
    EXPECT_EQ(InputState.KeyChar, c.keyChar);
    EXPECT_EQ(InputState.Shift, c.shift);
    EXPECT_EQ(InputState.Ctrl, c.ctrl);
    EXPECT_EQ(InputState.Alt, c.alt);
    EXPECT_EQ(InputState.Gray, c.gray);
    // Up gets the same modifiers as Down, so that what was pressed for the key is let go. The low
    // four flag bits checked below are the two Shifts, Ctrl and Alt.
    ASSERT_TRUE(host::SendScriptKey(c.key, host::KeyAction::Up, c.mods));
    EXPECT_EQ(zfbios::ReadInput(), 0);
    EXPECT_EQ(Bda8(platform::bda::kKbdFlags1) & 0x0F, 0) << "modifiers released again";
  }
  EXPECT_FALSE(host::SendScriptKey("NoSuchKey", host::KeyAction::Tap));
  EXPECT_FALSE(host::SendScriptKey("€", host::KeyAction::Tap)) << "not in code page 437";
}

TEST_F(HostKeysTest, ScriptKeysOnTheUsLayout) {
  host::SetKeyLayout(host::Layout::US);
  const ScriptCase cases[] = {
      {"z", {}, 90, 122, 0, 0, 0, 0}, {"y", {.alt = true}, 89, 0x15, 0, 0, 1, 0},
      {"@", {}, 81, 64, 1, 0, 1, 0},  {"^", {}, 94, 94, 1, 0, 0, 0},
      {"-", {}, 45, 45, 0, 0, 0, 0},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(host::SendScriptKey(c.key, host::KeyAction::Down, c.mods));
    EXPECT_EQ(zfbios::ReadInput(), c.keyCode);
    EXPECT_EQ(InputState.KeyChar, c.keyChar);
    EXPECT_EQ(InputState.Shift, c.shift);
    EXPECT_EQ(InputState.Alt, c.alt);
    host::SendScriptKey(c.key, host::KeyAction::Up, c.mods);
  }
  // This character is in code page 437, so the refusal comes from the layout, which has no key for
  // it.
  EXPECT_FALSE(host::SendScriptKey("ß", host::KeyAction::Tap));
}

TEST_F(HostKeysTest, ScriptHoldsKeysBetweenDownAndUp) {
  ASSERT_TRUE(host::SendScriptKey("Shift", host::KeyAction::Down));
  host::SendScriptKey("b", host::KeyAction::Tap);
  // The tap asks for a Shift that the script already holds, and its end must not release that one:
  // bit 02h, left Shift, stays set until the explicit Up below.
  host::SendScriptKey("a", host::KeyAction::Tap, {.shift = true});
  platform::SafePoint();
  EXPECT_EQ(Bda8(platform::bda::kKbdFlags1) & 0x02, 0x02) << "still held";
  EXPECT_EQ(zfbios::ReadInput(), 'B');
  EXPECT_EQ(InputState.KeyChar, 'B');
  EXPECT_EQ(zfbios::ReadInput(), 'A');
  EXPECT_EQ(InputState.LeftShift, 1);
  host::SendScriptKey("Shift", host::KeyAction::Up);
  // With Shift up again, Caps Lock alone must make the capital, hence C together with AnyShift 0.
  host::SendScriptKey("CapsLock", host::KeyAction::Tap);
  host::SendScriptKey("c", host::KeyAction::Tap);
  EXPECT_EQ(zfbios::ReadInput(), 'C');
  EXPECT_EQ(InputState.KeyChar, 'C');
  EXPECT_EQ(InputState.AnyShift, 0);
  EXPECT_EQ(InputState.CapsLock, 1);

  host::SendScriptKey("Right", host::KeyAction::Down);
  platform::SafePoint();
  EXPECT_EQ(zfbios::ReadInput(), 4);
  host::SendScriptKey("Right", host::KeyAction::Up);
  // Neither the release of Right nor Pause may store a keystroke, so the last read finds nothing.
  host::SendScriptKey("Pause", host::KeyAction::Tap);
  platform::SafePoint();
  EXPECT_EQ(zfbios::ReadInput(), 0);
}

}  // namespace
