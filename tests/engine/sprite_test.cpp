// Facts of the sprite setup and placement, checked on the picture in the planes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sprite_raster.h"
#include "engine/sprite_setup.h"
#include "sprite_fixture.h"

namespace sprite_test {
namespace {

// A picture of the active page of 320 x 200, to compare two draws.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> p;
  p.reserve(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p.push_back(ScreenPixel(x, y));
  return p;
}

int ChangedPixels(uint8_t background) {
  int n = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) n += ScreenPixel(x, y) != background;
  return n;
}

// Distinct opaque colours 1..240 over the image.
uint8_t Texel(int u, int v) { return uint8_t((u * 7 + v * 13) % 240 + 1); }

struct Routine {
  const char* name;
  SpriteFn draw;
};
const Routine kRoutines[] = {{"new", DrawSpriteNew}, {"old", DrawSpriteOld}};

class SpriteFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    FillScreen(0);
  }
};

TEST(SpriteTables, SineTableIsTheRoundedSine) {
  EXPECT_EQ(SineTable[0], 0);
  EXPECT_EQ(SineTable[1], 1608);
  EXPECT_EQ(SineTable[64], 65536);
  EXPECT_EQ(SineTable[192], -65536);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(SineTable[i], std::lround(65536.0 * std::sin(2.0 * std::acos(-1.0) * i / 256.0))) << i;
}

// Size 256, angle 0: image pixel (u, v) lands at anchor + (u, v) - hot spot, and only there.
TEST_F(SpriteFacts, NaturalSizePutsTheHotSpotOnTheAnchor) {
  struct Case {
    int w, h;
    uint8_t hotX, hotY, signedHot;
    int16_t x, y;
    int hx, hy;  // the hot spot as it must be read
  };
  const Case cases[] = {
      {10, 6, 3, 2, 1, 100, 50, 3, 2},      {1, 1, 0, 0, 1, 0, 0, 0, 0},
      {210, 4, 200, 1, 0, 250, 50, 200, 1},  // unsigned: 200 pixels inside the image
      {210, 4, 200, 1, 1, 20, 50, -56, 1},   // signed: 56 pixels outside its left edge
      {20, 20, 0, 255, 1, 100, 50, 0, -1},
  };
  for (const Routine& r : kRoutines) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << r.name << " w " << k.w << " hot " << int(k.hotX) << ","
                                        << int(k.hotY) << " signed " << int(k.signedHot));
      ResetEngine();
      FillScreen(0);
      SignedHotSpots = k.signedHot;
      PutShape(0, SpriteShape{16, uint8_t(k.w), uint8_t(k.h), k.hotX, k.hotY, 0});
      PutImage(16, k.w, k.h, Texel);
      ASSERT_EQ(r.draw(k.x, k.y, 0, 256, 0, 0, 0), 1);
      int inside = 0;
      for (int v = 0; v < k.h; ++v)
        for (int u = 0; u < k.w; ++u) {
          const int sx = k.x + u - k.hx, sy = k.y + v - k.hy;
          if (sx < 0 || sx >= 320 || sy < 0 || sy >= 200) continue;
          ++inside;
          ASSERT_EQ(ScreenPixel(sx, sy), Texel(u, v)) << "u " << u << " v " << v;
        }
      EXPECT_EQ(ChangedPixels(0), inside);
    }
  }
}

// Mirrored left to right at size 256, angle 0: screen column x + k shows image column
// HotX - k (new routine, whether the mirror comes from the call or the shape) or
// HotX - 1 - k (old routine, which has no hot-spot side).
TEST_F(SpriteFacts, MirrorXAtNaturalSizeKeepsTheHotSpotColumnPlacement) {
  struct Case {
    const Routine* routine;
    uint8_t callFlags, shapeFlags;
    int shift;
  };
  const Case cases[] = {{&kRoutines[0], kMirrorX, 0, 0},
                        {&kRoutines[0], 0, kShapeMirrorX, 0},
                        {&kRoutines[1], kMirrorX, 0, 1},
                        {&kRoutines[1], 0, kShapeMirrorX, 1}};
  const int w = 12, h = 5, hotX = 4, hotY = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << k.routine->name << " call " << int(k.callFlags) << " shape " << int(k.shapeFlags));
    ResetEngine();
    FillScreen(0);
    PutShape(0, SpriteShape{16, w, h, hotX, hotY, k.shapeFlags});
    PutImage(16, w, h, Texel);
    ASSERT_EQ(k.routine->draw(100, 50, 0, 256, 0, k.callFlags, 0), 1);
    int inside = 0;
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) {
        ++inside;
        ASSERT_EQ(ScreenPixel(100 + hotX - k.shift - u, 50 + v - hotY), Texel(u, v)) << u << "," << v;
      }
    EXPECT_EQ(ChangedPixels(0), inside);
  }
}

// Calls that must give the same picture.
TEST_F(SpriteFacts, EquivalentFlagCombinationsDrawTheSamePicture) {
  struct Case {
    const char* what;
    const Routine* routine;
    uint8_t shapeA, flagsA;
    int angleShiftA;
    uint8_t shapeB, flagsB;
    int angleShiftB;
    uint16_t size;
    int angles;  // angles 0 .. angles - 1
  };
  // The new routine moves a mirrored or turned shape's image by its hot-spot side, which keeps
  // the picture only at natural size; the old routine has no such move.
  const Routine* fresh = &kRoutines[0];
  const Routine* old = &kRoutines[1];
  const Case cases[] = {
      {"MirrorY at a = MirrorX at a + 128", fresh, 0, kMirrorY, 0, 0, kMirrorX, 128, 600, 256},
      {"MirrorY at a = MirrorX at a + 128", old, 0, kMirrorY, 0, 0, kMirrorX, 128, 600, 256},
      {"shape and call MirrorX cancel", fresh, kShapeMirrorX, kMirrorX, 0, 0, 0, 0, 256, 1},
      {"shape and call MirrorX cancel", old, kShapeMirrorX, kMirrorX, 0, 0, 0, 0, 600, 256},
      {"QuarterTurn at a + 64 = unturned at a", fresh, kQuarterTurn, 0, 64, 0, 0, 0, 256, 1},
      {"QuarterTurn at a + 64 = unturned at a", old, kQuarterTurn, 0, 64, 0, 0, 0, 600, 256},
  };
  const int w = 23, h = 17;
  PutImage(16, w, h, Texel);
  for (const Case& k : cases) {
    for (int a = 0; a < k.angles; ++a) {
      SCOPED_TRACE(::testing::Message() << k.routine->name << ": " << k.what << ", angle " << a);
      PutShape(0, SpriteShape{16, w, h, 9, 6, k.shapeA});
      PutShape(1, SpriteShape{16, w, h, 9, 6, k.shapeB});
      FillScreen(0);
      k.routine->draw(160, 100, 0, k.size, uint8_t(a + k.angleShiftA), k.flagsA, 0);
      const std::vector<uint8_t> first = Picture();
      FillScreen(0);
      k.routine->draw(160, 100, 1, k.size, uint8_t(a + k.angleShiftB), k.flagsB, 0);
      ASSERT_EQ(first, Picture());
      ASSERT_GE(ChangedPixels(0), w * h * 8 / 10);
    }
  }
}

TEST_F(SpriteFacts, QuarterAnglesGiveTheCornerRoles) {
  struct Case {
    uint8_t angle, flags;
    int left, top, right, bottom;
  };
  const Case cases[] = {{0, 0, 3, 0, 1, 2},        {64, 0, 2, 3, 0, 1},
                        {128, 0, 1, 2, 3, 0},      {192, 0, 0, 1, 2, 3},
                        {0, kMirrorX, 1, 0, 3, 2}, {64, kMirrorX, 2, 1, 0, 3},  // -64 = 192
                        {30, 0, 3, 0, 1, 2},       {100, 0, 2, 3, 0, 1}};
  PutShape(0, SpriteShape{16, 10, 10, 5, 5, 0});
  for (const Case& k : cases) {
    SpriteCall c{};
    ASSERT_TRUE(SetupSprite(SpriteRoutine::New, 160, 100, 0, 256, k.angle, k.flags, 0, c));
    EXPECT_EQ(c.role[kLeft], k.left) << int(k.angle);
    EXPECT_EQ(c.role[kTop], k.top) << int(k.angle);
    EXPECT_EQ(c.role[kRight], k.right) << int(k.angle);
    EXPECT_EQ(c.role[kBottom], k.bottom) << int(k.angle);
    // Left and Right are the corners farthest out horizontally, Top and Bottom vertically.
    for (int i = 0; i < 4; ++i) {
      EXPECT_LE(c.cx[c.role[kLeft]], c.cx[i]);
      EXPECT_GE(c.cx[c.role[kRight]], c.cx[i]);
      EXPECT_LE(c.cy[c.role[kTop]], c.cy[i]);
      EXPECT_GE(c.cy[c.role[kBottom]], c.cy[i]);
    }
  }
}

// Rejected calls return 0 and touch neither the screen, nor a VGA register, nor the plane cache.
TEST_F(SpriteFacts, RejectedCallsTouchNothing) {
  struct Case {
    const char* what;
    uint16_t size, vscale;
    uint8_t w, h;
    int clipX1, clipY1, clipX2, clipY2;
  };
  // Image 10 x 6, hot spot (0, 0), anchor (100, 50): columns 100..110, rows 50..56 as corners.
  const Case cases[] = {
      {"size 0", 0, 256, 10, 6, 0, 0, 319, 199},
      {"vertical scale 0", 256, 0, 10, 6, 0, 0, 319, 199},
      {"width 0", 256, 256, 0, 6, 0, 0, 319, 199},
      {"height 0", 256, 256, 10, 0, 0, 0, 319, 199},
      {"right corner one column left of the clip", 256, 256, 10, 6, 111, 0, 319, 199},
      {"left corner right of the clip", 256, 256, 10, 6, 0, 0, 99, 199},
      {"bottom corner above the clip", 256, 256, 10, 6, 0, 57, 319, 199},
      {"top corner below the clip", 256, 256, 10, 6, 0, 0, 319, 49},
  };
  PutImage(16, 10, 6, Texel);
  for (const Routine& r : kRoutines) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << r.name << ": " << k.what);
      ResetEngine();
      FillScreen(0);
      PutShape(0, SpriteShape{16, k.w, k.h, 0, 0, 0});
      VerticalScale = k.vscale;
      Clip(k.clipX1, k.clipY1, k.clipX2, k.clipY2);
      platform::OutW(0x3C4, 0x0502);
      platform::OutW(0x3CE, 0x0204);
      zfmx2::VideoState.WritePlane = 0;
      zfmx2::VideoState.ReadPlane = 2;
      const Snapshot before;
      EXPECT_EQ(r.draw(100, 50, 0, k.size, 0, 0, 0), 0);
      EXPECT_EQ(FirstDifference(*before.vga, vga::State()), "");
      EXPECT_EQ(zfmx2::VideoState.WritePlane, 0);
      EXPECT_EQ(zfmx2::VideoState.ReadPlane, 2);
    }
  }
}

// The setup's products and quotients, worked by hand from their contract: screen steps are
// trunc(sin or cos x size / 256), stretched by trunc(step x VerticalScale / 256), the product
// formed whole and kept to 32 bits; texture steps are 256 sin or cos divided by the size (or by
// size x VerticalScale / 256, at least 1), rounded towards zero. A negative factor that is not
// a whole multiple of 256 tells truncation from the floor an arithmetic shift would give.
TEST(SpriteSetup, StepsTruncateTowardsZero) {
  struct Case {
    uint8_t angle;
    uint16_t size, vscale;
    int32_t hs, hc, vs, vc, dudy, dvdy, dudx, dvdx;
  };
  // Angle 255: sin -1608, cos 65516; angle 129: sin -1608, cos -65516; angle 1: sin 1608.
  const Case cases[] = {
      {255, 255, 256, -1601, 65260, -1601, 65260, -1614, 65772, 65772, 1614},
      {255, 1, 256, -6, 255, -6, 255, -411648, 16772096, 16772096, 411648},
      {255, 255, 300, -1601, 65260, -1876, 76476, -1381, 56282, 65772, 1614},
      {255, 1, 1, -6, 255, 0, 0, -411648, 16772096, 16772096, 411648},  // size x scale / 256 = 0: 1
      {129, 255, 256, -1601, -65260, -1601, -65260, -1614, -65772, -65772, 1614},
      {1, 383, 256, 2405, 98018, 2405, 98018, 1074, 43791, 43791, -1074},
      // 16771840 x 65535 needs more than 32 bits; the stretched step keeps the low 32 of the whole.
      {255, 65535, 65535, -411641, 16771840, -105378488, int32_t(4293525525u), 0, 0, 255, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "angle " << int(k.angle) << " size " << k.size << " vscale " << k.vscale);
    ResetEngine();
    PutShape(0, SpriteShape{16, 10, 6, 0, 0, 0});
    VerticalScale = k.vscale;
    Clip(0, 0, 65535, 65535);
    SpriteCall c{};
    ASSERT_TRUE(SetupSprite(SpriteRoutine::New, 100, 20000, 0, k.size, k.angle, 0, 0, c));
    EXPECT_EQ(c.hs, k.hs);
    EXPECT_EQ(c.hc, k.hc);
    EXPECT_EQ(c.vs, k.vs);
    EXPECT_EQ(c.vc, k.vc);
    EXPECT_EQ(c.dudy, k.dudy);
    EXPECT_EQ(c.dvdy, k.dvdy);
    EXPECT_EQ(c.dudx, k.dudx);
    EXPECT_EQ(c.dvdx, k.dvdx);
  }
  // The integer part of a 16.16 value rounds towards minus infinity.
  EXPECT_EQ(IntPart(-1), -1);
  EXPECT_EQ(IntPart(-65536), -1);
  EXPECT_EQ(IntPart(-65537), -2);
  EXPECT_EQ(IntPart(65535), 0);
}

// A span may stop at its first miss after the image only while its texture position cannot run
// round 32 bits and come back: a run below 2^32 - 2^24 = 255 x 2^24 in U and in V.
TEST(SpriteSetup, SpansStopAfterTheImageOnlyBelowAWrappingRun) {
  struct Case {
    int32_t dudy, dvdy, rows;
    bool stop;
  };
  const Case cases[] = {
      {1 << 24, 0, 254, true},         {1 << 24, 0, 255, false},     // on the limit: it may come back
      {0, -(1 << 24), 254, true},      {0, -(1 << 24), 255, false},  // negative steps by their size
      {16843268, 0, 254, true},        {16843269, 0, 254, false},    // 8 below the limit, 246 past it
      {INT32_MIN, 0, 1, true},         {INT32_MIN, 0, 2, false},
      {INT32_MAX, INT32_MAX, 0, true}, {INT32_MAX, INT32_MAX, -5, true},  // no rows
  };
  for (const Case& k : cases)
    EXPECT_EQ(raster::CanStopAfterImage(k.dudy, k.dvdy, k.rows), k.stop)
        << k.dudy << " " << k.dvdy << " x " << k.rows;
}

// The rejection compares each outer corner with its clip edge by value: a corner on the edge
// draws, one pixel past it is rejected; positions are signed and clip values unsigned, so a
// position left of 0 is left of every clip and a clip value above 32767 right of every position.
TEST(SpriteSetup, RejectionIsExactAtEachClipEdge) {
  struct Case {
    const char* what;
    int16_t x;
    int clipX1, clipY1, clipX2, clipY2;
    bool draws;
  };
  // Image 10 x 6, hot spot (0, 0), natural size: corners at columns x..x + 10, rows 50..56.
  const Case cases[] = {
      {"right corner on the clip's left edge", 100, 110, 0, 319, 199, true},
      {"right corner one left of it", 100, 111, 0, 319, 199, false},
      {"left corner on the clip's right edge", 100, 0, 0, 100, 199, true},
      {"left corner one right of it", 100, 0, 0, 99, 199, false},
      {"bottom corner on the clip's top edge", 100, 0, 56, 319, 199, true},
      {"bottom corner one above it", 100, 0, 57, 319, 199, false},
      {"top corner on the clip's bottom edge", 100, 0, 0, 319, 50, true},
      {"top corner one below it", 100, 0, 0, 319, 49, false},
      {"right corner at column 0", -10, 0, 0, 319, 199, true},
      {"right corner at column -1", -11, 0, 0, 319, 199, false},
      {"clip from 40000: right of every position", 30000, 40000, 0, 65535, 199, false},
      {"clip up to 40000 takes any position", 30000, 0, 0, 40000, 199, true},
  };
  for (const Routine& r : kRoutines) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << r.name << ": " << k.what);
      ResetEngine();
      PutShape(0, SpriteShape{16, 10, 6, 0, 0, 0});
      Clip(k.clipX1, k.clipY1, k.clipX2, k.clipY2);
      SpriteCall c{};
      EXPECT_EQ(SetupSprite(r.draw == DrawSpriteNew ? SpriteRoutine::New : SpriteRoutine::Old, k.x, 50, 0,
                            256, 0, 0, 0, c),
                k.draws);
    }
  }
}

// Rows below the driver's 600-row line table follow the line width, round the 64 KB plane:
// pixel (x, y) of a page at 0 is byte y x bytes-per-line + x / 4 of plane x & 3, modulo 65536.
TEST_F(SpriteFacts, RowsPastTheLineTableFollowTheLineWidth) {
  PutImage(16, 1, 1, [](int, int) { return 77; });
  PutShape(0, SpriteShape{16, 1, 1, 0, 0, 0});
  struct Case {
    uint16_t width;
    int16_t y;
  };
  // 80 bytes a line: row 819 ends at 65520, row 820 starts over at 64. 90 bytes: row 728 at 65520.
  const Case cases[] = {{320, 599}, {320, 600}, {320, 601}, {320, 819}, {320, 820},
                        {360, 599}, {360, 600}, {360, 728}, {360, 729}, {320, 32766}};
  for (const Routine& r : kRoutines) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << r.name << " width " << k.width << " row " << k.y);
      UsePlanarScreen(k.width, 200);
      FillScreen(0);
      Clip(0, 0, k.width - 1, 65535);
      ASSERT_EQ(r.draw(5, k.y, 0, 256, 0, 0, 0), 1);
      const uint16_t at = uint16_t(uint32_t(k.y) * (k.width / 4) + 1);
      EXPECT_EQ(vga::State().planes[1][at], 77);
      int changed = 0;
      for (const auto& p : vga::State().planes)
        for (uint32_t i = 0; i < vga::kPlaneSize; ++i) changed += p[i] != 0;
      EXPECT_EQ(changed, 1);
    }
  }
}

// Corners exactly on the clip's left edge: the call gets past the rejection and returns 1.
TEST_F(SpriteFacts, SpriteEndingAtTheClipEdgeDrawsAtMostItsLastColumn) {
  PutShape(0, SpriteShape{16, 10, 6, 0, 0, 0});
  PutImage(16, 10, 6, Texel);
  struct Case {
    const Routine* routine;
    int x1;
    int columns;  // columns drawn
  };
  // Right corner at column 110. New: x1 = 110 leaves no plane pass. Old: its last column is
  // Right - 1, so x1 = 109 draws that one column and x1 = 110 nothing.
  const Case cases[] = {{&kRoutines[0], 110, 0}, {&kRoutines[1], 109, 1}, {&kRoutines[1], 110, 0}};
  for (const Case& k : cases) {
    FillScreen(0);
    Clip(k.x1, 0, 319, 199);
    zfmx2::VideoState.WritePlane = 1;
    ASSERT_EQ(k.routine->draw(100, 50, 0, 256, 0, 0, 0), 1);
    EXPECT_EQ(ChangedPixels(0), k.columns * 6) << k.routine->name << " x1 " << k.x1;
    if (k.columns) {
      EXPECT_EQ(ScreenPixel(109, 50), Texel(9, 0));
    }
    EXPECT_EQ(zfmx2::VideoState.WritePlane, zfmx2::kNoPlane);
    EXPECT_EQ(zfmx2::VideoState.ReadPlane, zfmx2::kNoPlane);
  }
}

// A block sprite is 16 x 16 with its hot spot at (8, 8).
TEST_F(SpriteFacts, BlockSpritesScaleAroundTheirCentre) {
  struct Case {
    uint16_t size, vscale;
    int left, top, columns, rows;
  };
  const Case cases[] = {{256, 256, 92, 42, 16, 16},
                        {512, 256, 84, 34, 32, 32},
                        {256, 512, 92, 34, 16, 32},
                        {128, 256, 96, 46, 8, 8}};
  for (int i = 0; i < 256; ++i) *Linear(kBlockSeg, 7 * 256 + i) = uint8_t(1 + i % 200);
  for (const Routine& r : kRoutines) {
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << r.name << " size " << k.size << " vscale " << k.vscale);
      FillScreen(0);
      VerticalScale = k.vscale;
      ASSERT_EQ(r.draw(100, 50, 7, k.size, 0, kBlockSprite, 0), 1);
      int minX = 999, minY = 999, maxX = -1, maxY = -1, n = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
          if (ScreenPixel(x, y)) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            ++n;
          }
      EXPECT_EQ(minX, k.left);
      EXPECT_EQ(minY, k.top);
      EXPECT_EQ(maxX - minX + 1, k.columns);
      EXPECT_EQ(maxY - minY + 1, k.rows);
      EXPECT_EQ(n, k.columns * k.rows);
      // Texel (u, v) covers a size/256 square: its top-left pixel shows it.
      const int sx = k.columns / 16, sy = k.rows / 16;
      if (sx && sy) {
        EXPECT_EQ(ScreenPixel(k.left + 5 * sx, k.top + 3 * sy), 1 + (3 * 16 + 5) % 200);
      }
    }
  }
}

// Clipping only removes pixels: inside the clip the picture is the unclipped one. (The old
// routine's start adjustment depends on where a pass starts, so it is checked without it.)
TEST_F(SpriteFacts, ClippingKeepsThePictureInsideTheClip) {
  std::mt19937 rng(5);
  PutImage(16, 40, 30, Texel);
  PutShape(0, SpriteShape{16, 40, 30, 17, 11, 0});
  EdgeBias = 0;
  for (const Routine& r : kRoutines) {
    for (int i = 0; i < 40; ++i) {
      const uint8_t angle = uint8_t(rng()), flags = uint8_t(rng() & 0x30);
      const uint16_t size = uint16_t(100 + rng() % 900);
      VerticalScale = (i & 1) ? 256 : 213;
      const int x1 = 60 + rng() % 100, y1 = 30 + rng() % 70;
      const int x2 = x1 + rng() % 120, y2 = y1 + rng() % 90;
      SCOPED_TRACE(::testing::Message() << r.name << " angle " << int(angle) << " size " << size << " clip "
                                        << x1 << "," << y1 << "," << x2 << "," << y2);
      Clip(0, 0, 319, 199);
      FillScreen(0);
      r.draw(160, 100, 0, size, angle, flags, 0);
      const std::vector<uint8_t> whole = Picture();
      Clip(x1, y1, x2, y2);
      FillScreen(0);
      r.draw(160, 100, 0, size, angle, flags, 0);
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const bool in = x >= x1 && x <= x2 && y >= y1 && y <= y2;
          ASSERT_EQ(ScreenPixel(x, y), in ? whole[y * 320 + x] : 0) << x << "," << y;
        }
    }
  }
}

TEST_F(SpriteFacts, InterpolationFollowsMagnifiedOnlyAndBanksSplitTheImageWord) {
  PutShape(0, SpriteShape{0x4010, 4, 4, 0, 0, 0});
  SpriteOptions = kInterpolate;
  MagnifiedOnly = 1;
  SpriteCall c{};
  ASSERT_TRUE(SetupSprite(SpriteRoutine::New, 160, 100, 0, 256, 0, 0, 0, c));
  EXPECT_FALSE(c.interpolate);
  ASSERT_TRUE(SetupSprite(SpriteRoutine::New, 160, 100, 0, 257, 0, 0, 0, c));
  EXPECT_TRUE(c.interpolate);

  struct Bank {
    uint8_t bits;
    uint32_t linear;
  };
  for (int k = 0; k < kImageBanks; ++k) ImageBanks[k] = uint16_t(0x2000 + 0x1000 * k);
  const Bank banks[] = {{0, 0x20000 + 0x40100},  // all 16 bits are the paragraph
                        {1, 0x20000 + 0x40100},  // top bit 0: bank 0
                        {2, 0x30000 + 0x100},    // bank 1, paragraph 10h: byte 256 of bank 1
                        {3, 0x40000 + 0x100},    // bank 2
                        {4, 0x60000 + 0x100},    // bank 4
                        {7, 0x60000 + 0x100}};   // more than four bits count as four
  for (const Bank& b : banks) {
    ImageBankBits = b.bits;
    ASSERT_TRUE(SetupSprite(SpriteRoutine::New, 160, 100, 0, 256, 0, 0, 0, c));
    EXPECT_EQ(c.imageLinear, b.linear) << int(b.bits);
  }
}

}  // namespace
}  // namespace sprite_test
