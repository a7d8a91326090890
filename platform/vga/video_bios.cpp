/*
 * Emulates the int 10h video services on the single card state that the port handlers also use. A
 * mode set copies a fixed register table into that state, loads a palette, optionally clears the
 * planes, and records mode, columns, rows and character height in the BIOS data area. Later
 * queries answer from that area, not from the registers. Install points the interrupt vector at
 * the dispatcher, which takes its arguments from the caller's registers and leaves its answers
 * there; SetMode also works when called directly.
 */
#include "vga/video_bios.h"

#include <cstring>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "pc/bios_data.h"
#include "vga/font8x8.h"
#include "vga/vga.h"

namespace modexkit::platform::video_bios {

namespace {

using vga::gCard;
using vga::VgaState;

// Each array covers only the first registers of its group, so it is shorter than the one in
// VgaState: 25 of 32 for the CRT controller, for example.
struct ModeRegisters {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t attr[21];
};

// Sequencer register 4 is 0Eh: bit 3 selects chain-4, so the two low address bits pick the plane.
// CRT controller register 11h is 8Eh, whose bit 7 makes port writes to registers 0..7 bounce until
// a program clears it.
constexpr ModeRegisters kMode13{0x63,
                                {0x03, 0x01, 0x0F, 0x00, 0x0E},
                                {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
                                {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
                                {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00}};

// The first 16 attribute values are indices into the 64 colours of LoadEgaPalette, hence 14h for
// colour 6 and 38h..3Fh for the bright half.
constexpr ModeRegisters kMode03{0x67,
                                {0x03, 0x00, 0x03, 0x00, 0x02},
                                {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
                                {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
                                {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00}};

// Counts mode 13h sets, including repeats and those that keep video memory; text mode sets leave
// it alone.
uint32_t graphicsSets = 0;

// Stores into the state directly instead of through the ports: the protect bit left by the
// previous mode would otherwise block CRT controller registers 0..7, and a port trace would record
// the traffic.
void LoadRegisters(const ModeRegisters& m) {
  VgaState& s = gCard;
  s.misc = m.misc;
  // Clearing first leaves zeros, not leftovers of the previous mode, in the registers beyond the
  // table's end.
  std::memset(s.seq, 0, sizeof s.seq);
  std::memcpy(s.seq, m.seq, sizeof m.seq);
  std::memset(s.crtc, 0, sizeof s.crtc);
  std::memcpy(s.crtc, m.crtc, sizeof m.crtc);
  std::memset(s.gc, 0, sizeof s.gc);
  std::memcpy(s.gc, m.gc, sizeof m.gc);
  std::memset(s.attr, 0, sizeof s.attr);
  std::memcpy(s.attr, m.attr, sizeof m.attr);
  s.seqIndex = s.gcIndex = s.crtcIndex = 0;
  s.attrIndex = 0x20;  // palette address source on: the screen shows
  // The next write to 3C0h is then taken as an index, whatever half-finished pair came before.
  s.attrDataNext = false;
  s.dacMask = 0xFF;
  s.dacWriteIndex = s.dacWriteComponent = s.dacReadIndex = s.dacReadComponent = 0;
  s.dacState = 0;
}

// The EGA's 64 colours: bits 0..2 give 2/3 intensity of blue, green, red, bits 3..5 add 1/3.
void LoadEgaPalette() {
  // Index 14h has bits 2 and 4 set: red 2Ah, green 15h, blue 0, which is brown. Entries 64..255
  // keep their previous colours.
  for (int i = 0; i < 64; ++i) {
    gCard.dac[i][0] = uint8_t(((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
    gCard.dac[i][1] = uint8_t(((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
    gCard.dac[i][2] = uint8_t((i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
  }
}

// Callers pass the mode without its keep-memory bit, so a set with 93h is later reported as 13h.
void SetVideoModeByte(uint8_t mode, uint16_t columns, uint8_t charHeight) {
  Poke8(BiosData(bda::kVideoMode), mode);
  Poke16(BiosData(0x4A), columns);
  Poke8(BiosData(bda::kRowsLess1), 24);  // 25 rows in both modes
  Poke16(BiosData(bda::kCharHeight), charHeight);
}

// Function 11h, subfunction 30h: where a font is. ES:BP the table, CX the character height of
// the font on the screen (not of the one asked for) and DL the last row, as the BIOS answers.
void FontInformation(Regs& r) {
  FarPtr at;
  // Selectors 0 and 1 follow the interrupt vectors, so a program that has pointed them at its own
  // font gets that address back.
  switch (r.bh()) {
    case 0x00:
      at = GetVector(0x1F);
      break;
    case 0x01:
      at = GetVector(0x43);
      break;
    case 0x03:
      at = kFont8x8Rom;
      break;
    case 0x04:
      // Skips 128 characters of 8 bytes each, 1024 bytes, to reach the upper half of the font.
      at = kFont8x8Rom + 128 * 8;
      break;
    default:
      return;  // the 8x14 and 8x16 fonts are not fitted: the registers stay as they are
  }
  r.es = at.seg;
  r.bp = at.ofs;
  r.cx = Peek16(BiosData(bda::kCharHeight));
  r.set_dl(Peek8(BiosData(bda::kRowsLess1)));
}

void VideoBios(Regs& r) {
  VgaState& s = gCard;
  switch (r.ah()) {
    case 0x00:
      SetMode(r.al());
      break;
    case 0x0F: {
      const uint8_t mode = Peek8(BiosData(bda::kVideoMode));
      // Columns go in AH and the mode in AL: 40 columns in mode 13h give 2813h.
      r.ax = uint16_t((Peek16(BiosData(0x4A)) << 8) | mode);
      r.set_bh(0);
      break;
    }
    case 0x10: {
      const FarPtr table(r.es, r.dx);
      switch (r.al()) {
        case 0x10:
          s.dac[r.bl()][0] = r.dh() & 0x3F;
          s.dac[r.bl()][1] = r.ch() & 0x3F;
          s.dac[r.bl()][2] = r.cl() & 0x3F;
          break;
        case 0x15:
          r.set_dh(s.dac[r.bl()][0]);
          r.set_ch(s.dac[r.bl()][1]);
          r.set_cl(s.dac[r.bl()][2]);
          break;
        case 0x12:
          // The cast wraps the DAC index at 256: BX = 250 with CX = 10 fills entries 250..255,
          // then 0..3. CX = 0 does nothing.
          for (uint32_t i = 0; i < r.cx; ++i)
            for (int k = 0; k < 3; ++k)
              s.dac[uint8_t(r.bx + i)][k] = Peek8(table + int32_t(i * 3 + k)) & 0x3F;
          break;
        case 0x17:
          for (uint32_t i = 0; i < r.cx; ++i)
            for (int k = 0; k < 3; ++k) Poke8(table + int32_t(i * 3 + k), s.dac[uint8_t(r.bx + i)][k]);
          break;
        default:
          break;
      }
      break;
    }
    case 0x11:
      if (r.al() == 0x30) FontInformation(r);
      break;
    case 0x1A:
      if (r.al() == 0x00) {
        // AL repeating the function number tells the caller that the function is supported.
        r.set_al(0x1A);
        r.bx = 0x0008;  // colour VGA, no second display
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Fills all 256 entries in order: 16 EGA colours, 16 greys, nine rings of 24 hues (32..247) and
// eight blacks.
void DefaultPalette(uint8_t out[256][3]) {
  static const uint8_t kEga[16][3] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
      {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  static const uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                     0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  // A row holds the five levels of one ring, lowest to highest. Each group of three rows has the
  // same peak, with a rising minimum that makes the hues paler.
  static const uint8_t kRings[9][5] = {
      {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
      {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
      {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  // One ring as level numbers 0 (L) .. 4 (H) of red, green, blue: blue, magenta, red, yellow,
  // green, cyan and back, one component moving at a time.
  static const uint8_t kWalk[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                       {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                       {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                       {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) out[i][k] = kEga[i][k];
  for (int i = 0; i < 16; ++i) out[16 + i][0] = out[16 + i][1] = out[16 + i][2] = kGreys[i];
  // Ring 0, step 1 has the levels 1, 0, 4, so entry 33 becomes 00h-based red 10h, green 00h, blue
  // 3Fh.
  for (int ring = 0; ring < 9; ++ring)
    for (int step = 0; step < 24; ++step)
      for (int k = 0; k < 3; ++k) out[32 + ring * 24 + step][k] = kRings[ring][kWalk[step][k]];
  for (int i = 248; i < 256; ++i) out[i][0] = out[i][1] = out[i][2] = 0;
}

void SetMode(uint8_t mode) {
  // Bit 7 is a flag, not part of the mode number: 93h selects mode 13h and leaves the planes as
  // they are, while registers and palette are still reloaded.
  const bool keepMemory = (mode & 0x80) != 0;
  switch (mode & 0x7F) {
    case 0x13:
      LoadRegisters(kMode13);
      DefaultPalette(gCard.dac);
      if (!keepMemory) std::memset(gCard.planes, 0, sizeof gCard.planes);
      SetVideoModeByte(0x13, 40, 8);
      ++graphicsSets;
      break;
    case 0x03:
      LoadRegisters(kMode03);
      LoadEgaPalette();
      if (!keepMemory) {
        // Spaces in light grey on black; this card has no character generator ROM, so the
        // font plane stays empty.
        std::memset(gCard.planes[0], 0x20, vga::kPlaneSize);
        std::memset(gCard.planes[1], 0x07, vga::kPlaneSize);
        std::memset(gCard.planes[2], 0x00, vga::kPlaneSize);
        std::memset(gCard.planes[3], 0x00, vga::kPlaneSize);
      }
      SetVideoModeByte(0x03, 80, 16);
      break;
    default:
      break;  // other modes are not fitted: the card stays as it is
  }
}

void Install() {
  // Starting from zero here means that the text mode set at power-on leaves the count at zero.
  graphicsSets = 0;
  std::memcpy(MemAt(kFont8x8Rom), kFont8x8, sizeof kFont8x8);
  // The second area receives only the first 128 characters.
  std::memcpy(MemAt(kFont8x8SystemRom), kFont8x8, 128 * 8);
  SetVector(0x10, EntryPoint(VideoBios));
}

uint32_t GraphicsModeSets() { return graphicsSets; }

}  // namespace modexkit::platform::video_bios
