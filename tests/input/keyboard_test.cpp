// Scan codes through port 60h and IRQ 1: the BIOS handler's buffer words and flags, and the
// unit's own keyboard interrupt in front of it.
#include "input_fixture.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/keyboard.h"

namespace {

namespace bda = platform::bda;
namespace kbd = platform::keyboard;
using zfbios::KeyboardState;

class KeyboardTest : public InputTest {
 protected:
  // SendBytes queues the bytes and the safe point lets the interrupt take them, so results can be
  // checked as soon as Send returns.
  void Send(std::initializer_list<uint8_t> bytes) {
    kbd::SendBytes(bytes);
    platform::SafePoint();
  }
};

struct ScanCase {
  const char* what;
  std::vector<uint8_t> bytes;
  // Scan code in the high byte, character in the low: a is scan 1Eh and character 61h, so 1E61h. A
  // break code is the make code plus 80h and stores no word.
  std::vector<uint16_t> words;
};

TEST_F(KeyboardTest, BiosTurnsScanCodesIntoBufferWords) {
  // Gray keys arrive behind an E0h prefix and keep E0h in one half of the word, low for Up and
  // high for keypad Enter. The Alt row builds its number digit by digit, (1 * 10 + 3) * 10 + 0 =
  // 130 = 82h, and stores it when Alt goes up.
  const ScanCase cases[] = {
      {"a", {0x1E, 0x9E}, {0x1E61}},
      {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
      {"Caps Lock a, Caps Lock off", {0x3A, 0xBA, 0x1E, 0x9E, 0x3A, 0xBA, 0x1E}, {0x1E41, 0x1E61}},
      {"F1", {0x3B, 0xBB}, {0x3B00}},
      {"Ctrl+F10", {0x1D, 0x44, 0xC4, 0x9D}, {0x6700}},
      {"Alt+X", {0x38, 0x2D, 0xAD, 0xB8}, {0x2D00}},
      {"Alt+Enter", {0x38, 0x1C, 0x9C, 0xB8}, {0x1C00}},
      {"Alt+Backspace", {0x38, 0x0E, 0x8E, 0xB8}, {0xF00E}},
      {"gray Up", {0xE0, 0x48, 0xE0, 0xC8}, {0x48E0}},
      {"gray Up with the fake shift", {0xE0, 0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0xAA}, {0x48E0}},
      {"Ctrl+gray Up", {0x1D, 0xE0, 0x48, 0x9D}, {0x8DE0}},
      {"keypad Enter", {0xE0, 0x1C, 0xE0, 0x9C}, {0xE00D}},
      {"keypad slash", {0xE0, 0x35}, {0xE02F}},
      {"keypad asterisk", {0x37, 0xB7}, {0x372A}},
      {"keypad 7 without and with Num Lock", {0x47, 0x45, 0xC5, 0x47}, {0x4700, 0x4737}},
      {"Alt + keypad 1 3 0 types character 130", {0x38, 0x4F, 0xCF, 0x51, 0xD1, 0x52, 0xD2, 0xB8}, {0x0082}},
      {"Pause stores nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, {0x1E61}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from power-on, since some leave state behind: the keypad 7 row ends with Num
    // Lock on and its key still down.
    SetUp();
    for (uint8_t b : c.bytes) kbd::SendBytes({b});
    platform::SafePoint();
    EXPECT_EQ(TakeBuffer(), c.words);
  }
}

TEST_F(KeyboardTest, BiosKeepsTheFlagBytes) {
  // Left Shift is bit 02h and right Shift 01h, so releasing the left one with AAh must leave 01h.
  Send({0x2A, 0x36});
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x03, 0x03);
  Send({0xAA});
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x03, 0x01);
  Send({0xB6, 0xE0, 0x1D});  // right Ctrl
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x07, 0x04);
  EXPECT_EQ(Bda8(bda::kKbdFlags2) & 0x01, 0x00);
  EXPECT_EQ(Bda8(bda::kKbdFlags3) & 0x04, 0x04);
  Send({0x1D, 0xE0, 0x9D});  // left Ctrl down, right Ctrl up: Ctrl still held
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x04, 0x04);
  EXPECT_EQ(Bda8(bda::kKbdFlags2) & 0x01, 0x01);
  EXPECT_EQ(Bda8(bda::kKbdFlags3) & 0x04, 0x00);
  Send({0x9D, 0xE0, 0x38});  // AltGr
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x0C, 0x08);
  EXPECT_EQ(Bda8(bda::kKbdFlags3) & 0x08, 0x08);
  EXPECT_EQ(Bda8(bda::kKbdFlags2) & 0x02, 0x00);
  Send({0xE0, 0xB8, 0x46, 0xC6, 0x45, 0x45});  // Scroll Lock; Num Lock with a typematic repeat
  // Scroll Lock 10h plus Num Lock 20h give 30h. If the repeated 45h toggled Num Lock again, only
  // 10h would remain.
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x38, 0x30);
  EXPECT_EQ(Bda8(bda::kKbdFlags2) & 0x20, 0x20) << "Num Lock held";
}

TEST_F(KeyboardTest, AFullBufferDropsKeys) {
  // Twenty presses make one word each, so five are lost. One slot has to stay free because equal
  // head and tail mean an empty buffer, which is how TakeBuffer knows where to stop.
  for (int i = 0; i < 20; ++i) kbd::SendBytes({0x1E, 0x9E});
  platform::SafePoint();
  EXPECT_EQ(TakeBuffer().size(), 15u) << "16 words of room, one always kept free";
}

TEST_F(KeyboardTest, BytesWaitWhileInterruptsAreDisabled) {
  platform::DisableInterrupts();
  // This Send includes a safe point, yet nothing may be delivered; the bytes must be kept for the
  // first safe point with interrupts on.
  Send({0x1E, 0x9E});
  EXPECT_TRUE(TakeBuffer().empty());
  platform::EnableInterrupts();
  platform::SafePoint();
  EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x1E61});
}

// ---- the unit's own handler ----

int callbacks = 0;
void CountCallback() { ++callbacks; }

TEST_F(KeyboardTest, OwnHandlerTracksHeldKeysAndChainsToTheBios) {
  callbacks = 0;
  zfbios::SetKeyboardHandler(CountCallback, 1);
  Send({0x1E});
  EXPECT_EQ(KeyboardState.KeyDown[0x1E], 1);
  EXPECT_EQ(KeyboardState.LastMake, 0x1E);
  EXPECT_EQ(KeyboardState.HeldKey, 0x1E);
  Send({0x9E});
  EXPECT_EQ(KeyboardState.KeyDown[0x1E], 0);
  EXPECT_EQ(KeyboardState.LastBreak, 0x1E);
  EXPECT_EQ(KeyboardState.HeldKey, 0);
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x1E61}) << "the BIOS still fills its buffer";

  // Gray key: index with bit 7; the fake shifts change only the history.
  Send({0xE0, 0x2A, 0xE0, 0x48});
  EXPECT_EQ(KeyboardState.KeyDown[0xC8], 1);
  EXPECT_EQ(KeyboardState.KeyDown[0x2A], 0);
  EXPECT_EQ(KeyboardState.KeyDown[0xAA], 0);
  EXPECT_EQ(KeyboardState.LastMake, 0xC8);
  // Four bytes but one more call: the prefixes and the fake shift do not reach the callback.
  EXPECT_EQ(callbacks, 3);
  Send({0xE0, 0xC8, 0xE0, 0xAA});
  EXPECT_EQ(KeyboardState.KeyDown[0xC8], 0);
  EXPECT_EQ(KeyboardState.LastBreak, 0xC8);
  // Newest byte first: the last two Sends reversed, with the 9Eh that released the a behind them
  // at index 8.
  const uint8_t history[8] = {0xAA, 0xE0, 0xC8, 0xE0, 0x48, 0xE0, 0x2A, 0xE0};
  EXPECT_TRUE(std::equal(history, history + 8, KeyboardState.ScanHistory));
  EXPECT_EQ(KeyboardState.ScanHistory[8], 0x9E);
}

TEST_F(KeyboardTest, PauseSequenceIsKey127AndNotNumLock) {
  zfbios::SetKeyboardHandler(nullptr, 2);
  EXPECT_EQ(zfbios::KeyCallbackOn, 0) << "a nil callback switches the calls off";
  // Two of the six bytes already count as Pause pressed; the remaining four must release it.
  Send({0xE1, 0x1D});
  EXPECT_EQ(KeyboardState.KeyDown[127], 1);
  EXPECT_EQ(KeyboardState.LastMake, 127);
  EXPECT_EQ(KeyboardState.PauseSeen, 1);
  Send({0x45, 0xE1, 0x9D, 0xC5});
  EXPECT_EQ(KeyboardState.KeyDown[127], 0);
  EXPECT_EQ(KeyboardState.LastBreak, 127);
  EXPECT_EQ(KeyboardState.KeyDown[0x45], 0);
  EXPECT_EQ(KeyboardState.LastMake, 127) << "45h was not recorded as Num Lock";
  EXPECT_EQ(Bda8(bda::kKbdFlags1) & 0x20, 0) << "nor did the BIOS take it as Num Lock";
  Send({0x45});
  EXPECT_EQ(KeyboardState.KeyDown[0x45], 1) << "after the sequence Num Lock counts again";
}

TEST_F(KeyboardTest, SettingsSwitchOffScanningChainingAndCallbacks) {
  callbacks = 0;
  zfbios::SetKeyboardHandler(CountCallback, 1);
  // Switched off after the installation, because installing sets this switch too, as the nil
  // callback in the Pause test shows.
  zfbios::KeyCallbackOn = 0;
  Send({0x1E, 0x9E});
  EXPECT_EQ(callbacks, 0);
  zfbios::KeyChain = 0;
  // The unit alone sees this b: its record moves on to 30h, while the BIOS buffer still holds just
  // the a from before.
  Send({0x30, 0xB0});
  EXPECT_EQ(KeyboardState.LastBreak, 0x30);
  EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x1E61}) << "b did not reach the BIOS";
  zfbios::KeyChain = 1;
  zfbios::KeyOwnScan = 0;
  Send({0x2E, 0xAE});
  EXPECT_EQ(KeyboardState.LastMake, 0x30);
  EXPECT_EQ(TakeBuffer(), std::vector<uint16_t>{0x2E63});
}

TEST_F(KeyboardTest, InstallingTwiceAndRemovingOnceRestoresVector9) {
  for (uint8_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    SetUp();
    const platform::FarPtr before = platform::GetVector(9);
    zfbios::SetKeyboardHandler(CountCallback, mode);
    EXPECT_EQ(platform::GetVector(9), platform::EntryPoint(zfbios::KeyboardInterrupt));
    Send({0x1E});
    // The second installation must not save the unit's own interrupt as the old vector, or the
    // removal below would put that back instead of the original handler.
    zfbios::SetKeyboardHandler(CountCallback, mode);
    EXPECT_EQ(KeyboardState.KeyDown[0x1E], 0) << "installation clears the table";
    zfbios::SetKeyboardHandler(nullptr, 0);
    EXPECT_EQ(platform::GetVector(9), before);
    zfbios::SetKeyboardHandler(nullptr, 0);
    EXPECT_EQ(platform::GetVector(9), before);
  }
}

TEST_F(KeyboardTest, ExitHookRemovesTheHandler) {
  const platform::FarPtr before = platform::GetVector(9);
  zfbios::InputInit();
  zfbios::SetKeyboardHandler(CountCallback, 1);
  platform::RunExitChain(0);
  EXPECT_EQ(platform::GetVector(9), before);
}

TEST_F(KeyboardTest, DosVectorServices) {
  platform::Regs r;
  // DOS function 25h sets the vector numbered in AL from DS:DX, and 35h returns it in ES:BX. The
  // second call uses fresh registers, so its values cannot be left over from the first.
  r.ax = 0x2560;
  r.ds = 0x1234;
  r.dx = 0x5678;
  platform::Intr(0x21, r);
  EXPECT_EQ(platform::GetVector(0x60), platform::FarPtr(0x1234, 0x5678));
  platform::Regs q;
  q.ax = 0x3560;
  platform::Intr(0x21, q);
  EXPECT_EQ(q.es, 0x1234);
  EXPECT_EQ(q.bx, 0x5678);
}

}  // namespace
