// The pixel rule of the sprite routines: colour codes, tables, palettes, raw drawing and the
// dithered interpolation, read back from the planes.
#include <gtest/gtest.h>

#include "sprite_fixture.h"

namespace sprite_test {
namespace {

constexpr uint8_t kUnder = 7;  // the screen colour under the sprite

// The interpolation's threshold matrices, row by row; V is the transpose of U.
constexpr uint8_t kDitherU[16] = {0xF0, 0x30, 0xC0, 0x00, 0x70, 0xB0, 0x40, 0x80,
                                  0xD0, 0x10, 0xE0, 0x20, 0x50, 0x90, 0x60, 0xA0};
constexpr uint8_t kDitherV[16] = {0xF0, 0x70, 0xD0, 0x50, 0x30, 0xB0, 0x10, 0x90,
                                  0xC0, 0x40, 0xE0, 0x60, 0x00, 0x80, 0x20, 0xA0};

// Two texels side by side, drawn at natural size with the hot spot (0, 0) at (40, 30): the
// screen pixels (40, 30) and (41, 30) show texel 0 and texel 1 after the pixel rule.
struct PixelCase {
  const char* what;
  uint8_t byte0, byte1;  // the image bytes (for 4-bit images one byte holds two pixels)
  uint8_t shapeFlags, callFlags, options, threshold;
  uint16_t tableIndex;
  int width;
  int expectNew0, expectNew1;  // -1: the pixel is left as it was
  int expectOld0, expectOld1;
};

int ShadeOf(int table, int under) { return (table * 37 + under * 3) & 0xFF; }

TEST(SpritePixels, ColourCodesTablesAndPalettes) {
  const int u = kUnder;
  const PixelCase cases[] = {
      {"opaque and transparent, no shade codes", 254, 255, 0, 0, 0, 255, 0, 2, 254, -1, 254, -1},
      {"first and fifth shade table", 250, 254, 0, 0, 0, 250, 0, 2, ShadeOf(0, u), ShadeOf(4, u),
       ShadeOf(0, u), ShadeOf(4, u)},
      {"colour just below the threshold", 249, 255, 0, 0, 0, 250, 0, 2, 249, -1, 249, -1},
      {"NoShade writes shade codes as colours", 252, 255, kNoShade, 0, 0, 250, 0, 2, 252, -1, 252, -1},
      {"remap table 1", 3, 4, 0, kUseTable, 0, 255, 1, 2, 100 + 3, 100 + 4, 103, 104},
      {"remap into a shade code", 150, 151, 0, kUseTable, 0, 250, 0, 2, ShadeOf(1, u), 151 ^ 0x55,
       ShadeOf(1, u), 151 ^ 0x55},
      {"NoShade with a table keeps the shade rule", 150, 0, kNoShade, kUseTable, 0, 250, 0, 2, ShadeOf(1, u),
       0x55, ShadeOf(1, u), 0x55},
      {"4-bit without palette: low then high nibble, 15 transparent", 0xF9, 0, kNibblePixels, 0, 0, 255, 0, 2,
       9, -1, 9, -1},
      {"4-bit with palette 3", 0x29, 0, kNibblePixels, kUseTable, 0, 255, 3, 2, 160 + 48 + 9, 160 + 48 + 2,
       160 + 48 + 9, 160 + 48 + 2},
      {"4-bit with its own palette", 0x29, 0, kNibblePixels | kOwnPalette, 0, 0, 255, 0, 2, 200 + 9, 200 + 2,
       200 + 9, 200 + 2},
      {"4-bit, palette 3 over the own one", 0x29, 0, kNibblePixels | kOwnPalette, kUseTable, 0, 255, 3, 2,
       160 + 48 + 9, 160 + 48 + 2, 160 + 48 + 9, 160 + 48 + 2},
      {"raw: 255 and shade codes are written", 255, 252, 0, 0, kRawDraw, 250, 0, 2, 255, 252, 255, 252},
      {"raw ignores the remap table", 3, 4, 0, kUseTable, kRawDraw, 255, 1, 2, 3, 4, 3, 4},
      // The old routine draws a raw 4-bit image as bytes: pixel u is byte u.
      {"raw 4-bit", 0xF9, 0x42, kNibblePixels | kOwnPalette, 0, kRawDraw, 255, 0, 2, 9, 15, 0xF9, 0x42},
  };
  for (const PixelCase& k : cases) {
    for (bool old : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (old ? "old: " : "new: ") << k.what);
      ResetEngine();
      FillScreen(kUnder);
      ShadeThreshold = k.threshold;
      SpriteOptions = k.options;
      for (int t = 0; t < 5; ++t)
        for (int c = 0; c < 256; ++c) *Linear(kShadeSeg, 256 * t + c) = uint8_t(ShadeOf(t, c));
      for (int c = 0; c < 512; ++c) *Linear(kRemapSeg, c) = uint8_t(c < 256 ? c ^ 0x55 : 100 + c - 256);
      *Linear(kRemapSeg, 150) = 251;  // table 0: 150 becomes shade code 251
      for (int c = 0; c < 64; ++c) *Linear(kPaletteSeg, c) = uint8_t(160 + c);
      for (int c = 0; c < 16; ++c) *Linear(kSheetSeg, 0x200 - 256 + c) = uint8_t(200 + c);  // own palette
      *Linear(kSheetSeg, 0x200) = k.byte0;
      *Linear(kSheetSeg, 0x201) = k.byte1;
      PutShape(0, SpriteShape{0x20, uint8_t(k.width), 1, 0, 0, k.shapeFlags});
      const SpriteFn draw = old ? DrawSpriteOld : DrawSpriteNew;
      ASSERT_EQ(draw(40, 30, 0, 256, 0, k.callFlags, k.tableIndex), 1);
      const int e0 = old ? k.expectOld0 : k.expectNew0, e1 = old ? k.expectOld1 : k.expectNew1;
      EXPECT_EQ(ScreenPixel(40, 30), e0 < 0 ? kUnder : e0);
      EXPECT_EQ(ScreenPixel(41, 30), e1 < 0 ? kUnder : e1);
      EXPECT_EQ(ScreenPixel(39, 30), kUnder);
      EXPECT_EQ(ScreenPixel(42, 30), kUnder);
      EXPECT_EQ(ScreenPixel(40, 31), kUnder);
    }
  }
}

// Block sprites read 16-byte rows of BlockMemory and honour the remap table.
TEST(SpritePixels, BlockSpritesReadTheirBlock) {
  for (bool old : {false, true}) {
    ResetEngine();
    FillScreen(kUnder);
    for (int i = 0; i < 256; ++i) *Linear(kBlockSeg, 3 * 256 + i) = uint8_t(i == 0x25 ? 255 : i % 250);
    for (int c = 0; c < 512; ++c) *Linear(kRemapSeg, c) = uint8_t((c & 0xFF) ^ (c >= 256 ? 0x0F : 0xF0));
    const SpriteFn draw = old ? DrawSpriteOld : DrawSpriteNew;
    ASSERT_EQ(draw(100, 50, 3, 256, 0, kBlockSprite, 0), 1);
    EXPECT_EQ(ScreenPixel(92 + 4, 42 + 1), 0x14);
    EXPECT_EQ(ScreenPixel(92 + 5, 42 + 2), kUnder);  // texel 255
    ASSERT_EQ(draw(100, 50, 3, 256, 0, kBlockSprite | kUseTable, 1), 1);
    EXPECT_EQ(ScreenPixel(92 + 4, 42 + 1), 0x14 ^ 0x0F);
  }
}

// Natural size, angle 0, interpolation on. New routine: the picture moves half a pixel right
// and down while the texture origin moves half a texel back, so every pixel's U and V have the
// fraction 8000h and take the next texel exactly where the dither threshold is below 80h; the
// last column and row never move on. With DitherByPage the pattern index is taken
// exclusive-or the page's phase. Old routine: the half-pixel move takes the texture along, the
// fractions stay 0 and the image shows unchanged.
TEST(SpritePixels, InterpolationDithersBetweenNeighbours) {
  const int w = 9, h = 7;
  const int16_t x = 101, y = 42;
  struct Page {
    uint16_t page;
    uint8_t byPage, phase;
  };
  const Page pages[] = {{0, 1, 0x00}, {1, 1, 0x05}, {2, 1, 0x04}, {3, 1, 0x01}, {4, 1, 0x00}, {1, 0, 0x00}};
  for (bool old : {false, true}) {
    for (const Page& pg : pages) {
      SCOPED_TRACE(::testing::Message()
                   << (old ? "old" : "new") << " page " << pg.page << " by page " << int(pg.byPage));
      ResetEngine();
      UsePlanarScreen(128, 150, pg.page);
      Clip(0, 0, 127, 149);
      FillScreen(0);
      SpriteOptions = kInterpolate;
      DitherByPage = pg.byPage;
      PutShape(0, SpriteShape{0x20, w, h, 0, 0, 0});
      PutImage(0x20, w, h, [](int u, int v) { return 1 + u + 16 * v; });
      ASSERT_EQ((old ? DrawSpriteOld : DrawSpriteNew)(x, y, 0, 256, 0, 0, 0), 1);
      for (int row = y - 1; row <= y + h + 1; ++row)
        for (int col = x - 1; col <= x + w + 1; ++col) {
          const int j = row - y, k = col - x;  // the pixel lies half a texel into texel (k - 1, j - 1)
          int expect = 0;
          if (old) {
            if (j >= 0 && j < h && k >= 0 && k < w) expect = 1 + k + 16 * j;
          } else if (j >= 1 && j <= h && k >= 1 && k <= w) {
            const unsigned i = ((((4 * (y & 3) + (col & 3)) ^ pg.phase) + 4 * j) & 15);
            const int uu = k - 1 + (k - 1 < w - 1 && kDitherU[i] < 0x80);
            const int vv = j - 1 + (j - 1 < h - 1 && kDitherV[i] < 0x80);
            expect = 1 + uu + 16 * vv;
          }
          ASSERT_EQ(ScreenPixel(col, row), expect) << "column " << col << " row " << row;
        }
    }
  }
  // Eight of the sixteen pattern positions move to the right neighbour.
  int moved = 0;
  for (uint8_t t : kDitherU) moved += t < 0x80;
  EXPECT_EQ(moved, 8);
}

// Slightly below natural size the texel fractions sweep through every sixteenth at each of
// the sixteen pattern positions, so each threshold is compared with fractions just below and
// just above it: a pixel takes the next texel exactly where the threshold is below the upper
// byte of its fraction. New routine, angle 0: U = -8000h + dx * du/dx, V likewise with dy.
TEST(SpritePixels, InterpolationComparesEachThresholdOfTheMatrices) {
  const int w = 100, h = 100, size = 253;
  const int16_t x = 40, y = 20;
  ResetEngine();
  FillScreen(0);
  SpriteOptions = kInterpolate;
  PutShape(0, SpriteShape{0x20, w, h, 0, 0, 0});
  // Neighbouring texels differ in both directions, and no texel is transparent.
  auto texel = [](int u, int v) { return 1 + (u & 7) + 8 * (v & 7); };
  PutImage(0x20, w, h, texel);
  ASSERT_EQ(DrawSpriteNew(x, y, 0, size, 0, 0, 0), 1);
  const int32_t step = (256 * 65536) / size;  // du/dx and dv/dy
  int checked = 0;
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) {
      const int32_t U = -32768 + (col - x) * step, V = -32768 + (row - y) * step;
      const int u = U >> 16, v = V >> 16;
      if (u < 1 || u > w - 3 || v < 1 || v > h - 3) continue;  // clear of the outline
      const int i = 4 * (row & 3) + (col & 3);
      const int uu = u + (kDitherU[i] < ((U >> 8) & 0xFF));
      const int vv = v + (kDitherV[i] < ((V >> 8) & 0xFF));
      ASSERT_EQ(ScreenPixel(col, row), texel(uu, vv)) << "column " << col << " row " << row;
      ++checked;
    }
  EXPECT_GT(checked, 90 * 90);
}

// 4-bit images with interpolation (own palette, palette TableIndex, no palette) are drawn by
// both routines, dithered like 8-bit images, rather than skipped.
TEST(SpritePixels, InterpolatedFourBitImagesAreDrawn) {
  struct Case {
    uint8_t shapeFlags, callFlags;
    uint8_t colour;
  };
  const Case cases[] = {
      {kNibblePixels | kOwnPalette, 0, 200 + 9}, {kNibblePixels, kUseTable, 160 + 9}, {kNibblePixels, 0, 9}};
  for (bool old : {false, true}) {
    for (const Case& k : cases) {
      ResetEngine();
      FillScreen(kUnder);
      SpriteOptions = kInterpolate;
      for (int c = 0; c < 16; ++c) *Linear(kPaletteSeg, c) = uint8_t(160 + c);
      for (int c = 0; c < 16; ++c) *Linear(kSheetSeg, 0x200 - 256 + c) = uint8_t(200 + c);
      for (int v = 0; v < 8; ++v)
        for (int b = 0; b < 4; ++b) *Linear(kSheetSeg, 0x200 + 256 * v + b) = 0x99;
      PutShape(0, SpriteShape{0x20, 8, 8, 4, 4, k.shapeFlags});
      ASSERT_EQ((old ? DrawSpriteOld : DrawSpriteNew)(60, 60, 0, 512, 37, k.callFlags, 0), 1);
      int drawn = 0, other = 0;
      for (int yy = 30; yy < 90; ++yy)
        for (int xx = 30; xx < 90; ++xx) {
          const uint8_t p = ScreenPixel(xx, yy);
          drawn += p == k.colour;
          other += p != k.colour && p != kUnder;
        }
      EXPECT_GT(drawn, 150) << (old ? "old " : "new ") << int(k.shapeFlags) << " " << int(k.callFlags);
      EXPECT_EQ(other, 0);
    }
  }
}

}  // namespace
}  // namespace sprite_test
