// Setting a mode: BIOS mode 13h, then only the registers that the width and height need.
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "zfmx2_internal.h"

namespace zfmx2 {

namespace {

using platform::InB;
using platform::OutB;
using platform::OutW;

constexpr uint16_t kSeq = 0x3C4, kCrtc = 0x3D4, kMiscWrite = 0x3C2, kMiscRead = 0x3CC;

template <typename F>
void CrtcModify(uint8_t reg, F f) {
  OutB(kCrtc, reg);
  const uint8_t v = InB(kCrtc + 1);
  OutB(kCrtc + 1, uint8_t(f(v)));
}

template <typename F>
void SeqModify(uint8_t reg, F f) {
  OutB(kSeq, reg);
  const uint8_t v = InB(kSeq + 1);
  OutB(kSeq + 1, uint8_t(f(v)));
}

void CrtcWrite(uint8_t reg, uint8_t value) {
  OutB(kCrtc, reg);
  OutB(kCrtc + 1, value);
}

// The clock and sync bits of the miscellaneous output only change while the sequencer is held.
void SequencerRestart(uint8_t misc) {
  // A word write carries the index in its low byte and the value in its high byte: register 0 gets
  // 1 to hold the sequencer, then 3 to let it run.
  OutW(kSeq, 0x0100);
  OutB(kMiscWrite, misc);
  OutW(kSeq, 0x0300);
}

struct Horizontal {
  uint16_t width;
  uint8_t clock, ht, hde, shb, shr, ehr, ehb, offset;
};

// 320 has no row, as its timing comes with BIOS mode 13h. hde is width / 4 - 1 (360 gives 0x59)
// and offset is the line length / 8, so 180 has 0x17 for its 184-pixel line.
constexpr Horizontal kHorizontal[] = {
    {512, 0x08, 0x84, 0x7F, 0x80, 0x80, 0x00, 0x00, 0x40},
    {440, 0x08, 0x7A, 0x6D, 0x6E, 0x6E, 0x00, 0x00, 0x37},
    {400, 0x08, 0x79, 0x63, 0x64, 0x6A, 0x00, 0x00, 0x32},
    {384, 0x04, 0x6C, 0x5F, 0x60, 0x61, 0x00, 0x00, 0x30},
    {360, 0x04, 0x6B, 0x59, 0x5A, 0x5E, 0x0A, 0x2E, 0x2D},
    {256, 0x00, 0x4F, 0x3F, 0x40, 0x43, 0x05, 0x10, 0x20},
    {128, 0x00, 0x27, 0x1F, 0x20, 0x24, 0x00, 0x00, 0x10},
    {160, 0x04, 0x2D, 0x27, 0x28, 0x2B, 0x00, 0x00, 0x14},
    {180, 0x04, 0x33, 0x2C, 0x2D, 0x30, 0x00, 0x00, 0x17},
};

struct Vertical {
  uint16_t lines, vt, vde, svb, vrs;
  uint8_t vre, evb;
};

// 400 lines have no row, as mode 13h already has them. vde is lines - 1, so 480 gives 0x1DF; 600
// gives 0x12B, from half as many, because SetMode then counts lines in pairs.
constexpr Vertical kVertical[] = {
    {350, 0x18B, 0x15D, 0x15E, 0x168, 0x0, 0x00}, {480, 0x20D, 0x1DF, 0x1E7, 0x1EA, 0xC, 0x06},
    {512, 0x226, 0x1FF, 0x206, 0x20A, 0x0, 0x00}, {300, 0x154, 0x12B, 0x133, 0x136, 0x0, 0x00},
    {600, 0x136, 0x12B, 0x12C, 0x12D, 0x0, 0x00}, {384, 0x18F, 0x17F, 0x180, 0x180, 0x0, 0x00},
};

void HorizontalTiming(Horizontal h) {
  // Bit 7 of register 0x11 write-protects registers 0 to 7, so it is cleared first and set again
  // at the end.
  CrtcModify(0x11, [](uint8_t v) { return v & 0x7F; });
  CrtcWrite(0, h.ht);
  CrtcWrite(1, h.hde);
  CrtcWrite(2, h.shb);
  CrtcWrite(4, h.shr);
  CrtcModify(5, [&](uint8_t v) { return (v & 0xE0) | (h.ehr & 0x1F); });
  CrtcModify(3, [&](uint8_t v) { return (v & 0xE0) | (h.ehb & 0x1F); });
  // Bit 5 of ehb belongs in bit 7 of register 5: 0x2E for 360 leaves 0x0E in register 3 and sets
  // 0x80 here.
  CrtcModify(5, [&](uint8_t v) { return (v & 0x7F) | ((h.ehb & 0x20) * 4); });
  CrtcModify(0x11, [](uint8_t v) { return v | 0x80; });
}

uint8_t Bit(uint16_t value, int bit, uint8_t set) { return (value >> bit) & 1 ? set : 0; }

// Bits 8 and 9 of the values go to shared registers 7 and 9. Each mask clears just the bits added
// after it, so the additions cannot carry: vt 0x20D writes 0x0D to register 6, then clears bit 0
// and sets bit 5 of register 7.
void VerticalTiming(Vertical t) {
  CrtcModify(0x11, [](uint8_t v) { return v & 0x7F; });
  CrtcWrite(6, uint8_t(t.vt));
  CrtcModify(7, [&](uint8_t v) { return (v & 0xDE) + Bit(t.vt, 8, 0x01) + Bit(t.vt, 9, 0x20); });
  CrtcWrite(0x12, uint8_t(t.vde));
  CrtcModify(7, [&](uint8_t v) { return (v & 0xBD) + Bit(t.vde, 8, 0x02) + Bit(t.vde, 9, 0x40); });
  CrtcWrite(0x15, uint8_t(t.svb));
  CrtcModify(7, [&](uint8_t v) { return (v & 0xF7) + Bit(t.svb, 8, 0x08); });
  CrtcModify(9, [&](uint8_t v) { return (v & 0xDF) + Bit(t.svb, 9, 0x20); });
  CrtcWrite(0x10, uint8_t(t.vrs));
  CrtcModify(7, [&](uint8_t v) { return (v & 0x7B) + Bit(t.vrs, 8, 0x04) + Bit(t.vrs, 9, 0x80); });
  CrtcModify(0x11, [&](uint8_t v) { return (v & 0xF0) | (t.vre & 0x0F); });
  CrtcWrite(0x16, t.evb);
  CrtcModify(0x11, [](uint8_t v) { return v | 0x80; });
}

}  // namespace

void SetMode(uint16_t index) {
  // Called only without DriverInit: with it, CheckDrawing would note a missing mode on the very
  // call that sets one.
  if (!detail::DriverReady()) detail::CheckDrawing("zfmx2::SetMode");
  if (index == 0 || index > VideoState.ModeCount) return;
  const uint16_t width = uint16_t(VideoState.WidthQuads[index] * 4);
  const uint8_t lineIndex = VideoState.LineIndex[index] & 7;
  const uint16_t lines = ScanLines[lineIndex];
  const bool planar = VideoState.Planar[index] != 0;

  // Gives the registers a known start, 320×200 in chain-4 on 400 scan lines; the steps below
  // change only what differs.
  platform::Regs r;
  r.ax = 0x0013;
  platform::Intr(0x10, r);

  if (planar) {
    SeqModify(4, [](uint8_t v) { return (v & 0xC7) | 0x04; });  // chain-4 off
    CrtcModify(0x14, [](uint8_t v) { return v & 0xBF; });       // doubleword addressing off
    CrtcModify(0x17, [](uint8_t v) { return v | 0x40; });       // byte addressing
  }
  // Mode 13h shows each row twice; clearing the low five bits shows it once.
  if (VideoState.DoubleScan[index] == 0) CrtcModify(9, [](uint8_t v) { return v & 0x60; });

  if (width != 320) {
    for (Horizontal h : kHorizontal) {
      if (h.width != width) continue;
      if (width == 384) {
        if (lines == 350) h.ht = 0x6E;
        if (lines == 350 || lines == 300 || lines == 384) h.shr = 0x64;
      }
      SequencerRestart(uint8_t((InB(kMiscRead) & 0xF3) | h.clock));
      HorizontalTiming(h);
      CrtcWrite(0x13, h.offset);
      if (width == 128 || width == 160 || width == 180)
        SeqModify(1, [](uint8_t v) { return v | 0x08; });  // half dot clock
      break;
    }
  }

  // Runs for every mode, as polarity follows the line count: 480 lines have code 3, which sets
  // bits 7 and 6.
  SequencerRestart(uint8_t((InB(kMiscRead) & 0x3F) | (SyncPolarity[lineIndex] * 64)));

  for (Vertical v : kVertical) {
    if (v.lines != lines) continue;
    if (lines == 384 && width > 384) v.vt = 0x18D;
    VerticalTiming(v);
    if (lines == 600) CrtcModify(0x17, [](uint8_t x) { return x | 0x04; });  // count lines in pairs
    break;
  }

  // Leaves all four planes and all eight bits of each byte open to writes.
  OutW(kSeq, 0x0F02);
  OutW(0x3CE, 0xFF08);
  ApplyModeState(index);
}

}  // namespace zfmx2
