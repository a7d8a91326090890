// The input record from BIOS flag bytes and buffer words.
#include <string>

#include "input_fixture.h"
#include "platform/pc/bios_keyboard.h"

namespace {

namespace bda = platform::bda;
using zfbios::InputState;

// Stands in for the keyboard by writing the BIOS flag bytes and queueing words with StoreKey, then
// looks at what ReadInput leaves in InputState.
class ReadInputTest : public InputTest {
 protected:
  // All three bytes are written on each call, so an argument left out clears its byte: Flags(0x40)
  // also drops left-hand and right-hand bits set by an earlier call.
  void Flags(uint8_t f17, uint8_t f18 = 0, uint8_t f96 = 0) {
    SetBda8(bda::kKbdFlags1, f17);
    SetBda8(bda::kKbdFlags2, f18);
    SetBda8(bda::kKbdFlags3, f96);
  }
  static std::string Name() { return std::string(InputState.KeyName.View()); }
};

// One keystroke: the flag bytes and the buffer word go in, the rest is what must come out. The
// word has the scan code in its high byte and the character in its low byte.
struct WordCase {
  const char* what;
  uint8_t f17, f18, f96;
  uint16_t word;
  // keyChar is the word's low byte when that holds a character, as 61h in 1E61h. Where the low
  // byte is 00h or E0h it is the scan code instead: 3B00h gives 3Bh and 48E0h gives 48h. Word
  // F00Eh is a case of its own and gives F0h.
  uint8_t keyCode, keyChar;
  // The key's character, then g, a, c and s for the flags that are set, in that order. Some
  // expected names are split into two literals because a or c after a hex escape would be read as
  // another hex digit; s is none, so "\x0Es" can stay whole.
  std::string keyName;
  uint8_t shift, ctrl, alt, gray;
};

// The name holds at most four characters, which is why the row with all four modifiers expects
// "-gac" without its s. With no key code the name is the modifier letters alone, as for Ctrl+Up.
TEST_F(ReadInputTest, BufferWordsBecomeKeyCodesNamesAndFlags) {
  const WordCase cases[] = {
      {"a", 0, 0, 0, 0x1E61, 65, 97, "A", 0, 0, 0, 0},
      {"Shift+a", 0x02, 0, 0, 0x1E41, 65, 65, "As", 1, 0, 0, 0},
      {"Caps Lock a", 0x40, 0, 0, 0x1E41, 65, 65, "As", 1, 0, 0, 0},
      {"F1", 0, 0, 0, 0x3B00, 14, 0x3B, "\x0E", 0, 0, 0, 0},
      {"Ctrl+F10", 0x04, 0x01, 0, 0x6700, 23, 0x67,
       "\x17"
       "c",
       0, 1, 0, 0},
      {"Shift+F1 by scan code", 0, 0, 0, 0x5400, 14, 0x54, "\x0Es", 1, 0, 0, 0},
      {"Alt+X", 0x08, 0x02, 0, 0x2D00, 88, 0x2D, "Xa", 0, 0, 1, 0},
      {"Alt+Enter: the filler", 0x08, 0x02, 0, 0x1C00, 46, 0x1C, ".a", 0, 0, 1, 0},
      {"Alt at scan 15h is Y", 0x08, 0x02, 0, 0x1500, 89, 0x15, "Ya", 0, 0, 1, 0},
      {"Alt+sharp s key", 0x08, 0x02, 0, 0x8200, 225, 0x82,
       "\xE1"
       "a",
       0, 0, 1, 0},
      {"AltGr+Q at sign", 0x08, 0, 0x18, 0x1040, 81, 64, "Qa", 0, 0, 1, 0},
      {"keypad Enter", 0, 0, 0, 0xE00D, 13, 13, "\rg", 0, 0, 0, 1},
      {"gray Up", 0, 0, 0, 0x48E0, 1, 0x48, "\x01", 0, 0, 0, 0},
      {"keypad Up", 0, 0, 0, 0x4800, 1, 0x48, "\x01", 0, 0, 0, 0},
      {"keypad slash", 0, 0, 0, 0xE02F, 47, 47, "/g", 0, 0, 0, 1},
      {"Shift+7 slash", 0x02, 0, 0, 0x082F, 55, 47, "7s", 1, 0, 0, 0},
      {"keypad asterisk", 0, 0, 0, 0x372A, 42, 42, "*g", 0, 0, 0, 1},
      {"Shift+plus asterisk", 0x01, 0, 0, 0x1B2A, 43, 42, "+s", 1, 0, 0, 0},
      {"keypad digit", 0x20, 0, 0, 0x4737, 55, 0x37, "7g", 0, 0, 0, 1},
      {"e acute", 0, 0, 0, 0x1282, 69, 130, "E", 0, 0, 0, 0},
      {"a umlaut", 0, 0, 0, 0x2884, 142, 132, "\x8E", 0, 0, 0, 0},
      {"A umlaut", 0x02, 0, 0, 0x288E, 142, 142, "\x8Es", 1, 0, 0, 0},
      {"question mark", 0x02, 0, 0, 0x0C3F, 225, 63, "\xE1s", 1, 0, 0, 0},
      {"Ctrl+Z control character", 0x04, 0x01, 0, 0x151A, 90, 26, "Zc", 0, 1, 0, 0},
      {"Ctrl+Enter", 0x04, 0x01, 0, 0x1C0A, 13, 10, "\rc", 0, 1, 0, 0},
      {"Backspace", 0, 0, 0, 0x0E08, 26, 8, "\x1A", 0, 0, 0, 0},
      {"section sign", 0x02, 0, 0, 0x0415, 51, 21, "3s", 1, 0, 0, 0},
      {"degree sign", 0x02, 0, 0, 0x29F8, 94, 248, "^s", 1, 0, 0, 0},
      {"Ctrl+Up has no code", 0x04, 0x01, 0, 0x8DE0, 0, 0x8D, "c", 0, 1, 0, 0},
      {"gray, Alt, Ctrl and Shift: the s is cut", 0x0F, 0x03, 0, 0x4A2D, 45, 45, "-gac", 1, 1, 1, 1},
      {"Alt+Backspace word F00Eh", 0x08, 0x02, 0, 0xF00E, 26, 0xF0,
       "\x1A"
       "a",
       0, 0, 1, 0},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.what);
    Flags(c.f17, c.f18, c.f96);
    // Fatal on failure: without a stored word ReadInput would return 0 and leave the character and
    // name of the row before, and the checks below would report the wrong cause.
    ASSERT_TRUE(platform::bios_keyboard::StoreKey(c.word));
    EXPECT_EQ(zfbios::ReadInput(), c.keyCode);
    EXPECT_EQ(InputState.KeyCode, c.keyCode);
    EXPECT_EQ(InputState.KeyChar, c.keyChar);
    EXPECT_EQ(Name(), c.keyName);
    EXPECT_EQ(InputState.Shift, c.shift);
    EXPECT_EQ(InputState.Ctrl, c.ctrl);
    EXPECT_EQ(InputState.Alt, c.alt);
    EXPECT_EQ(InputState.Gray, c.gray);
  }
}

// Each name is the vocabulary's number for its key, and the key's BIOS word gives that code.
TEST_F(ReadInputTest, KeyCodeNamesAreTheCodesTheirKeysGive) {
  namespace key = zfbios::keycode;
  struct NameCase {
    const char* what;
    // name is the constant under test and code the same number written out, so a renumbered
    // constant is told apart from a word that is translated wrongly.
    uint8_t name, code;
    uint16_t word;
  };
  const NameCase cases[] = {
      {"Up", key::kUp, 1, 0x4800},
      {"Down", key::kDown, 2, 0x5000},
      {"Left", key::kLeft, 3, 0x4B00},
      {"Right", key::kRight, 4, 0x4D00},
      {"Page Up", key::kPageUp, 5, 0x4900},
      {"Page Down", key::kPageDown, 6, 0x5100},
      {"Home", key::kHome, 7, 0x4700},
      {"End", key::kEnd, 8, 0x4F00},
      {"Insert", key::kInsert, 9, 0x5200},
      {"Delete", key::kDelete, 10, 0x5300},
      {"Enter", key::kEnter, 13, 0x1C0D},
      {"F1", key::kF1, 14, 0x3B00},
      {"F2", key::kF2, 15, 0x3C00},
      {"F3", key::kF3, 16, 0x3D00},
      {"F4", key::kF4, 17, 0x3E00},
      {"F5", key::kF5, 18, 0x3F00},
      {"F6", key::kF6, 19, 0x4000},
      {"F7", key::kF7, 20, 0x4100},
      {"F8", key::kF8, 21, 0x4200},
      {"F9", key::kF9, 22, 0x4300},
      {"F10", key::kF10, 23, 0x4400},
      {"Backspace", key::kBackspace, 26, 0x0E08},
      {"Escape", key::kEscape, 27, 0x011B},
      {"Tab", key::kTab, 28, 0x0F09},
      {"Space", key::kSpace, 32, 0x3920},
      {"A umlaut", key::kUmlautA, 142, 0x288E},
      {"O umlaut", key::kUmlautO, 153, 0x2799},
      {"U umlaut", key::kUmlautU, 154, 0x1A9A},
      {"sharp s", key::kSharpS, 225, 0x0CE1},
  };
  // 0 is also what ReadInput returns when no key is waiting, so no real key may have this code.
  EXPECT_EQ(key::kNone, 0);
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.name, c.code);
    // With no modifier bits the code has to come from the word alone, even for 288Eh, which the
    // table above pairs with a Shift bit.
    Flags(0);
    ASSERT_TRUE(platform::bios_keyboard::StoreKey(c.word));
    EXPECT_EQ(zfbios::ReadInput(), c.name);
  }
}

// No key is stored in this test: ReadInput refreshes the modifier fields even when there is
// nothing to read.
TEST_F(ReadInputTest, ModifierFlagsComeFromTheThreeFlagBytes) {
  Flags(0x40 | 0x02, 0, 0);
  zfbios::ReadInput();
  EXPECT_EQ(InputState.AnyShift, 1);
  EXPECT_EQ(InputState.LeftShift, 1);
  EXPECT_EQ(InputState.CapsLock, 1);

  // Caps Lock alone: Shift without a shift key.
  Flags(0x40);
  zfbios::ReadInput();
  EXPECT_EQ(InputState.Shift, 1);
  EXPECT_EQ(InputState.AnyShift, 0);

  // Right Ctrl and AltGr only in 96h; left keys need both bytes.
  Flags(0x0C | 0x30, 0x00, 0x0C);
  zfbios::ReadInput();
  EXPECT_EQ(InputState.RightCtrl, 1);
  EXPECT_EQ(InputState.RightAlt, 1);
  EXPECT_EQ(InputState.LeftCtrl, 0);
  EXPECT_EQ(InputState.LeftAlt, 0);
  EXPECT_EQ(InputState.NumLock, 1);
  EXPECT_EQ(InputState.ScrollLock, 1);
  // The Ctrl and Alt bits of 17h now have their partners in 18h, which makes them the left keys.
  // With 96h back at zero, RightCtrl has to fall back from the 1 of the previous read.
  Flags(0x0C, 0x03, 0);
  zfbios::ReadInput();
  EXPECT_EQ(InputState.LeftCtrl, 1);
  EXPECT_EQ(InputState.LeftAlt, 1);
  EXPECT_EQ(InputState.RightCtrl, 0);
}

// One flag bit per case, so that a field read from a neighbouring bit shows. The expected
// fields are letters: s Shift, C Ctrl, A Alt, l LeftShift, r RightShift, a AnyShift, K CapsLock,
// S ScrollLock, N NumLock, c LeftCtrl, k RightCtrl, t LeftAlt, g RightAlt.
TEST_F(ReadInputTest, EachFlagBitSetsOnlyItsOwnFields) {
  // fields names the flags that must be 1; a flag whose letter is missing must be 0, so an empty
  // string asks for none at all.
  struct Case {
    uint8_t f17, f18, f96;
    const char* fields;
  };
  // The rows with two bytes test the pairing for the left keys: 04h in 17h needs 01h in 18h, and
  // 08h needs 02h. The crossed pairs give only Ctrl or Alt. Bits 04h and 08h of 96h set the
  // right-hand fields without setting Ctrl or Alt.
  const Case cases[] = {
      {0x01, 0, 0, "sra"},  {0x02, 0, 0, "sla"},  {0x04, 0, 0, "C"},     {0x08, 0, 0, "A"},
      {0x10, 0, 0, "S"},    {0x20, 0, 0, "N"},    {0x40, 0, 0, "sK"},    {0x80, 0, 0, ""},
      {0, 0x01, 0, ""},     {0, 0x02, 0, ""},     {0x04, 0x01, 0, "Cc"}, {0x08, 0x02, 0, "At"},
      {0x04, 0x02, 0, "C"}, {0x08, 0x01, 0, "A"}, {0, 0, 0x01, ""},      {0, 0, 0x02, ""},
      {0, 0, 0x04, "k"},    {0, 0, 0x08, "g"},    {0, 0, 0x10, ""},      {0, 0, 0x20, ""},
      {0, 0, 0x40, ""},     {0, 0, 0x80, ""},
  };
  for (const Case& c : cases) {
    // The casts to int matter, because a uint8_t would be streamed as a character and not as a
    // number.
    SCOPED_TRACE(::testing::Message()
                 << std::hex << "17h=" << int(c.f17) << " 18h=" << int(c.f18) << " 96h=" << int(c.f96));
    Flags(c.f17, c.f18, c.f96);
    EXPECT_EQ(zfbios::ReadInput(), 0);
    const std::string want = c.fields;
    // Compares in both directions: a letter that is present demands 1 and an absent one demands 0,
    // so a stray flag fails as surely as a missing one.
    auto expect = [&](const char* name, uint8_t field, char letter) {
      EXPECT_EQ(field, want.find(letter) != std::string::npos ? 1 : 0) << name;
    };
    expect("Shift", InputState.Shift, 's');
    expect("Ctrl", InputState.Ctrl, 'C');
    expect("Alt", InputState.Alt, 'A');
    expect("LeftShift", InputState.LeftShift, 'l');
    expect("RightShift", InputState.RightShift, 'r');
    expect("AnyShift", InputState.AnyShift, 'a');
    expect("CapsLock", InputState.CapsLock, 'K');
    expect("ScrollLock", InputState.ScrollLock, 'S');
    expect("NumLock", InputState.NumLock, 'N');
    expect("LeftCtrl", InputState.LeftCtrl, 'c');
    expect("RightCtrl", InputState.RightCtrl, 'k');
    expect("LeftAlt", InputState.LeftAlt, 't');
    expect("RightAlt", InputState.RightAlt, 'g');
    // No row contains '-', so Gray must stay 0 throughout: none of these flag bits may set it.
    expect("Gray", InputState.Gray, '-');
  }
}

// After a read that returns 0, KeyChar and KeyName still describe the last key, here "As" although
// Alt is now down. Callers have to look at the key code before they use either.
TEST_F(ReadInputTest, EmptyBufferKeepsCharAndNameButRefreshesFlags) {
  platform::bios_keyboard::StoreKey(0x1E41);
  Flags(0x02);
  zfbios::ReadInput();
  ASSERT_EQ(Name(), "As");
  Flags(0x08, 0x02);
  EXPECT_EQ(zfbios::ReadInput(), 0);
  EXPECT_EQ(InputState.KeyCode, 0);
  EXPECT_EQ(InputState.KeyChar, 65);
  EXPECT_EQ(Name(), "As");
  EXPECT_EQ(InputState.Alt, 1);
  EXPECT_EQ(InputState.Shift, 0);
}

// Word 1B2Ah carries the character '*' (42). With a shift key down and StarShiftPlus nonzero it is
// reported as '+' (43). The first read relies on the value StarShiftPlus has after set-up.
TEST_F(ReadInputTest, TheAsteriskFollowsStarShiftPlus) {
  Flags(0x02);
  platform::bios_keyboard::StoreKey(0x1B2A);
  EXPECT_EQ(zfbios::ReadInput(), 43);
  zfbios::StarShiftPlus = 0;
  platform::bios_keyboard::StoreKey(0x1B2A);
  EXPECT_EQ(zfbios::ReadInput(), 42);
  // Without a shift key held (Caps Lock only) it stays the asterisk either way.
  zfbios::StarShiftPlus = 1;
  Flags(0x40);
  platform::bios_keyboard::StoreKey(0x1B2A);
  // Caps Lock sets Shift but not AnyShift, and that is not enough to turn the asterisk into a
  // plus.
  EXPECT_EQ(zfbios::ReadInput(), 42);
}

TEST_F(ReadInputTest, TakingTheLastSlotWrapsTheHeadToTheStart) {
  // Head and tail both at the last slot: one key there, then the buffer wraps.
  SetBda16(bda::kKbdHead, 0x3C);
  // Equal head and tail mean an empty buffer, so both have to be moved to the last slot together.
  SetBda16(bda::kKbdTail, 0x3C);
  platform::bios_keyboard::StoreKey(0x1E61);
  platform::bios_keyboard::StoreKey(0x3062);
  // The first word went into 3Ch and sent the tail round to 1Eh; the second went into 1Eh and left
  // the tail at 20h. The two reads below take the head along the same path until it meets the
  // tail.
  EXPECT_EQ(Bda16(bda::kKbdTail), 0x20);
  EXPECT_EQ(zfbios::ReadInput(), 65);
  EXPECT_EQ(Bda16(bda::kKbdHead), 0x1E);
  EXPECT_EQ(zfbios::ReadInput(), 66);
  EXPECT_EQ(Bda16(bda::kKbdHead), 0x20);
  EXPECT_EQ(zfbios::ReadInput(), 0);
}

// The words hold lower-case characters, yet the codes are capitals: a letter's code does not
// depend on its case, only KeyChar does.
TEST_F(ReadInputTest, OneKeystrokePerCallInArrivalOrder) {
  for (uint16_t w : {0x1E61, 0x3062, 0x2E63}) platform::bios_keyboard::StoreKey(w);
  EXPECT_EQ(zfbios::ReadInput(), 'A');
  EXPECT_EQ(zfbios::ReadInput(), 'B');
  EXPECT_EQ(zfbios::ReadInput(), 'C');
  EXPECT_EQ(zfbios::ReadInput(), 0);
}

TEST_F(ReadInputTest, KeyCommandsGiveSyntheticKeystrokes) {
  platform::bios_keyboard::StoreKey(0x1E61);  // waits untouched while commands run
  // Caps Lock, Ctrl and left Ctrl are down on the keyboard, so a command that still looked at the
  // flag bytes would show up below as CapsLock or LeftCtrl being 1.
  Flags(0x44, 0x01);

  // Lower-case letters are modifiers for the key that follows: s sets LeftShift and c sets Ctrl,
  // but not LeftCtrl. The name lists them in its own order, so "sc" comes out as "cs".
  zfbios::KeyCommands.Assign("scX");
  EXPECT_EQ(zfbios::ReadInput(), 88);
  EXPECT_EQ(InputState.KeyChar, 88);
  EXPECT_EQ(InputState.LeftShift, 1);
  EXPECT_EQ(InputState.AnyShift, 1);
  EXPECT_EQ(InputState.Shift, 1);
  EXPECT_EQ(InputState.Ctrl, 1);
  EXPECT_EQ(InputState.CapsLock, 0);
  EXPECT_EQ(InputState.LeftCtrl, 0);
  EXPECT_EQ(Name(), "Xcs");
  EXPECT_TRUE(zfbios::KeyCommands.Empty());

  // Without an s the same kind of capital gives the lower-case character, 97, while the code stays
  // 65.
  zfbios::KeyCommands.Assign("A");
  EXPECT_EQ(zfbios::ReadInput(), 65);
  EXPECT_EQ(InputState.KeyChar, 97);
  EXPECT_EQ(InputState.Shift, 0);

  // Modifiers with no key after them are used up by one call that returns 0, and the name holds
  // just their letters.
  zfbios::KeyCommands.Assign("ca");
  EXPECT_EQ(zfbios::ReadInput(), 0);
  EXPECT_EQ(Name(), "ac");
  EXPECT_TRUE(zfbios::KeyCommands.Empty());

  // r is the right-hand counterpart of s, and g sets Gray. Both kinds of shift appear as s in the
  // name.
  zfbios::KeyCommands.Assign("rgE");
  EXPECT_EQ(zfbios::ReadInput(), 'E');
  EXPECT_EQ(InputState.RightShift, 1);
  EXPECT_EQ(InputState.LeftShift, 0);
  EXPECT_EQ(InputState.Gray, 1);
  EXPECT_EQ(Name(), "Egs");

  EXPECT_EQ(Bda16(bda::kKbdHead), 0x1E) << "commands leave the BIOS buffer alone";
  EXPECT_EQ(zfbios::ReadInput(), 65) << "the keyboard is read again";
}

// One character is taken per call: F, two commas and ten H make 13 calls, and the fourteenth gets
// the waiting key from the BIOS buffer.
TEST_F(ReadInputTest, TheDemonstrationSequenceTakesThirteenCalls) {
  platform::bios_keyboard::StoreKey(0x1E61);
  zfbios::KeyCommands.Assign("F,,HHHHHHHHHH");
  std::vector<int> codes, chars;
  for (int i = 0; i < 13; ++i) {
    codes.push_back(zfbios::ReadInput());
    // KeyChar has to be noted inside the loop, since the next call overwrites it.
    chars.push_back(InputState.KeyChar);
    EXPECT_EQ(InputState.Shift | InputState.Ctrl | InputState.Alt | InputState.Gray, 0);
    EXPECT_EQ(Bda16(bda::kKbdHead), 0x1E) << "the BIOS buffer is untouched";
  }
  std::vector<int> wantCodes = {70, 44, 44}, wantChars = {102, 44, 44};
  // resize keeps the three values already there and fills up to 13, which adds the ten entries for
  // H.
  wantCodes.resize(13, 72);
  wantChars.resize(13, 104);
  EXPECT_EQ(codes, wantCodes);
  EXPECT_EQ(chars, wantChars);
  EXPECT_EQ(zfbios::ReadInput(), 65);
  EXPECT_EQ(Bda16(bda::kKbdHead), 0x20);
}

}  // namespace
