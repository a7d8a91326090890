// The video BIOS at int 10h as a program sees it: where function 1130h says the 8x8 font is (and
// what lies there) in every state a program may ask in, the mode sets with the standard register
// values and palettes, the current mode, the DAC services and the display combination.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"
#include "platform/vga/font8x8.h"
#include "platform/vga/vga.h"
#include "platform/vga/video_bios.h"

namespace vga = platform::vga;
namespace bios = platform::video_bios;
using platform::FarPtr;

namespace {

platform::Regs Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = es;
  platform::Intr(0x10, r);
  return r;
}

// Function 1130h with BH = `bh`, every register filled with something it must replace or keep.
platform::Regs FontInfo(uint8_t bh) {
  platform::Regs r;
  r.ax = 0x1130;
  r.bx = uint16_t(bh << 8 | 0x77);
  r.cx = 0xABCD;
  r.dx = 0xEE99;
  r.es = 0x1234;
  r.bp = 0x5678;
  r.si = 0x4321;
  r.di = 0x8765;
  platform::Intr(0x10, r);
  return r;
}

std::vector<uint8_t> Bytes(FarPtr at, size_t count) {
  return {platform::MemAt(at), platform::MemAt(at) + count};
}

const std::vector<uint8_t> kLowHalf(bios::kFont8x8, bios::kFont8x8 + 1024);
const std::vector<uint8_t> kHighHalf(bios::kFont8x8 + 1024, bios::kFont8x8 + 2048);

// The states a program asks in: just powered on (text mode 3), after mode 13h, after 93h (mode
// 13h keeping video memory), back in text mode, and after a mode the card lacks.
struct State {
  const char* name;
  std::function<void()> reach;
  uint16_t charHeight;
};

TEST(VideoBios, FontPointersInEveryModeAPageOfTheRomBehindThem) {
  const State states[] = {
      {"power-on text mode", [] {}, 16},
      {"mode 13h", [] { Int10(0x0013); }, 8},
      {"mode 13h keeping memory", [] { Int10(0x0093); }, 8},
      {"mode 13h, then text mode", [] { Int10(0x0013), Int10(0x0003); }, 16},
      {"mode 13h, then a mode not fitted", [] { Int10(0x0013), Int10(0x0012); }, 8},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    platform::PowerOn();
    s.reach();
    for (const uint8_t bh : {0x03, 0x04}) {
      SCOPED_TRACE(::testing::Message() << "BH " << int(bh));
      const platform::Regs r = FontInfo(bh);
      const FarPtr want = bh == 0x03 ? FarPtr(0xC000, 0x0800) : FarPtr(0xC000, 0x0C00);
      EXPECT_EQ(FarPtr(r.es, r.bp), want);
      EXPECT_EQ(r.cx, s.charHeight) << "the height of the characters on the screen";
      EXPECT_EQ(r.dl(), 24) << "25 rows";
      EXPECT_EQ(r.dh(), 0xEE);
      EXPECT_EQ(r.ax, 0x1130);
      EXPECT_EQ(r.bx, uint16_t(bh << 8 | 0x77));
      EXPECT_EQ(r.si, 0x4321);
      EXPECT_EQ(r.di, 0x8765);
      EXPECT_EQ(Bytes(want, 1024), bh == 0x03 ? kLowHalf : kHighHalf);
    }
    // One table: glyph c is 8c bytes from the start, the second half follows the first.
    EXPECT_EQ(Bytes(FarPtr(0xC000, 0x0800), 2048),
              std::vector<uint8_t>(bios::kFont8x8, bios::kFont8x8 + 2048));
    EXPECT_EQ(Bytes(FarPtr(0xF000, 0xFA6E), 1024), kLowHalf) << "IBM's place of the first half";
    EXPECT_EQ(platform::Peek8(FarPtr(0xF000, 0xFA6E + 1024)), 0)
        << "the system ROM holds the first half only";
  }
}

// BH 00h and 01h answer with the vectors 1Fh and 43h as they are; the fonts the card lacks
// (8x14, 9x14, 8x16, 9x16) and other values leave every register as it was.
TEST(VideoBios, FontPointersByVectorAndForFontsNotFitted) {
  platform::PowerOn();
  platform::SetVector(0x1F, FarPtr(0x2345, 0x0067));
  platform::SetVector(0x43, FarPtr(0x3456, 0x0089));
  platform::Regs r = FontInfo(0x00);
  EXPECT_EQ(FarPtr(r.es, r.bp), FarPtr(0x2345, 0x0067));
  EXPECT_EQ(r.cx, 16);
  r = FontInfo(0x01);
  EXPECT_EQ(FarPtr(r.es, r.bp), FarPtr(0x3456, 0x0089));
  EXPECT_EQ(r.dl(), 24);
  for (const uint8_t bh : {0x02, 0x05, 0x06, 0x07, 0x08, 0xFF}) {
    SCOPED_TRACE(::testing::Message() << "BH " << int(bh));
    r = FontInfo(bh);
    EXPECT_EQ(r.es, 0x1234);
    EXPECT_EQ(r.bp, 0x5678);
    EXPECT_EQ(r.cx, 0xABCD);
    EXPECT_EQ(r.dx, 0xEE99);
  }
  // Another subfunction of 11h is not font information.
  platform::Regs other;
  other.ax = 0x1131;
  other.bx = 0x0300;
  other.es = 0x1234;
  other.bp = 0x5678;
  platform::Intr(0x10, other);
  EXPECT_EQ(FarPtr(other.es, other.bp), FarPtr(0x1234, 0x5678));
}

// The glyphs a code page 437 font has whatever its design: the empty ones and the full block.
TEST(VideoBios, TheRomFontHasTheFixedGlyphsOfCodePage437) {
  platform::PowerOn();
  const FarPtr font(0xC000, 0x0800);
  for (const int c : {0x00, 0x20, 0xFF})
    EXPECT_EQ(Bytes(font + 8 * c, 8), std::vector<uint8_t>(8, 0x00)) << "glyph " << c;
  EXPECT_EQ(Bytes(font + 8 * 0xDB, 8), std::vector<uint8_t>(8, 0xFF)) << "the full block";
  EXPECT_EQ(Bytes(font + 8 * 0xDC, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "lower half";
  EXPECT_EQ(Bytes(font + 8 * 0xDF, 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}))
      << "upper half";
  EXPECT_EQ(Bytes(font + 8 * 0xDD, 8), std::vector<uint8_t>(8, 0xF0)) << "left half";
  EXPECT_EQ(Bytes(font + 8 * 0xDE, 8), std::vector<uint8_t>(8, 0x0F)) << "right half";
}

struct ModeFacts {
  uint8_t mode;
  uint8_t misc;
  std::vector<uint8_t> seq, crtc, gc, attr;
  uint8_t biosMode;
  uint16_t columns, charHeight;
};

// The standard register values of the two modes (mode 13h's from the PC facts, text mode 3's
// from the VGA BIOS tables), the mode byte, columns and character height in the data area.
TEST(VideoBios, ModeSetsLoadTheStandardRegistersAndTheDataArea) {
  const ModeFacts modes[] = {
      {0x13,
       0x63,
       {0x03, 0x01, 0x0F, 0x00, 0x0E},
       {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
        0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
       0x13,
       40,
       8},
      {0x03,
       0x67,
       {0x03, 0x00, 0x03, 0x00, 0x02},
       {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
       {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
        0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
       0x03,
       80,
       16},
  };
  for (const ModeFacts& m : modes) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(m.mode));
    platform::PowerOn();
    // Dirty registers, so that the mode set must load each of them.
    vga::VgaState& card = vga::State();
    std::memset(card.seq, 0xA5, sizeof card.seq);
    std::memset(card.crtc, 0xA5, sizeof card.crtc);
    std::memset(card.gc, 0xA5, sizeof card.gc);
    std::memset(card.attr, 0xA5, sizeof card.attr);
    card.dacMask = 0x12;
    card.attrDataNext = true;
    Int10(m.mode == 0x13 ? 0x0003 : 0x0013);
    Int10(m.mode);
    EXPECT_EQ(card.misc, m.misc);
    EXPECT_EQ(std::vector<uint8_t>(card.seq, card.seq + 5), m.seq);
    EXPECT_EQ(std::vector<uint8_t>(card.crtc, card.crtc + 25), m.crtc);
    EXPECT_EQ(std::vector<uint8_t>(card.gc, card.gc + 9), m.gc);
    EXPECT_EQ(std::vector<uint8_t>(card.attr, card.attr + 21), m.attr);
    EXPECT_EQ(card.dacMask, 0xFF);
    EXPECT_FALSE(card.attrDataNext) << "the attribute port expects an index";
    EXPECT_EQ(card.attrIndex & 0x20, 0x20) << "the screen is not blanked";
    EXPECT_EQ(vga::CrtcBase(), 0x3D4);
    EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), m.biosMode);
    EXPECT_EQ(platform::Peek16(platform::BiosData(0x4A)), m.columns);
    EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kRowsLess1)), 24);
    EXPECT_EQ(platform::Peek16(platform::BiosData(platform::bda::kCharHeight)), m.charHeight);
    // Function 0Fh: AL the mode, AH the columns, BH the page.
    const platform::Regs r = Int10(0x0F00, 0x0700);
    EXPECT_EQ(r.al(), m.biosMode);
    EXPECT_EQ(r.ah(), m.columns);
    EXPECT_EQ(r.bh(), 0);
  }
}

// Video memory after each mode set, with and without bit 7; graphics mode sets are counted.
TEST(VideoBios, ModeSetsClearVideoMemoryUnlessBitSevenKeepsIt) {
  platform::PowerOn();
  EXPECT_EQ(bios::GraphicsModeSets(), 0u);
  vga::VgaState& card = vga::State();
  EXPECT_EQ(card.planes[0][0x1234], 0x20) << "text mode: spaces";
  EXPECT_EQ(card.planes[1][0xFFFF], 0x07) << "light grey on black";
  EXPECT_EQ(card.planes[2][0x0000], 0x00);
  EXPECT_EQ(card.planes[3][0x8000], 0x00);
  struct Step {
    uint16_t ax;
    uint8_t want[4];  // planes 0..3 at offset 0x4321 afterwards, having held 0x5A each
    uint32_t graphicsSets;
  } steps[] = {
      {0x0013, {0x00, 0x00, 0x00, 0x00}, 1}, {0x0093, {0x5A, 0x5A, 0x5A, 0x5A}, 2},
      {0x0003, {0x20, 0x07, 0x00, 0x00}, 2}, {0x0083, {0x5A, 0x5A, 0x5A, 0x5A}, 2},
      {0x0012, {0x5A, 0x5A, 0x5A, 0x5A}, 2}, {0x0013, {0x00, 0x00, 0x00, 0x00}, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "AX " << std::hex << s.ax);
    for (auto& plane : card.planes) plane[0x4321] = 0x5A;
    Int10(s.ax);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(card.planes[p][0x4321], s.want[p]) << "plane " << p;
    EXPECT_EQ(bios::GraphicsModeSets(), s.graphicsSets);
  }
  // A mode the card lacks leaves the registers and the data area as they were.
  Int10(0x0013);
  card.crtc[0x13] = 0x50;
  Int10(0x0012);
  EXPECT_EQ(card.crtc[0x13], 0x50);
  EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), 0x13);
}

// The palettes the mode sets load: mode 13h's default 256 colours (the PC facts' list), text
// mode's 64 EGA colours.
TEST(VideoBios, ModeSetsLoadTheirPalettes) {
  platform::PowerOn();
  Int10(0x0013);
  const uint8_t(&dac)[256][3] = vga::State().dac;
  const struct {
    int index;
    uint8_t r, g, b;
  } mode13[] = {
      {0, 0x00, 0x00, 0x00},
      {1, 0x00, 0x00, 0x2A},
      {6, 0x2A, 0x15, 0x00},
      {7, 0x2A, 0x2A, 0x2A},
      {8, 0x15, 0x15, 0x15},
      {14, 0x3F, 0x3F, 0x15},
      {15, 0x3F, 0x3F, 0x3F},
      {16, 0x00, 0x00, 0x00},
      {17, 0x05, 0x05, 0x05},
      {23, 0x18, 0x18, 0x18},
      {31, 0x3F, 0x3F, 0x3F},
      // Ring 0 (00 10 1F 2F 3F): blue, then red climbing, ...
      {32, 0x00, 0x00, 0x3F},
      {33, 0x10, 0x00, 0x3F},
      {36, 0x3F, 0x00, 0x3F},
      {40, 0x3F, 0x00, 0x00},
      {44, 0x3F, 0x3F, 0x00},
      {48, 0x00, 0x3F, 0x00},
      {52, 0x00, 0x3F, 0x3F},
      {55, 0x00, 0x10, 0x3F},
      // ... ring 1 (1F 27 2F 37 3F) and the last ring (0B 0C 0D 0F 10), each from its blue.
      {56, 0x1F, 0x1F, 0x3F},
      {57, 0x27, 0x1F, 0x3F},
      {224, 0x0B, 0x0B, 0x10},
      {235, 0x10, 0x0F, 0x0B},
      {247, 0x0B, 0x0C, 0x10},
      {248, 0x00, 0x00, 0x00},
      {255, 0x00, 0x00, 0x00},
  };
  for (const auto& c : mode13) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(dac[c.index][0], c.r);
    EXPECT_EQ(dac[c.index][1], c.g);
    EXPECT_EQ(dac[c.index][2], c.b);
  }
  uint8_t table[256][3];
  bios::DefaultPalette(table);
  EXPECT_EQ(std::memcmp(table, dac, sizeof table), 0);

  Int10(0x0003);
  // Bits 0..2 add 2Ah of blue, green, red; bits 3..5 add 15h of each.
  for (int i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dac[i][0], ((i >> 2) & 1) * 0x2A + ((i >> 5) & 1) * 0x15);
    EXPECT_EQ(dac[i][1], ((i >> 1) & 1) * 0x2A + ((i >> 4) & 1) * 0x15);
    EXPECT_EQ(dac[i][2], (i & 1) * 0x2A + ((i >> 3) & 1) * 0x15);
  }
  EXPECT_EQ(dac[0x14][0], 0x2A);  // brown: the attribute of colour 6
  EXPECT_EQ(dac[0x14][1], 0x15);
  EXPECT_EQ(dac[0x14][2], 0x00);
}

// Function 10h: one colour set (1010h) and read (1015h), blocks written (1012h) and read
// (1017h) from BX on for CX colours, components kept to 6 bits, the index wrapping at 256.
TEST(VideoBios, DacServicesSetAndReadColoursOneByOneAndInBlocks) {
  platform::PowerOn();
  Int10(0x0013);
  const uint8_t(&dac)[256][3] = vga::State().dac;
  Int10(0x1010, 0x0021, 0x4C3D, 0x7E00);  // colour 21h: red DH, green CH, blue CL
  EXPECT_EQ(dac[0x21][0], 0x3E);
  EXPECT_EQ(dac[0x21][1], 0x0C);
  EXPECT_EQ(dac[0x21][2], 0x3D);
  platform::Regs r = Int10(0x1015, 0x0021, 0xFFFF, 0xFFFF);
  EXPECT_EQ(r.dh(), 0x3E);
  EXPECT_EQ(r.ch(), 0x0C);
  EXPECT_EQ(r.cl(), 0x3D);
  EXPECT_EQ(r.dl(), 0xFF) << "DL stays";

  const FarPtr table(0x2000, 0x0010);
  const struct {
    const char* name;
    uint16_t first, count;
  } blocks[] = {{"all 256", 0, 256}, {"one", 0x80, 1}, {"none", 0x40, 0}, {"across 255", 0xFE, 4}};
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.name);
    Int10(0x0013);
    uint8_t before[256][3];
    std::memcpy(before, dac, sizeof before);
    for (int i = 0; i < 3 * 256; ++i) platform::Poke8(table + i, uint8_t(i * 7 + 0xC1));
    Int10(0x1012, b.first, b.count, table.ofs, table.seg);
    for (int c = 0; c < 256; ++c) {
      const int n = (c - b.first + 256) % 256;  // where colour c stands in the block
      for (int k = 0; k < 3; ++k) {
        const uint8_t want = n < b.count ? uint8_t(uint8_t((n * 3 + k) * 7 + 0xC1) & 0x3F) : before[c][k];
        ASSERT_EQ(dac[c][k], want) << "colour " << c << " component " << k;
      }
    }
    // Read back: 1017h writes CX entries from BX on, and nothing beyond them.
    for (int i = 0; i < 3 * 257; ++i) platform::Poke8(table + i, 0xEE);
    Int10(0x1017, b.first, b.count, table.ofs, table.seg);
    for (int n = 0; n < b.count; ++n)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(platform::Peek8(table + (n * 3 + k)), dac[uint8_t(b.first + n)][k]) << "entry " << n;
    EXPECT_EQ(platform::Peek8(table + 3 * b.count), 0xEE);
  }
}

// Function 1A00h: a colour VGA alone; other functions and subfunctions change nothing.
TEST(VideoBios, DisplayCombinationAndUnknownFunctions) {
  platform::PowerOn();
  platform::Regs r = Int10(0x1A00, 0xFFFF);
  EXPECT_EQ(r.al(), 0x1A);
  EXPECT_EQ(r.bx, 0x0008);
  r = Int10(0x1A01, 0xFFFF);
  EXPECT_EQ(r.ax, 0x1A01);
  EXPECT_EQ(r.bx, 0xFFFF);
  Int10(0x0013);
  const vga::VgaState before = vga::State();
  for (const uint16_t ax : {0x0100, 0x0E41, 0x1000, 0x10FF, 0x4F02, 0xFF00}) {
    SCOPED_TRACE(ax);
    r = Int10(ax, 0x0101, 0x0202, 0x0303, 0x0404);
    EXPECT_EQ(r.ax, ax);
    EXPECT_EQ(r.bx, 0x0101);
    EXPECT_EQ(r.cx, 0x0202);
    EXPECT_EQ(std::memcmp(&before, &vga::State(), sizeof before), 0);
  }
}

}  // namespace
