// The aids beside the input unit: keys by name through the keyboard controller, presses kept
// between looks, and the speaker's tone read back from the timer chip and port 61h.
#include <climits>

#include "input_fixture.h"
#include "modexkit/input.h"
#include "modexkit/tone.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pit.h"

namespace {

using namespace modexkit;
using zfbios::KeyboardState;
namespace kbd = platform::keyboard;

// Lets a test type raw keyboard bytes, so that it can look both at the table of held keys and at
// the presses kept for `KeyPressed`, and can put a make and its break before a single look.
class AidsTest : public InputTest {
 protected:
  // The bytes go in one at a time, but the safe point comes only after the last of them.
  // Everything in one call is therefore over before the test looks: {0x39, 0xB9} is a whole tap of
  // Space, and only its kept press can still tell of it.
  void Send(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) kbd::SendBytes({b});
    platform::SafePoint();
  }
};

// One key under both of its names. `key` is also the key's index in `KeyDown`, while `make` holds
// one byte, two with an E0 prefix, or the four of Print Screen.
struct NamedKey {
  Key key;
  std::vector<uint8_t> make;  // as the keyboard sends it in scan code set 1
};

// The set-1 make codes of every named key, by key position.
const std::vector<NamedKey> kNamedKeys = {{kKeyEscape, {0x01}},
                                          {kKey1, {0x02}},
                                          {kKey2, {0x03}},
                                          {kKey3, {0x04}},
                                          {kKey4, {0x05}},
                                          {kKey5, {0x06}},
                                          {kKey6, {0x07}},
                                          {kKey7, {0x08}},
                                          {kKey8, {0x09}},
                                          {kKey9, {0x0A}},
                                          {kKey0, {0x0B}},
                                          {kKeyMinus, {0x0C}},
                                          {kKeyEquals, {0x0D}},
                                          {kKeyBackspace, {0x0E}},
                                          {kKeyTab, {0x0F}},
                                          {kKeyQ, {0x10}},
                                          {kKeyW, {0x11}},
                                          {kKeyE, {0x12}},
                                          {kKeyR, {0x13}},
                                          {kKeyT, {0x14}},
                                          {kKeyY, {0x15}},
                                          {kKeyU, {0x16}},
                                          {kKeyI, {0x17}},
                                          {kKeyO, {0x18}},
                                          {kKeyP, {0x19}},
                                          {kKeyLeftBracket, {0x1A}},
                                          {kKeyRightBracket, {0x1B}},
                                          {kKeyEnter, {0x1C}},
                                          {kKeyLeftCtrl, {0x1D}},
                                          {kKeyA, {0x1E}},
                                          {kKeyS, {0x1F}},
                                          {kKeyD, {0x20}},
                                          {kKeyF, {0x21}},
                                          {kKeyG, {0x22}},
                                          {kKeyH, {0x23}},
                                          {kKeyJ, {0x24}},
                                          {kKeyK, {0x25}},
                                          {kKeyL, {0x26}},
                                          {kKeySemicolon, {0x27}},
                                          {kKeyApostrophe, {0x28}},
                                          {kKeyGrave, {0x29}},
                                          {kKeyLeftShift, {0x2A}},
                                          {kKeyBackslash, {0x2B}},
                                          {kKeyZ, {0x2C}},
                                          {kKeyX, {0x2D}},
                                          {kKeyC, {0x2E}},
                                          {kKeyV, {0x2F}},
                                          {kKeyB, {0x30}},
                                          {kKeyN, {0x31}},
                                          {kKeyM, {0x32}},
                                          {kKeyComma, {0x33}},
                                          {kKeyPeriod, {0x34}},
                                          {kKeySlash, {0x35}},
                                          {kKeyRightShift, {0x36}},
                                          {kKeyPadStar, {0x37}},
                                          {kKeyLeftAlt, {0x38}},
                                          {kKeySpace, {0x39}},
                                          {kKeyCapsLock, {0x3A}},
                                          {kKeyF1, {0x3B}},
                                          {kKeyF2, {0x3C}},
                                          {kKeyF3, {0x3D}},
                                          {kKeyF4, {0x3E}},
                                          {kKeyF5, {0x3F}},
                                          {kKeyF6, {0x40}},
                                          {kKeyF7, {0x41}},
                                          {kKeyF8, {0x42}},
                                          {kKeyF9, {0x43}},
                                          {kKeyF10, {0x44}},
                                          {kKeyNumLock, {0x45}},
                                          {kKeyScrollLock, {0x46}},
                                          {kKeyPad7, {0x47}},
                                          {kKeyPad8, {0x48}},
                                          {kKeyPad9, {0x49}},
                                          {kKeyPadMinus, {0x4A}},
                                          {kKeyPad4, {0x4B}},
                                          {kKeyPad5, {0x4C}},
                                          {kKeyPad6, {0x4D}},
                                          {kKeyPadPlus, {0x4E}},
                                          {kKeyPad1, {0x4F}},
                                          {kKeyPad2, {0x50}},
                                          {kKeyPad3, {0x51}},
                                          {kKeyPad0, {0x52}},
                                          {kKeyPadPeriod, {0x53}},
                                          {kKeyLessThan, {0x56}},
                                          {kKeyF11, {0x57}},
                                          {kKeyF12, {0x58}},
                                          {kKeyPadEnter, {0xE0, 0x1C}},
                                          {kKeyRightCtrl, {0xE0, 0x1D}},
                                          {kKeyPadSlash, {0xE0, 0x35}},
                                          {kKeyPrintScreen, {0xE0, 0x2A, 0xE0, 0x37}},
                                          {kKeyRightAlt, {0xE0, 0x38}},
                                          {kKeyHome, {0xE0, 0x47}},
                                          {kKeyUp, {0xE0, 0x48}},
                                          {kKeyPageUp, {0xE0, 0x49}},
                                          {kKeyLeft, {0xE0, 0x4B}},
                                          {kKeyRight, {0xE0, 0x4D}},
                                          {kKeyEnd, {0xE0, 0x4F}},
                                          {kKeyDown, {0xE0, 0x50}},
                                          {kKeyPageDown, {0xE0, 0x51}},
                                          {kKeyInsert, {0xE0, 0x52}},
                                          {kKeyDelete, {0xE0, 0x53}},
                                          {kKeyLeftWindows, {0xE0, 0x5B}},
                                          {kKeyRightWindows, {0xE0, 0x5C}},
                                          {kKeyMenu, {0xE0, 0x5D}}};

// The break of a make: each code byte + 80h, prefixes kept, in the reverse order for Print Screen.
std::vector<uint8_t> BreakOf(const std::vector<uint8_t>& make) {
  // Print Screen has the only four-byte make in the table. Its E0 2A E0 37 becomes E0 B7 E0 AA:
  // the two halves change places and each keeps its prefix in front.
  if (make.size() == 4) return {0xE0, uint8_t(make[3] | 0x80), 0xE0, uint8_t(make[1] | 0x80)};
  std::vector<uint8_t> b = make;
  // Only the last byte carries the release bit, so 01 becomes 81 and E0 1C becomes E0 9C. A prefix
  // stays as it is.
  b.back() |= 0x80;
  return b;
}

// Checks that one index serves three places: the held-key table, `LastMake` and `KeyPressed`. The
// press is asked for only after the release, so it has to come from what was kept and not from the
// key being down.
TEST_F(AidsTest, EveryNamedKeyIsTheIndexItsKeyHoldsDownAndPresses) {
  zfbios::SetKeyboardHandler(nullptr, 1);
  for (const NamedKey& k : kNamedKeys) {
    Send(k.make);
    EXPECT_EQ(KeyboardState.KeyDown[k.key], 1) << int(k.key);
    EXPECT_EQ(KeyboardState.LastMake, k.key) << int(k.key);
    Send(BreakOf(k.make));
    EXPECT_EQ(KeyboardState.KeyDown[k.key], 0) << int(k.key);
    EXPECT_TRUE(KeyPressed(k.key)) << int(k.key);
  }
  // Pause: its own sequence, no break of its own.
  Send({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  // The bytes of Pause contain 1D and 45, which alone are the makes of left Ctrl and Num Lock.
  // They have to be taken as one key.
  EXPECT_EQ(KeyboardState.LastMake, kKeyPause);
  EXPECT_TRUE(KeyPressed(kKeyPause));
  // Each press above was already used up by its own `KeyPressed`, so nothing may be left at any of
  // the 256 indexes. This would also show a Ctrl or Num Lock press wrongly taken out of the Pause
  // sequence.
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(KeyPressed(uint8_t(i))) << "each press counted once: " << i;
  // The table has 104 rows, and Pause, sent by hand above, is the one added. The total is a
  // written number, so a new row needs it raised.
  EXPECT_EQ(kNamedKeys.size() + 1, 105u) << "the table above names every key of the header";
}

// `KeyPressed` uses up what it reports: the first look after a press is true and the next is
// false. The steps build on each other, as each look also clears the key for the step after it.
TEST_F(AidsTest, APressBetweenTwoLooksIsSeenOnceEvenWhenTheKeyIsUpAgain) {
  zfbios::SetKeyboardHandler(nullptr, 1);
  EXPECT_FALSE(KeyPressed(kKeySpace));
  Send({0x39, 0xB9});  // tapped within one frame
  EXPECT_EQ(KeyboardState.KeyDown[kKeySpace], 0) << "the held-key table never shows it";
  EXPECT_TRUE(KeyPressed(kKeySpace));
  EXPECT_FALSE(KeyPressed(kKeySpace));

  // What is kept is a mark for each key and not a count, so the second look is already false.
  Send({0x39, 0xB9, 0x39, 0xB9});  // two taps before a look are one press
  EXPECT_TRUE(KeyPressed(kKeySpace));
  EXPECT_FALSE(KeyPressed(kKeySpace));

  Send({0xE0, 0x48, 0xE0, 0x48, 0xE0, 0x48});  // held: the keyboard repeats the make
  EXPECT_TRUE(KeyPressed(kKeyUp));
  // The key is still down from the line before, and its press has been used up. A make counts as a
  // press only when it finds the key up, so these two leave nothing behind.
  Send({0xE0, 0x48, 0xE0, 0x48});
  EXPECT_FALSE(KeyPressed(kKeyUp)) << "repeats of a held key are no presses";
  EXPECT_FALSE(KeyPressed(kKeyPad8)) << "the gray key is not the keypad's";
  // The break, C8 = 48 + 80h, comes first, so the make after it finds the key up and counts again.
  Send({0xE0, 0xC8, 0xE0, 0x48});
  EXPECT_TRUE(KeyPressed(kKeyUp)) << "released and pressed again";

  Send({0x1E, 0x9E});
  ForgetKeyPresses();
  EXPECT_FALSE(KeyPressed(kKeyA));
  Send({0x1E, 0x9E});
  // The handler is already in place here and is not removed first. Setting it again is enough to
  // drop the tap of A just sent.
  zfbios::SetKeyboardHandler(nullptr, 1);  // installing again forgets the kept presses
  EXPECT_FALSE(KeyPressed(kKeyA));
}

// Shows that presses are kept only while the handler is installed. A is tapped once before the
// test installs it and once after it is removed, and neither tap may be seen.
TEST_F(AidsTest, PressesNeedTheUnitsKeyboardHandler) {
  Send({0x1E, 0x9E});
  EXPECT_FALSE(KeyPressed(kKeyA));
  zfbios::SetKeyboardHandler(nullptr, 1);
  zfbios::SetKeyboardHandler(nullptr, 0);  // removed again
  Send({0x1E, 0x9E});
  EXPECT_FALSE(KeyPressed(kKeyA));
}

// Each row starts the timer channel, port 61h and the flag from the same known state. A refused
// tone can then be recognised by all of them being unchanged, and a played one by each having the
// new value.
TEST_F(AidsTest, ToneProgramsChannel2AsASquareWaveAndRefusesWhatTheTimerCannotMake) {
  struct Case {
    uint32_t hz;
    uint32_t divisor;  // 1193182 / hz to the nearest; 0 = refused
  };
  // The rows sit at the edges of a 16-bit divisor. 1193182 / 18 is about 66288, which is over
  // 65535 and refused, while 19 gives 62799. 440 gives 2711.8, rounded to 2712. 1193182 gives
  // exactly 1, and one hertz more is refused although its quotient would still round to 1.
  const Case cases[] = {{0, 0},      {18, 0},      {19, 62799},  {440, 2712},  {1000, 1193},
                        {596591, 2}, {1193181, 1}, {1193182, 1}, {1193183, 0}, {UINT_MAX, 0}};
  for (const Case& c : cases) {
    // This control word selects the low byte only, so the single write of 77 completes the count.
    // The access mode therefore differs from the 3 expected after a tone.
    platform::OutB(0x43, 0x90);  // channel 2 as SpeakerSwitch(true) leaves it: mode 0, divisor 77
    platform::OutB(0x42, 77);
    // Bits 2 and 3 are set so that a plain write of 3 to the port would be noticed. The checks
    // mask with 0Fh because the upper bits read back as status and not as what was written.
    platform::OutB(0x61, 0x0C);  // gate and data off, bits 2 and 3 set
    zfbios::SpeakerOn = 0;
    const bool played = Tone(c.hz);
    EXPECT_EQ(played, c.divisor != 0) << c.hz;
    if (c.divisor == 0) {
      // A refusal has to come before the first port write. If the mode or half a divisor had
      // already gone out, the 77 or the mode 0 would be lost.
      EXPECT_EQ(platform::pit::Divisor(2), 77u) << c.hz;
      EXPECT_EQ(platform::pit::Mode(2), 0) << c.hz;
      EXPECT_EQ(platform::InB(0x61) & 0x0F, 0x0C) << c.hz;
      EXPECT_EQ(zfbios::SpeakerOn, 0) << c.hz;
      continue;
    }
    EXPECT_EQ(platform::pit::Divisor(2), c.divisor) << c.hz;
    EXPECT_EQ(platform::pit::Mode(2), 3) << c.hz;
    // Access mode 3 loads the low byte and then the high one. 2712 is 0A98h and needs both.
    EXPECT_EQ(platform::pit::AccessMode(2), 3) << c.hz;
    EXPECT_EQ(platform::InB(0x61) & 0x0F, 0x0F) << "gate and data on, the other bits kept: " << c.hz;
    EXPECT_EQ(zfbios::SpeakerOn, 1);
    // Stopping clears only the gate and data bits, taking 0Fh back to 0Ch, and `SpeakerOn`
    // follows.
    NoTone();
    EXPECT_EQ(platform::InB(0x61) & 0x0F, 0x0C) << c.hz;
    EXPECT_EQ(zfbios::SpeakerOn, 0);
  }
}

}  // namespace
