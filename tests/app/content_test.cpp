// The generated content, checked in emulated memory right after the generators ran.
#include <gtest/gtest.h>

#include <cstring>

#include "app/content.h"
#include "app/q7.h"
#include "block_designs.h"
#include "demo_start.h"
#include "modexkit/platform/real6.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace {

using platform::FarPtr;

class Content : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOnDemo();
    q7::DescrambleFont();
    zfmem1::InitArena(0);
    q7::AllocLevelMemory();
    q7::MakeSprites();
  }
  void TearDown() override { zfmem1::ReleaseArena(); }
  static uint8_t* Blocks() { return platform::MemAt(FarPtr(torvel09::BlockMemory, 0)); }
  static uint8_t Pixel(int b, int x, int y) { return Blocks()[b * 256 + y * 16 + x]; }
  static uint8_t* Maps() { return platform::MemAt(FarPtr(torvel09::MapMemory, 0)); }
  static uint8_t* Sheet() { return platform::MemAt(FarPtr(torvel09::ImageBanks[0], 0)); }
};

TEST_F(Content, FontIsCodePage437AndGlyph255IsTheCircledC) {
  struct Glyph {
    uint8_t ch;
    uint8_t rows[8];
  } glyphs[] = {
      {'A', {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}},
      {24, {0x18, 0x3C, 0x7E, 0x18, 0x18, 0x18, 0x18, 0x00}},   // up arrow
      {26, {0x00, 0x18, 0x0C, 0xFE, 0x0C, 0x18, 0x00, 0x00}},   // right arrow
      {179, {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}},  // vertical line
      {196, {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},  // horizontal line
      {191, {0x00, 0x00, 0x00, 0x00, 0xF8, 0x18, 0x18, 0x18}},  // corner down-left
      {249, {0x00, 0x00, 0x00, 0x30, 0x30, 0x00, 0x00, 0x00}},  // bullet
      {255, {0x3C, 0x42, 0x99, 0xA1, 0xA1, 0x99, 0x42, 0x3C}},
      {' ', {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Glyph& g : glyphs) EXPECT_EQ(std::memcmp(q7::FontData() + g.ch * 8, g.rows, 8), 0) << int(g.ch);
  // Every other visible character has ink.
  for (int ch = 1; ch < 255; ++ch) {
    if (ch == ' ') continue;
    int ink = 0;
    for (int r = 0; r < 8; ++r) ink |= q7::FontData()[ch * 8 + r];
    EXPECT_NE(ink, 0) << ch;
  }
}

TEST_F(Content, FontIsHeldScrambled) {
  q7::ResetFont();
  EXPECT_NE(std::memcmp(q7::FontData() + 'A' * 8, "\x38\x6C\xC6\xFE\xC6\xC6\xC6\x00", 8), 0);
  q7::DescrambleFont();
  EXPECT_EQ(std::memcmp(q7::FontData() + 'A' * 8, "\x38\x6C\xC6\xFE\xC6\xC6\xC6\x00", 8), 0);
}

TEST(NearestColour, SmallestSumOfDifferencesFirstIndexWins) {
  uint8_t pal[768];
  std::memset(pal, 255, sizeof pal);
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    pal[i * 3] = r;
    pal[i * 3 + 1] = g;
    pal[i * 3 + 2] = b;
  };
  set(3, 10, 200, 230);
  set(7, 10, 200, 230);  // same colour later: the first occurrence wins
  set(9, 12, 200, 230);  // distance 2 from (10,200,230)
  set(11, 100, 0, 0);
  set(12, 0, 100, 0);  // equally far from (50, 50, 0) as 11: the lower index wins
  struct Case {
    uint8_t r, g, b, want;
  } cases[] = {
      {10, 200, 230, 3}, {12, 200, 230, 9}, {11, 200, 230, 3}, {50, 50, 0, 11}, {255, 255, 255, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(q7::NearestColour(pal, c.r, c.g, c.b), c.want) << int(c.r);
}

TEST_F(Content, ShadeTablesDarkenTintAndHalveThroughTheNearestColour) {
  uint8_t* pal = q7::Palette();
  std::memset(pal, 255, 768);
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    pal[i * 3] = r;
    pal[i * 3 + 1] = g;
    pal[i * 3 + 2] = b;
  };
  set(100, 200, 100, 0);
  set(101, 150, 75, 0);   // three quarters
  set(102, 100, 50, 0);   // half
  set(103, 227, 50, 0);   // red glass
  set(104, 100, 177, 0);  // green glass
  set(0, 0, 0, 0);
  set(251, 127, 0, 0);
  q7::MakeColourTables();
  q7::MakeShadeTables();
  const uint8_t* shades = platform::MemAt(FarPtr(torvel09::ShadeTables, 0));
  EXPECT_EQ(shades[0 * 256 + 100], 101);
  EXPECT_EQ(shades[1 * 256 + 100], 103);
  EXPECT_EQ(shades[2 * 256 + 100], 104);
  EXPECT_EQ(shades[4 * 256 + 100], 102);
  EXPECT_EQ(shades[1 * 256 + 0], 251);  // black under red glass
  EXPECT_EQ(torvel09::ShadeThreshold, 250);
  EXPECT_EQ(zfmem1::BlockSize(torvel09::ShadeTables.Addr()), 1280);
}

TEST_F(Content, ColourTablesRemapMirrorsAndNibblePaletteIsTheTopSixteen) {
  q7::MakeColourTables();
  const uint8_t* remap = platform::MemAt(FarPtr(torvel09::RemapTables, 0));
  const uint8_t* nibble = platform::MemAt(FarPtr(torvel09::NibblePalettes, 0));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(remap[i], 255 - i);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(nibble[i], 240 + i);
}

TEST_F(Content, BlockDesignsFollowTheirRules) {
  q7::MakeBlockDesign(1);          // B
  EXPECT_EQ(Pixel(1, 2, 0), 2);    // upper edge b + 1
  EXPECT_EQ(Pixel(1, 0, 2), 2);    // left edge
  EXPECT_EQ(Pixel(1, 2, 2), 1);    // face
  EXPECT_EQ(Pixel(1, 15, 5), 0);   // right edge b - 1
  EXPECT_EQ(Pixel(1, 5, 15), 0);   // lower edge
  EXPECT_EQ(Pixel(1, 5, 5), 254);  // centre: half brightness
  EXPECT_EQ(Pixel(1, 0, 0), 255);  // rounded corner, transparent below 128
  EXPECT_EQ(Pixel(128, 0, 0), 127);
  EXPECT_EQ(Pixel(0, 7, 7), 255);
  EXPECT_EQ(Pixel(255, 7, 7), 255);  // never written by a design

  q7::MakeBlockDesign(2);  // C: block 0x3A shows 3 and A
  const int b = 0x3A;
  EXPECT_EQ(Pixel(b, 2, 6), b ^ 15);  // top bar of the 3 (row 1 = 78h: columns 2..5)
  EXPECT_EQ(Pixel(b, 5, 6), b ^ 15);
  EXPECT_EQ(Pixel(b, 1, 6), b);        // face beside it
  EXPECT_EQ(Pixel(b, 3, 7), b - 1);    // the bar's shadow, one down and right
  EXPECT_EQ(Pixel(b, 12, 6), b ^ 15);  // apex of the A (row 1 = 10h)
  EXPECT_EQ(Pixel(b, 1, 1), b ^ 15);   // corner mark
  EXPECT_EQ(Pixel(b, 0, 5), 255);      // left column has no face
  EXPECT_EQ(Pixel(245, 5, 2), 255);    // no face from 240 on
  EXPECT_EQ(Pixel(245, 1, 1), 245 ^ 15);
  EXPECT_EQ(Pixel(0, 5, 5), 255);

  q7::MakeBlockDesign(0);        // A
  EXPECT_EQ(Pixel(9, 3, 3), 9);  // the diagonal cross
  EXPECT_EQ(Pixel(9, 3, 4), 9);  // x xor y = 7
  EXPECT_EQ(Pixel(9, 3, 5), 255);
  EXPECT_EQ(Pixel(9, 10, 10), 8);  // inner square b - 1
  EXPECT_EQ(Pixel(9, 15, 8), 9);
  EXPECT_EQ(Pixel(0, 1, 9), 251);
  EXPECT_EQ(Pixel(0, 5, 9), 252);
  EXPECT_EQ(Pixel(0, 1, 13), 253);
  EXPECT_EQ(Pixel(0, 5, 13), 254);
  EXPECT_EQ(Pixel(0, 3, 3), 255);  // x = y but block 0 has no cross

  q7::MakeBlockDesign(3);  // D
  EXPECT_EQ(Pixel(77, 6, 9), 77);
  EXPECT_EQ(Pixel(0, 6, 9), 255);
}

// Whole block images, drawn out by hand from the design rules and tables.
TEST_F(Content, BlockDesignsDrawnOut) {
  const char* const templateB[16] = {
      "..222222222222..", ".21111111111110.", "2111111111111110", "2111111111111110",
      "2111SSSSSS111110", "2111SSSSSS111110", "2111SSSSSS111110", "2111SSSSSS111110",
      "2111SSSSSS111110", "2111SSSSSS111110", "2111111111111110", "2111111111111110",
      "2111111111111110", "2111111111111110", ".21111111111110.", "..000000000000.."};
  // Block 3Ah of design C: face F, the digits 3 and A and the corner marks D (3Ah xor 0Fh),
  // the digits' shadow s (39h).
  const char* const hex3A[16] = {
      "................", ".DDDFFFFFFFFFDDD", ".DFFFFFFFFFFFFFD", ".DFFFFFFFFFFFFFD",
      ".FFFFFFFFFFFFFFF", ".FFFFFFFFFFFFFFF", ".FDDDDFFFFFFDFFF", ".FFsssDFFFFDFDFF",
      ".FFDDDFsFFFDsDsF", ".FFFssDFFFDDDDDF", ".FDDDDFsFFDsssDs", ".FFssssFFFFsFFFs",
      ".FFFFFFFFFFFFFFF", ".DFFFFFFFFFFFFFD", ".DFFFFFFFFFFFFFD", ".DDDFFFFFFFFFDDD"};
  // Block 0 of design A: the four shade squares in the bottom-left quarter.
  const char* const shades0[16] = {
      "................", "................", "................", "................",
      "................", "................", "................", "................",
      "aaaabbbb........", "aaaabbbb........", "aaaabbbb........", "aaaabbbb........",
      "ccccdddd........", "ccccdddd........", "ccccdddd........", "ccccdddd........"};
  const BlockPicture pictures[] = {
      kDesignA9,
      {0, 0, shades0, {'a', char(251), 'b', char(252), 'c', char(253), 'd', char(254), '.', char(255)}},
      {1, 1, templateB, {'2', 2, '1', 1, '0', 0, 'S', char(254), '.', char(255)}},
      // From 128 on the rounded corners are 127 instead of transparent.
      {1, 128, templateB, {'2', char(129), '1', char(128), '0', char(127), 'S', char(254), '.', char(127)}},
      {2, 0x3A, hex3A, {'F', 0x3A, 'D', 0x35, 's', 0x39, '.', char(255)}},
  };
  for (const BlockPicture& p : pictures) {
    q7::MakeBlockDesign(uint8_t(p.design));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(Pixel(p.block, x, y), PictureByte(p, x, y))
            << "design " << char('A' + p.design) << " block " << p.block << " at " << x << "," << y;
  }
}

TEST_F(Content, DoubledLayoutRepeatsRowsAndTakesEveryEvenColumn) {
  for (int i = 0; i < 256; ++i) Blocks()[5 * 256 + i] = uint8_t(i);  // byte = y * 16 + x
  q7::MakeDoubledLayout();
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 8; ++c)
      ASSERT_EQ(Blocks()[5 * 256 + r * 8 + c], (r / 2) * 16 + 2 * c) << r << "," << c;
}

TEST_F(Content, PlanesSpellTheirTextsTwiceWithParallaxFactors) {
  q7::MakePlanes();
  const uint16_t widths[4] = {288, 80, 304, 128};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(torvel09::MapOffset[k], k * 8192);
    EXPECT_EQ(torvel09::MapWidth[k], widths[k]);
    EXPECT_EQ(torvel09::MapHeight[k], 8);
    for (uint32_t s = 0; s < 65536; s += 7)
      ASSERT_EQ(platform::TruncMul(torvel09::ScrollFactor[k], s), int64_t(s / (k + 1))) << k << " " << s;
  }
  // Plane 1 ("2004 "): block 8 in columns 0..39, block 9 in 40..79, background 0.
  int set8 = 0, set9 = 0;
  for (int x = 0; x < 80; ++x) {
    for (int y = 0; y < 8; ++y) {
      const uint8_t v = Maps()[8192 + x * 8 + y];
      ASSERT_TRUE(v == 0 || v == (x < 40 ? 8 : 9)) << x << "," << y << "=" << int(v);
      (x < 40 ? set8 : set9) += v != 0;
    }
  }
  EXPECT_GT(set8, 0);
  EXPECT_EQ(set8, set9);
  // Plane 3 has background 128 and starts with the letter P in block 150.
  EXPECT_EQ(Maps()[3 * 8192 + 7 * 8 + 0], 128);  // column 7 of "P" is empty
  EXPECT_EQ(Maps()[3 * 8192 + 0 * 8 + 0], 150);  // the P's stem (FCh top row)
}

TEST_F(Content, SpriteSheetHoldsTheBannerImagesAndThePointer) {
  const FarPtr table = torvel09::ShapeTable.Get();
  struct Rec {
    uint16_t image;
    uint8_t w, h, hx, hy;
  } want[6] = {{0, 64, 24, 32, 12},   {384, 64, 24, 32, 12}, {388, 64, 24, 32, 12},
               {392, 64, 24, 32, 12}, {396, 64, 24, 32, 12}, {4, 16, 16, 0, 0}};
  for (int n = 0; n < 6; ++n) {
    const FarPtr r = table + n * 7;
    EXPECT_EQ(platform::Peek16(r), want[n].image) << n;
    EXPECT_EQ(platform::Peek8(r + 2), want[n].w) << n;
    EXPECT_EQ(platform::Peek8(r + 3), want[n].h) << n;
    EXPECT_EQ(platform::Peek8(r + 4), want[n].hx) << n;
    EXPECT_EQ(platform::Peek8(r + 5), want[n].hy) << n;
    EXPECT_EQ(platform::Peek8(r + 6), 0) << n;
  }
  // Shape 3: letters 11 on shade code 252, at sheet byte 6144 + 128; "Z" (first letter) row 0.
  const uint8_t* s3 = Sheet() + 6144 + 128;
  int letters = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t v = s3[y * 256 + x];
      ASSERT_TRUE(v == 11 || v == 252) << x << "," << y;
      letters += v == 11;
      ASSERT_EQ(Sheet()[y * 256 + x] == 14, v == 11);
    }
  }
  EXPECT_GT(letters, 100);
  // Pointer: black outline, white inside, shade-code shadow, transparent elsewhere.
  EXPECT_EQ(Sheet()[64 + 0 * 256 + 0], 0);
  EXPECT_EQ(Sheet()[64 + 1 * 256 + 1], 15);
  EXPECT_EQ(Sheet()[64 + 0 * 256 + 3], 250);
  EXPECT_EQ(Sheet()[64 + 0 * 256 + 15], 255);
  // The rest of the sheet is 15.
  EXPECT_EQ(Sheet()[100 + 5 * 256], 15);
  EXPECT_EQ(Sheet()[23 * 256 + 255], 15);
}

TEST(StartUpMemory, TooLittleHeapStopsWithAMessageBeforeTheModeChanges) {
  platform::ResetRuntime();
  platform::PowerOn();
  platform::SetHeapEnd(uint16_t(platform::kHeapOrgSeg + 0x1800));  // 96 KB of heap
  testing::internal::CaptureStdout();
  const int code = platform::RunProgram(q7::Program);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("not enough memory"), std::string::npos) << out;
  EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), 0x03);
  EXPECT_TRUE(zfmem1::ArenaBase.IsNil());
  platform::ResetHeap();
}

}  // namespace
