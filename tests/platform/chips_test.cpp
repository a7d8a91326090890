// The emulated chips through their ports, against the 8254's, the 8259's, the 8042's and the
// VGA CRT controller's documented behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/speaker_sound.h"
#include "platform/vga/scanout.h"
#include "platform/vga/vga.h"

namespace pit = platform::pit;
namespace pic = platform::pic;
namespace kbc = platform::keyboard;
namespace scanout = platform::scanout;
using platform::InB;
using platform::OutB;

namespace {

// A machine on a clock that only the test moves.
class Chips : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHostLink(&clock_);
    platform::PowerOn();
  }
  void TearDown() override { platform::SetHostLink(nullptr); }
  platform::VirtualClock clock_;
};

// ---- 8254 timer ------------------------------------------------------------------------

// The control word's mode field is three bits; 6 and 7 are the 8254's aliases of 2 and 3.
TEST_F(Chips, TimerControlWordSelectsModeAndAccessOnEveryChannel) {
  const uint8_t expectedMode[8] = {0, 1, 2, 3, 4, 5, 2, 3};
  for (uint8_t ch = 0; ch < 3; ++ch) {
    for (uint8_t access = 1; access <= 3; ++access) {
      for (uint8_t mode = 0; mode < 8; ++mode) {
        for (uint8_t bcd = 0; bcd < 2; ++bcd) {
          OutB(0x43, uint8_t(ch << 6 | access << 4 | mode << 1 | bcd));
          EXPECT_EQ(pit::Mode(ch), expectedMode[mode]) << int(ch) << " mode " << int(mode);
          EXPECT_EQ(pit::AccessMode(ch), access) << int(ch) << " mode " << int(mode);
        }
      }
    }
  }
  // Each channel keeps its own.
  OutB(0x43, 0x02 | 0x10);
  OutB(0x43, 0x40 | 0x08 | 0x20);
  OutB(0x43, 0x80 | 0x0A | 0x10);
  EXPECT_EQ(pit::Mode(0), 1);
  EXPECT_EQ(pit::AccessMode(0), 1);
  EXPECT_EQ(pit::Mode(1), 4);
  EXPECT_EQ(pit::AccessMode(1), 2);
  EXPECT_EQ(pit::Mode(2), 5);
  EXPECT_EQ(pit::AccessMode(2), 1);
  // The read-back command (channel field 3) programs no channel.
  OutB(0x43, 0x36);
  OutB(0x43, 0xD2);
  EXPECT_EQ(pit::Mode(0), 3);
  EXPECT_EQ(pit::AccessMode(0), 3);
}

// Loads through the data port as the access mode says; a count of 0 is 65536.
TEST_F(Chips, TimerCountsLoadAsTheAccessModeSays) {
  struct Case {
    uint8_t access;
    std::vector<uint8_t> bytes;
    uint32_t divisor;
  };
  const Case cases[] = {
      {1, {0x00}, 0x10000},      {1, {0x01}, 1},           {1, {0xFF}, 0xFF},          {2, {0x00}, 0x10000},
      {2, {0x01}, 0x100},        {2, {0xFF}, 0xFF00},      {3, {0x00, 0x00}, 0x10000}, {3, {0x01, 0x00}, 1},
      {3, {0xFF, 0xFF}, 0xFFFF}, {3, {0x00, 0x01}, 0x100}, {3, {0x9C, 0x2E}, 11932},
  };
  for (uint8_t ch = 0; ch < 3; ++ch) {
    for (const Case& c : cases) {
      OutB(0x43, uint8_t(ch << 6 | c.access << 4 | 3 << 1));
      for (uint8_t b : c.bytes) OutB(uint16_t(0x40 + ch), b);
      EXPECT_EQ(pit::Divisor(ch), c.divisor) << int(ch) << " access " << int(c.access);
    }
  }
  // Low then high: a lone low byte loads nothing yet, and a new control word starts over.
  OutB(0x43, 0x36);
  OutB(0x40, 0x34);
  EXPECT_EQ(pit::Divisor(0), 11932u);
  OutB(0x43, 0x36);
  OutB(0x40, 0x78);
  OutB(0x40, 0x56);
  EXPECT_EQ(pit::Divisor(0), 0x5678u);
}

uint64_t MicrosForClocks(uint64_t clocks) {  // the first microsecond at which `clocks` have passed
  return (clocks * 1000000u + pit::kInputHz - 1) / pit::kInputHz;
}
uint64_t ClocksAt(uint64_t micros) { return micros * pit::kInputHz / 1000000u; }

uint16_t LatchChannel0() {
  OutB(0x43, 0x00);
  return uint16_t(InB(0x40) | InB(0x40) << 8);
}

// Channel 0 counts down from its divisor at 1193182 Hz; a latched count stays until both bytes
// are read, and IRQ 0 comes once each time the count runs out, not a clock earlier.
TEST_F(Chips, TimerChannel0CountsDownAndTicksOncePerPeriod) {
  for (uint32_t divisor : {2u, 100u, 11932u, 0xFFFFu, 0x10000u}) {
    platform::PowerOn();
    const uint32_t before = platform::Peek32(platform::BiosData(platform::bda::kTicks));
    const uint64_t start = clock_.NowMicros();  // the timer counts from power-on
    OutB(0x43, 0x34);                           // channel 0, low then high, mode 2
    OutB(0x40, uint8_t(divisor));
    OutB(0x40, uint8_t(divisor >> 8));
    ASSERT_EQ(pit::Divisor(0), divisor);
    EXPECT_EQ(LatchChannel0(), uint16_t(divisor)) << divisor;

    for (uint64_t period = 1; period <= 3; ++period) {
      const uint64_t due = MicrosForClocks(period * divisor);
      clock_.WaitUntilMicros(start + due - 1);
      pit::Service();
      EXPECT_EQ(pit::TicksRaised(), period - 1) << divisor << " one microsecond early";
      EXPECT_EQ(LatchChannel0(), uint16_t(divisor - ClocksAt(due - 1) % divisor)) << divisor;
      clock_.WaitUntilMicros(start + due);
      pit::Service();
      EXPECT_EQ(pit::TicksRaised(), period) << divisor;
    }
    // The BIOS clock took every tick, once.
    EXPECT_EQ(platform::Peek32(platform::BiosData(platform::bda::kTicks)), before + 3) << divisor;
  }

  // The latch holds its count while time goes on, until the high byte is read.
  platform::PowerOn();
  clock_.Advance(1000);
  OutB(0x43, 0x00);
  const uint8_t low = InB(0x40);
  clock_.Advance(1000);
  const uint16_t held = uint16_t(low | InB(0x40) << 8);
  EXPECT_EQ(held, uint16_t(0x10000 - ClocksAt(1000)));
  EXPECT_NE(LatchChannel0(), held);  // a new latch sees the time that passed
  // Access mode 1 and 2 read one byte of the count each.
  OutB(0x43, 0x14);
  OutB(0x40, 0x80);
  EXPECT_EQ(InB(0x40), 0x80);
  OutB(0x43, 0x24);
  OutB(0x40, 0x80);
  EXPECT_EQ(InB(0x40), 0x80);
}

// ---- channel 2 on the speaker -------------------------------------------------------

// The speaker's samples from power-on at emulated time 0: channel 2 given `control` and a
// count, both gate bits of port 61h set at 0 and cleared at `offMicros`.
std::vector<int16_t> SpeakerSamples(uint8_t control, uint16_t count, uint64_t offMicros, uint64_t endMicros) {
  platform::VirtualClock clock;
  platform::SetHostLink(&clock);
  platform::speaker::StartSound();
  platform::PowerOn();
  OutB(0x43, control);
  OutB(0x42, uint8_t(count));
  OutB(0x42, uint8_t(count >> 8));
  OutB(0x61, 0x03);
  clock.WaitUntilMicros(offMicros);
  OutB(0x61, 0x00);
  std::vector<int16_t> out;
  platform::speaker::RenderSound(endMicros, out);
  platform::speaker::StopSound();
  platform::SetHostLink(nullptr);
  return out;
}

// Modes 6 and 7 sound as 2 and 3; the one-shot modes 0, 1, 4 and 5 hold OUT low until the count
// runs out; mode 2 is high all but one clock of each period, mode 3 a square wave.
TEST(SpeakerChannel, EveryModeOfTheControlWordSoundsAsItsChipMode) {
  const uint8_t chipMode[8] = {0, 1, 2, 3, 4, 5, 2, 3};
  std::vector<int16_t> byMode[8];
  for (uint8_t m = 0; m < 8; ++m) byMode[m] = SpeakerSamples(uint8_t(0xB0 | m << 1), 400, 20000, 20000);
  for (uint8_t m = 0; m < 8; ++m) {
    ASSERT_EQ(byMode[m].size(), 960u) << int(m);
    EXPECT_EQ(byMode[m], byMode[chipMode[m]]) << int(m);
    if (chipMode[m] != 2 && chipMode[m] != 3) {
      EXPECT_EQ(byMode[m], byMode[0]) << int(m);
    }
  }
  auto mean = [](const std::vector<int16_t>& v) {
    double sum = 0;
    for (int16_t s : v) sum += s;
    return sum / double(v.size());
  };
  const double level = platform::speaker::kLevel;
  EXPECT_NEAR(mean(byMode[3]), 0.0, level * 0.02);                // 2983 Hz, half high, half low
  EXPECT_NEAR(mean(byMode[2]), level * 398 / 400, level * 0.02);  // low one clock in 400
  EXPECT_LT(byMode[0][0], -level * 0.99);                         // the one-shot starts low ...
  EXPECT_GT(byMode[0][900], level * 0.99);                        // ... and is high once 400 clocks ran out
  EXPECT_GT(byMode[2][0], level * 0.99);
}

// A sample is its time's mean level, rounded to the nearest step: low and high levels cut at
// the same moment give samples of equal size and opposite sign, at every cut within a sample.
TEST(SpeakerChannel, ASampleCutByTheGateIsItsMeanRoundedToNearest) {
  constexpr double kClock = 1193182, kRate = 48000;
  for (uint64_t off = 1000; off <= 1021; ++off) {
    const std::vector<int16_t> low = SpeakerSamples(0xB0, 0, off, 1100);   // one-shot: low
    const std::vector<int16_t> high = SpeakerSamples(0xB4, 0, off, 1100);  // mode 2: high
    ASSERT_EQ(low.size(), 52u);
    const uint64_t cutClock = off * 1193182 / 1000000;
    const int n = int(double(cutClock) * kRate / kClock);  // the sample the cut falls in
    const double heldPart = (double(cutClock) - n * kClock / kRate) / (kClock / kRate);
    const long expected = std::lround(heldPart * platform::speaker::kLevel);
    EXPECT_EQ(high[size_t(n)], expected) << off;
    EXPECT_EQ(low[size_t(n)], -expected) << off;
    EXPECT_EQ(low[size_t(n) - 1], -platform::speaker::kLevel) << off;
    EXPECT_EQ(high[size_t(n) + 1], 0) << off;
  }
}

// ---- 8259 interrupt controller -------------------------------------------------------

std::vector<int> irqOrder;
bool endInHandler = true;
void Irq0(platform::Regs&) {
  irqOrder.push_back(0);
  if (endInHandler) OutB(0x20, 0x20);
}
void Irq1(platform::Regs&) {
  irqOrder.push_back(1);
  if (endInHandler) OutB(0x20, 0x20);
}

TEST_F(Chips, InterruptControllerHonoursPriorityMaskAndEndOfInterrupt) {
  platform::SetVector(0x08, platform::EntryPoint(Irq0));
  platform::SetVector(0x09, platform::EntryPoint(Irq1));
  // Line 0 goes before line 1 when both are waiting.
  irqOrder.clear();
  endInHandler = true;
  pic::RaiseIrq(1);
  pic::RaiseIrq(0);
  pic::Service();
  EXPECT_EQ(irqOrder, (std::vector<int>{0, 1}));
  // A masked line waits in the request register (read at port 20h) until unmasked.
  irqOrder.clear();
  OutB(0x21, 0x02);
  EXPECT_EQ(InB(0x21), 0x02);
  pic::RaiseIrq(1);
  pic::Service();
  EXPECT_TRUE(irqOrder.empty());
  EXPECT_EQ(InB(0x20) & 0x02, 0x02);
  OutB(0x21, 0x00);
  pic::Service();
  EXPECT_EQ(irqOrder, (std::vector<int>{1}));
  // Without an end of interrupt the line stays in service and blocks itself and lower lines,
  // not higher ones; a specific end (60h + line) frees it.
  irqOrder.clear();
  endInHandler = false;
  pic::RaiseIrq(1);
  pic::Service();
  pic::RaiseIrq(1);
  pic::Service();
  EXPECT_EQ(irqOrder, (std::vector<int>{1}));
  pic::RaiseIrq(0);
  pic::Service();
  EXPECT_EQ(irqOrder, (std::vector<int>{1, 0}));
  OutB(0x20, 0x20);  // non-specific: the highest line in service, 0
  EXPECT_FALSE(pic::IrqInService(0));
  EXPECT_TRUE(pic::IrqInService(1));
  OutB(0x20, 0x61);
  EXPECT_FALSE(pic::IrqInService(1));
  pic::Service();
  EXPECT_EQ(irqOrder, (std::vector<int>{1, 0, 1}));
  OutB(0x20, 0x61);
  endInHandler = true;
}

// ---- 8042 keyboard controller ------------------------------------------------------

std::vector<uint8_t> kbdBytes;
void TakeKeyboardByte(platform::Regs&) {
  kbdBytes.push_back(InB(0x60));
  OutB(0x20, 0x20);
}

TEST_F(Chips, KeyboardControllerHandsOverOneByteAtATime) {
  // Status: system flag (bit 2) and keyboard not inhibited (bit 4); bit 0 while a byte waits.
  EXPECT_EQ(InB(0x64), 0x14);
  platform::DisableInterrupts();
  kbc::SendBytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});  // Pause
  kbc::Service();
  EXPECT_EQ(InB(0x64), 0x15);
  EXPECT_EQ(kbc::Queued(), 5);  // the second byte waits for the first one's request
  EXPECT_EQ(InB(0x60), 0xE1);
  EXPECT_EQ(InB(0x64), 0x14);
  EXPECT_EQ(InB(0x60), 0xE1);  // the byte stays readable
  kbc::Service();
  EXPECT_EQ(kbc::Queued(), 5);  // its request has not been taken
  platform::SetVector(0x09, platform::EntryPoint(TakeKeyboardByte));
  kbdBytes.clear();
  platform::EnableInterrupts();
  pic::Service();
  for (int i = 0; i < 8; ++i) kbc::Service();
  EXPECT_EQ(kbdBytes, (std::vector<uint8_t>{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(kbc::Queued(), 0);
  EXPECT_EQ(InB(0x64), 0x14);
}

TEST_F(Chips, KeyboardControllerQueueKeepsAtMost4096Bytes) {
  platform::DisableInterrupts();
  for (int n : {1, 4095, 4096, 4097, 5000}) {
    platform::PowerOn();
    platform::DisableInterrupts();
    for (int i = 0; i < n; ++i) kbc::SendBytes({uint8_t(i)});
    EXPECT_EQ(kbc::Queued(), n < 4096 ? n : 4096) << n;
  }
  platform::EnableInterrupts();
}

// ---- CRT controller: the vertical registers' bits 8 and 9 ------------------------------

// The documented places: vertical total 06h (bit 8 in 07h bit 0, bit 9 in 07h bit 5), display
// end 12h (07h bits 1, 6), retrace start 10h (07h bits 2, 7), line compare 18h (07h bit 4,
// 09h bit 6).
struct Vertical {
  uint16_t total, displayEnd, retraceStart, lineCompare;
};

void Crtc(uint8_t index, uint8_t value) { platform::OutW(0x3D4, uint16_t(value << 8 | index)); }

void ProgramVertical(const Vertical& v, uint8_t maxScan = 0) {
  Crtc(0x11, 0x00);  // unprotect 0..7
  auto bit = [](uint16_t value, int n, int to) { return uint8_t(((value >> n) & 1) << to); };
  Crtc(0x06, uint8_t(v.total));
  Crtc(0x12, uint8_t(v.displayEnd));
  Crtc(0x10, uint8_t(v.retraceStart));
  Crtc(0x18, uint8_t(v.lineCompare));
  Crtc(0x07, uint8_t(bit(v.total, 8, 0) | bit(v.displayEnd, 8, 1) | bit(v.retraceStart, 8, 2) |
                     bit(v.lineCompare, 8, 4) | bit(v.total, 9, 5) | bit(v.displayEnd, 9, 6) |
                     bit(v.retraceStart, 9, 7)));
  Crtc(0x09, uint8_t(maxScan | bit(v.lineCompare, 9, 6)));
  Crtc(0x11, uint8_t((v.retraceStart + 2) & 15));  // a retrace of two lines
}

// Mode 13h's horizontal timing and addressing (25.175 MHz, 800 dots a line, doubleword).
void Mode13h() {
  platform::Regs r;
  r.ax = 0x0013;
  platform::Intr(0x10, r);
}

TEST_F(Chips, CrtcMode13hTimingReadsTheOverflowBits) {
  Mode13h();
  const scanout::Timing t = scanout::CurrentTiming();
  EXPECT_EQ(t.linesPerFrame, 449u);
  EXPECT_EQ(t.displayLines, 400u);
  EXPECT_EQ(t.retraceStart, 0x19Cu);
  EXPECT_EQ(t.retraceLines, 2u);
  EXPECT_EQ(t.dotsPerLine, 800u);
  const scanout::Geometry g = scanout::CurrentGeometry();
  EXPECT_EQ(g.width, 320);
  EXPECT_EQ(g.height, 200);
}

TEST_F(Chips, CrtcVerticalFieldsTakeEachOverflowBitFromItsPlace) {
  Mode13h();
  // Each field alone at a value of every bit 8/9 combination, then many random sets, so that
  // a bit read from a neighbour's place shows.
  std::vector<Vertical> cases;
  for (uint16_t high : {0x000, 0x100, 0x200, 0x300}) {
    for (uint16_t low : {0x00, 0x01, 0x7F, 0xFE}) {
      const uint16_t v = uint16_t(high | low);
      cases.push_back({0x3FF, 0x000, 0x3FE, 0x3FF});
      cases.back().displayEnd = v;
      cases.push_back({v < 0x10 ? uint16_t(0x3FF) : v, 0x000, 0x000, 0x3FF});
      cases.push_back({0x3FF, 0x000, v, 0x3FF});
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    Vertical v{uint16_t(rng() & 0x3FF), uint16_t(rng() & 0x3FF), uint16_t(rng() & 0x3FF),
               uint16_t(rng() & 0x3FF)};
    if (v.retraceStart >= v.total + 2u) v.retraceStart = uint16_t(v.total);  // comes every frame
    cases.push_back(v);
  }
  for (const Vertical& v : cases) {
    ProgramVertical(v);
    const scanout::Timing t = scanout::CurrentTiming();
    EXPECT_EQ(t.linesPerFrame, v.total + 2u) << std::hex << v.total;
    EXPECT_EQ(t.displayLines, v.displayEnd + 1u) << std::hex << v.displayEnd;
    EXPECT_EQ(t.retraceStart, v.retraceStart) << std::hex << v.retraceStart << " " << v.total;
    EXPECT_EQ(t.retraceLines, 2u);
  }
}

// Line compare: the scan line after it shows memory from address 0, whatever the start address.
TEST_F(Chips, CrtcLineCompareTakesBit8From07AndBit9From09) {
  Mode13h();
  auto& card = platform::vga::State();
  // Every row shows one line of memory (offset 0): the start address's bytes above the split,
  // address 0's below it.
  Crtc(0x13, 0x00);
  Crtc(0x0C, 0x10);
  Crtc(0x0D, 0x00);
  for (auto& plane : card.planes) {
    for (uint32_t a = 0; a < 0x10000; ++a) plane[a] = a < 0x4000 ? 9 : 7;
  }
  for (uint16_t lc :
       {0x000, 0x001, 0x0FF, 0x100, 0x101, 0x1FF, 0x200, 0x201, 0x2FF, 0x300, 0x3FD, 0x3FE, 0x3FF}) {
    ProgramVertical({0x3FF, 0x3FE, 0x3FF, lc});
    const scanout::Picture pic = scanout::ScanOut();
    ASSERT_EQ(pic.height, 0x3FF);
    int firstSplitRow = -1;
    for (int y = 0; y < pic.height && firstSplitRow < 0; ++y) {
      if (pic.IndexAt(0, y) == 9) firstSplitRow = y;
    }
    const int expected = lc + 1 < pic.height ? lc + 1 : -1;
    EXPECT_EQ(firstSplitRow, expected) << std::hex << lc;
    if (firstSplitRow > 0) {
      EXPECT_EQ(pic.IndexAt(319, firstSplitRow - 1), 7) << std::hex << lc;
    }
  }
}

// With registers 0..7 protected (11h bit 7), only the line-compare bit of 07h can change.
TEST_F(Chips, CrtcProtectionKeepsOverflowButItsLineCompareBit) {
  Mode13h();
  ProgramVertical({0x1BF, 0x18F, 0x19C, 0x0FF});
  Crtc(0x11, 0x8E);
  Crtc(0x07, 0xFF);
  EXPECT_EQ(platform::vga::Crtc(0x07), 0x17);
  Crtc(0x07, 0x00);
  EXPECT_EQ(platform::vga::Crtc(0x07), 0x07);
  const scanout::Timing t = scanout::CurrentTiming();
  EXPECT_EQ(t.linesPerFrame, 449u);
  EXPECT_EQ(t.displayLines, 400u);
  // Registers 8 and up are not protected.
  Crtc(0x12, 0x00);
  EXPECT_EQ(scanout::CurrentTiming().displayLines, 0x101u);
}

// Input status 1 (3DAh) shows the retrace (bit 3) from the first dot of the retrace-start line
// to the end of its last line, and not a dot outside.
TEST_F(Chips, InputStatusRetraceBitStartsAndEndsAtTheProgrammedLines) {
  Mode13h();
  for (uint16_t start : {0x19C, 0x0FF, 0x100, 0x200, 0x2FF}) {
    ProgramVertical({0x3FF, 0x18F, start, 0x3FF});
    const scanout::Timing t = scanout::CurrentTiming();
    ASSERT_EQ(t.dotsPerLine, 800u);
    auto microsOfDot = [](uint64_t dot) { return (dot * 1000000u + 25175000u - 1) / 25175000u; };
    const uint64_t frame = 1025ull * 800;
    // A later frame than now: the position repeats every frame.
    const uint64_t base = (clock_.NowMicros() * 25175000u / 1000000u / frame + 2) * frame;
    struct Probe {
      uint64_t line;
      bool inRetrace;
    };
    for (const Probe& p :
         {Probe{start - 1u, false}, Probe{start, true}, Probe{start + 1u, true}, Probe{start + 2u, false}}) {
      // Just inside the line: its first microsecond.
      clock_.WaitUntilMicros(microsOfDot(base + p.line * 800));
      EXPECT_EQ((InB(0x3DA) & 0x08) != 0, p.inRetrace) << std::hex << start << " line " << p.line;
    }
    // One microsecond before the retrace line: still the line before.
    const uint64_t at = microsOfDot(base + frame + uint64_t(start) * 800);
    clock_.WaitUntilMicros(at - 1);
    EXPECT_EQ(InB(0x3DA) & 0x08, 0) << std::hex << start;
    clock_.WaitUntilMicros(at);
    EXPECT_EQ(InB(0x3DA) & 0x08, 0x08) << std::hex << start;
  }
}

// The CRT controller answers at 3D4h with colour addressing (miscellaneous output bit 0) and at
// 3B4h with monochrome addressing, never at both.
TEST_F(Chips, CrtcPortFollowsTheAddressingBitOfMiscellaneousOutput) {
  Mode13h();
  EXPECT_EQ(InB(0x3CC) & 1, 1);
  OutB(0x3D4, 0x13);
  EXPECT_EQ(InB(0x3D5), 0x28);
  OutB(0x3B4, 0x13);
  EXPECT_EQ(InB(0x3B5), 0xFF);
  OutB(0x3C2, uint8_t(InB(0x3CC) & ~1));
  OutB(0x3B4, 0x13);
  EXPECT_EQ(InB(0x3B5), 0x28);
  OutB(0x3D4, 0x13);
  EXPECT_EQ(InB(0x3D5), 0xFF);
}

}  // namespace
