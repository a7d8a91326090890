// Plane renderers on small hand-built levels: pass order, cell geometry, parallax, shading.
#include <gtest/gtest.h>

#include "modexkit/torvel09/level.h"
#include "modexkit/torvel09/plane.h"
#include "plane_fixture.h"

namespace {

using namespace plane_test;
using Log = std::vector<std::pair<uint16_t, uint8_t>>;

// Index then data, as a 16-bit write to an index port puts them.
void Expect16(Log& log, uint16_t port, uint16_t value) {
  log.emplace_back(port, uint8_t(value));
  log.emplace_back(uint16_t(port + 1), uint8_t(value >> 8));
}

class Planes : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOnLevel();
    // Blocks 0..3 all transparent, block 1 a solid 7 by default; maps of 4 x 8 cells of block 0.
    for (int b = 0; b < 256; ++b) FillBlock(uint8_t(b), 255);
    for (int k = 0; k < 4; ++k) {
      torvel09::MapWidth[k] = 4;
      torvel09::MapHeight[k] = 8;
      for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t r = 0; r < 8; ++r) PokeMap(k, c, r, 0);
    }
  }
};

TEST_F(Planes, PassesStartAtThePlaneOfTheLeftEdgeAndEndWithAllPlanesSelected) {
  // Block 1 pixel (u, v) = 16 * v + u + 1 on the old design: the column a byte came from shows.
  for (uint32_t i = 0; i < 256; ++i) PokeBlock(1, i, uint8_t(i % 249 + 1));
  for (uint32_t c = 0; c < 4; ++c) PokeMap(0, c, 0, 1);
  for (uint16_t x1 = 4; x1 < 8; ++x1) {
    for (uint16_t x2 : {x1, uint16_t(x1 + 9)}) {
      SCOPED_TRACE(testing::Message() << "x1 " << x1 << " x2 " << x2);
      LogPorts();
      torvel09::DrawPlaneOld(x1, 2, x2, 3, 0, 0, 1, 0);
      Log expected;
      for (int pass = 0; pass < 4; ++pass) {
        const int p = (x1 + pass) & 3;
        Expect16(expected, 0x3C4, uint16_t((0x100 << p) | 2));
        Expect16(expected, 0x3CE, uint16_t((p << 8) | 4));
      }
      Expect16(expected, 0x3C4, 0x0F02);
      Expect16(expected, 0x3CE, 0x0004);
      EXPECT_EQ(PortLog(), expected);

      RestoreVga();
      torvel09::DrawPlaneOld(x1, 2, x2, 3, 0, 0, 1, 0);
      EXPECT_EQ(platform::vga::Seq(2), 0x0F);
      EXPECT_EQ(platform::vga::Gc(4), 0x00);
      for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 24; ++x) {
          const bool inside = x >= x1 && x <= x2 && y >= 2 && y <= 3;
          const uint8_t want = inside ? uint8_t(16 * (y - 2) + (x - x1) + 1) : 0;
          ASSERT_EQ(ScreenPixel(x, y), want) << "pixel " << x << "," << y;
        }
      }
    }
  }
  // x1 = 5: plane 0's pass starts one byte to the right, at x = 8.
  RestoreVga();
  torvel09::DrawPlaneOld(5, 0, 8, 0, 0, 0, 1, 0);
  EXPECT_EQ(platform::vga::State().planes[1][1], 1);
  EXPECT_EQ(platform::vga::State().planes[0][2], 4);
  EXPECT_EQ(platform::vga::State().planes[0][1], 0);
}

TEST_F(Planes, EmptyOrMissingDrawsTouchNoRegisterAndNoByte) {
  const zfmx2::VideoStateRec before = zfmx2::VideoState;
  struct Case {
    const char* what;
    uint16_t x1, y1, x2, y2, plane;
    bool single;
  } cases[] = {
      {"x1 > x2", 10, 0, 9, 5, 0, false},
      {"y1 > y2", 0, 10, 5, 9, 0, false},
      {"right of the screen", 320, 0, 400, 10, 0, false},
      {"below the screen", 0, 200, 10, 250, 0, false},
      {"plane 4", 0, 0, 10, 10, 4, true},
      {"plane 0x0104 uses the low byte 4", 0, 0, 10, 10, 0x0104, true},
  };
  for (const Case& c : cases) {
    for (auto draw :
         {torvel09::DrawLevelOld, torvel09::DrawLevelNew, torvel09::DrawPlaneOld, torvel09::DrawPlaneNew}) {
      const bool single = draw == torvel09::DrawPlaneOld || draw == torvel09::DrawPlaneNew;
      if (c.single && !single) continue;
      LogPorts();
      draw(c.x1, c.y1, c.x2, c.y2, 0, 0, 1, c.plane);
      EXPECT_TRUE(PortLog().empty()) << c.what;
    }
  }
  // A single plane without a map draws nothing; without any map the composite is colour 0.
  RestoreVga();
  FillBlock(0, 9);
  torvel09::MapWidth[2] = 0;
  LogPorts();
  torvel09::DrawPlaneNew(0, 0, 10, 10, 0, 0, 1, 2);
  EXPECT_TRUE(PortLog().empty());
  RestoreVga();
  platform::OutW(0x3C4, 0x0F02);
  for (uint16_t a = 0; a < 8; ++a) platform::vga::WriteVideo(a, 0x55);
  for (int k = 0; k < 4; ++k) torvel09::MapHeight[k] = 0;
  torvel09::DrawLevelOld(0, 0, 31, 0, 0, 0, 1, 1);
  for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(ScreenPixel(x, 0), 0) << x;
  EXPECT_EQ(zfmx2::VideoState.WritePlane, before.WritePlane);
  EXPECT_EQ(zfmx2::VideoState.ReadPlane, before.ReadPlane);
}

// A window is clamped to the screen's last column and row: one ending on them, one pixel past
// them or far past them draws up to them; one starting past them draws nothing. Every byte of
// every plane is checked, so a pixel past the screen's edge would show.
TEST_F(Planes, WindowsEndAtTheScreensLastColumnAndRow) {
  FillBlock(1, 7);
  for (int k = 0; k < 4; ++k)
    for (uint32_t c = 0; c < 4; ++c)
      for (uint32_t r = 0; r < 8; ++r) PokeMap(k, c, r, 1);
  struct Case {
    uint16_t width, height;
    uint16_t x1, y1, x2, y2;
    int right, bottom;  // the last column and row drawn; -1: nothing
  };
  const Case cases[] = {
      {320, 200, 319, 199, 319, 199, 319, 199},     {320, 200, 319, 199, 320, 200, 319, 199},
      {320, 200, 318, 198, 65535, 65535, 319, 199}, {320, 200, 300, 100, 318, 198, 318, 198},
      {320, 200, 320, 0, 320, 0, -1, -1},           {320, 200, 0, 200, 0, 200, -1, -1},
      {360, 480, 356, 479, 359, 479, 359, 479},     {360, 480, 356, 476, 360, 480, 359, 479},
      {128, 150, 0, 149, 127, 149, 127, 149},       {128, 150, 125, 0, 128, 150, 127, 149},
  };
  for (auto draw :
       {torvel09::DrawLevelOld, torvel09::DrawLevelNew, torvel09::DrawPlaneOld, torvel09::DrawPlaneNew}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " window " << k.x1 << "," << k.y1
                                      << "-" << k.x2 << "," << k.y2);
      SetPlanarScreen(k.width, k.height);
      RestoreVga();
      draw(k.x1, k.y1, k.x2, k.y2, 0, 0, 1, 0);
      const uint32_t bpl = k.width / 4;
      int wrong = 0;
      for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t o = 0; o < platform::vga::kPlaneSize; ++o) {
          const uint32_t x = 4 * (o % bpl) + p, y = o / bpl;
          const bool in = k.right >= 0 && x >= k.x1 && int(x) <= k.right && y >= k.y1 && int(y) <= k.bottom;
          wrong += platform::vga::State().planes[p][o] != (in ? 7 : 0);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST_F(Planes, CompositeTakesTheFrontOpaqueColourAndShadesBackToFront) {
  torvel09::ShadeThreshold = 250;
  for (int t = 0; t < 5; ++t)
    for (int c = 0; c < 256; ++c) PokeShade(uint8_t(t), uint8_t(c), uint8_t((c * 3 + t * 50 + 1) % 250));
  // Blocks 10 + k carry, per pixel column x of the window, the value of column case x on plane k.
  struct Case {
    uint8_t v[4];
    int want;
  } cases[] = {
      {{17, 250, 3, 4}, 17},                                           // front opaque, nothing behind read
      {{255, 255, 255, 255}, 0},                                       // all transparent
      {{255, 255, 42, 250}, 42},                                       // first opaque wins
      {{250, 251, 17, 5}, (((17 * 3 + 50 + 1) % 250) * 3 + 1) % 250},  // table 0 over table 1 over 17
      {{255, 255, 255, 252}, (0 * 3 + 100 + 1) % 250},                 // back shade over the default colour 0
      {{254, 255, 253, 255}, (((0 * 3 + 150 + 1) % 250) * 3 + 200 + 1) % 250},
      {{249, 255, 255, 255}, 249},
  };
  const uint32_t n = std::size(cases);
  for (int k = 0; k < 4; ++k) {
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x) PokeBlock(uint8_t(10 + k), y * 16 + x, cases[x % n].v[k]);
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, 1);
    for (uint32_t c = 0; c < 4; ++c)
      for (uint32_t r = 0; r < 8; ++r) PokeMap(k, c, r, uint8_t(10 + k));
  }
  torvel09::DrawLevelOld(0, 0, n - 1, 3, 0, 0, 1, 1);
  for (uint32_t x = 0; x < n; ++x)
    for (uint32_t y = 0; y < 4; ++y) EXPECT_EQ(ScreenPixel(x, y), cases[x].want) << "case " << x;

  // At T = 255 the shade codes are colours, and only 255 lets the planes behind show.
  torvel09::ShadeThreshold = 255;
  torvel09::DrawLevelOld(0, 0, n - 1, 0, 0, 0, 1, 1);
  const int opaque[] = {17, 0, 42, 250, 252, 254, 249};
  for (uint32_t x = 0; x < n; ++x) EXPECT_EQ(ScreenPixel(x, 0), opaque[x]) << "case " << x;

  // The single-plane draw copies every byte as it is, 255 and shade codes included.
  torvel09::ShadeThreshold = 250;
  torvel09::DrawPlaneOld(0, 0, n - 1, 0, 0, 0, 1, 3);
  for (uint32_t x = 0; x < n; ++x) EXPECT_EQ(ScreenPixel(x, 0), cases[x].v[3]) << "case " << x;
}

// Map column c, row r of plane k holds block 1 + c * 8 + r, so a pixel names its cell.
void NumberCells(int k, uint16_t width, uint16_t height) {
  torvel09::MapWidth[k] = width;
  torvel09::MapHeight[k] = height;
  for (uint32_t c = 0; c < width; ++c)
    for (uint32_t r = 0; r < height; ++r) PokeMap(k, c, r, uint8_t(1 + c * 8 + r));
  for (uint32_t b = 1; b < 1 + 8u * width; ++b) FillBlock(uint8_t(b), uint8_t(b));
}

TEST_F(Planes, ParallaxPositionsAreExactAndMapsRepeat) {
  NumberCells(2, 4, 8);
  // Plane 2 moves one pixel per three scroll steps: s = 3 * 16 puts cell column 1 at the edge;
  // one pixel less would show the last column of cell 0.
  for (uint16_t s : {uint16_t(48), uint16_t(47), uint16_t(3 * 16 * 4 * 100 + 48)}) {
    torvel09::DrawLevelOld(0, 0, 0, 0, s, 0, 1, 1);
    const uint32_t column = (s / 3 / 16) % 4;
    EXPECT_EQ(ScreenPixel(0, 0), 1 + column * 8) << "scroll " << s;
  }
  // Vertically: s = 3 * 16 shows map row 1.
  torvel09::DrawLevelOld(0, 0, 0, 0, 0, 48, 1, 1);
  EXPECT_EQ(ScreenPixel(0, 0), 2);

  // Plane 0 at factor 1: scroll 16 * MapWidth shows the same picture as scroll 0, in both designs.
  NumberCells(0, 3, 8);
  for (auto draw :
       {torvel09::DrawLevelOld, torvel09::DrawPlaneOld, torvel09::DrawLevelNew, torvel09::DrawPlaneNew}) {
    const uint16_t d = (draw == torvel09::DrawLevelNew || draw == torvel09::DrawPlaneNew) ? 32 : 16;
    std::vector<uint8_t> first, again;
    draw(0, 0, 199, 150, 0, 0, 1, 0);
    for (uint32_t y = 0; y <= 150; y += 7)
      for (uint32_t x = 0; x < 200; ++x) first.push_back(ScreenPixel(x, y));
    draw(0, 0, 199, 150, uint16_t(d * 3 * 5), uint16_t(d * 8 * 2), 1, 0);
    for (uint32_t y = 0; y <= 150; y += 7)
      for (uint32_t x = 0; x < 200; ++x) again.push_back(ScreenPixel(x, y));
    EXPECT_EQ(first, again);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[d], 9);  // the next column's first block
  }

  // Old design, map height 8: level pixel (40, 20) is map column 2, row 1, the byte at offset + 17.
  torvel09::MapOffset[0] = 300;
  PokeMap(0, 2, 1, 77);
  FillBlock(77, 0);
  PokeBlock(77, 4 * 16 + 8, 123);
  torvel09::DrawPlaneOld(0, 0, 0, 0, 40, 20, 1, 0);
  EXPECT_EQ(platform::Peek8(platform::FarPtr(kMapSeg, 300 + 17)), 77);
  EXPECT_EQ(ScreenPixel(0, 0), 123);

  // The origin counts one pixel per unit on every plane.
  torvel09::MapOffset[0] = 0;
  NumberCells(0, 3, 8);
  torvel09::LevelOriginX = 16;
  torvel09::DrawLevelOld(0, 0, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(ScreenPixel(0, 0), 9);
  torvel09::DrawPlaneOld(0, 0, 0, 0, 65535 - 15, 0, 1, 0);  // the scroll plus origin wraps to 0
  EXPECT_EQ(ScreenPixel(0, 0), 1);
}

TEST_F(Planes, NewDesignSpreadsEachBlockByteOverFourPixels) {
  torvel09::MapWidth[0] = 1;
  torvel09::MapHeight[0] = 1;
  PokeMap(0, 0, 0, 5);
  for (uint32_t i = 0; i < 256; ++i) PokeBlock(5, i, uint8_t(i));
  for (uint16_t sx : {uint16_t(0), uint16_t(1), uint16_t(3), uint16_t(30)}) {
    torvel09::DrawPlaneNew(0, 0, 63, 63, sx, 0, 1, 0);
    for (uint32_t y = 0; y < 64; ++y) {
      for (uint32_t x = 0; x < 64; ++x) {
        const uint32_t px = (sx + x) % 32;  // groups of 4 follow the level, not the screen
        ASSERT_EQ(ScreenPixel(x, y), (y % 32) * 8 + px / 4) << "scroll " << sx << " pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(ScreenPixel(3, 0), 0);  // last draw at sx = 30: level column 33 is byte 0 of the next cell
  EXPECT_EQ(ScreenPixel(2, 1), 8);
}

}  // namespace
