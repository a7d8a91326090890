// Both sprite routines against their slow twins on random calls: every pixel of every plane,
// the plane registers, the latches, the result and the driver's plane cache must agree. Run
// with the plain span loops and with the vector row loops (where this processor has them);
// SSE2 draws sprites with the plain loops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cpu_internal.h"
#include "engine/sprite_setup.h"
#include "engine_paths.h"
#include "mode_fixture.h"
#include "modexkit/zfmx2.h"
#include "sprite_fixture.h"
#include "sprite_reference.h"
#include "vector_path_skip.h"

namespace sprite_test {
namespace {

using modexkit::cpu::VectorPath;

struct Screen {
  uint16_t w, h;
};
constexpr Screen kScreens[] = {{320, 200}, {128, 150}, {400, 300}, {360, 480}, {176, 208}};

class SpriteTwin : public ::testing::TestWithParam<std::tuple<bool, VectorPath>> {
 protected:
  void SetUp() override {
    const VectorPath path = std::get<1>(GetParam());
    if (const std::string why = vector_paths::WhyNotRun(modexkit::cpu::VectorPathName(path),
                                                        modexkit::cpu::VectorPathSupported(path));
        !why.empty())
      GTEST_SKIP() << why;
    ASSERT_TRUE(modexkit::cpu::ForceVectorPath(path));
    ASSERT_EQ(modexkit::cpu::ActiveVectorPath(), path)
        << "the tests would run another path under this one's name";
    ResetEngine();
    // Random image memory, blocks, tables: every colour code occurs.
    std::mt19937 fill(1234);
    for (uint32_t a = 0x20000; a < 0x70000; ++a) *platform::MemAt(a) = uint8_t(fill());
  }
  void TearDown() override { modexkit::cpu::ResetVectorPath(); }
  bool OldRoutine() const { return std::get<0>(GetParam()); }
  SpriteFn Fast() const { return OldRoutine() ? DrawSpriteOld : DrawSpriteNew; }
  // One call drawn by Fast() and then, from the same state, by Twin(): both results, the state
  // before and the state after the fast call (the card then holds the twin's picture).
  struct Drawn {
    uint8_t fast, twin;
    Snapshot before, afterFast;
  };
  Drawn DrawBoth(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                 uint16_t table) const {
    Snapshot before;
    const uint8_t fast = Fast()(x, y, shape, size, angle, flags, table);
    Snapshot afterFast;
    before.Restore();
    const uint8_t twin = Twin()(x, y, shape, size, angle, flags, table);
    return {fast, twin, std::move(before), std::move(afterFast)};
  }
  // The call and the settings that shape it, for a failure's trace.
  static std::string Describe(int iter, int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle,
                              uint8_t flags) {
    return (::testing::Message() << "iteration " << iter << " x " << x << " y " << y << " shape " << shape
                                 << " size " << size << " angle " << int(angle) << " flags " << int(flags)
                                 << " options " << int(SpriteOptions) << " vscale " << VerticalScale)
        .GetString();
  }
  // The slow twin of Fast(), without the statistics record that the twins also take.
  SpriteFn Twin() const {
    if (OldRoutine())
      return [](int16_t a, int16_t b, uint16_t c, uint16_t d, uint8_t e, uint8_t f, uint16_t g) {
        return reference::SpriteOld(a, b, c, d, e, f, g);
      };
    return [](int16_t a, int16_t b, uint16_t c, uint16_t d, uint8_t e, uint8_t f, uint16_t g) {
      return reference::SpriteNew(a, b, c, d, e, f, g);
    };
  }
};

// A size between 1 and 4096, spread evenly over the octaves, tiny ones less often.
uint16_t RandomSize(std::mt19937& rng) {
  std::uniform_real_distribution<double> octave(rng() % 5 == 0 ? 0.0 : 5.0, 12.0);
  const uint16_t s = uint16_t(std::lround(std::exp2(octave(rng))));
  return s < 1 ? 1 : s;
}

// Clip: the whole screen, or a rectangle cutting any side; the planes: random colours.
void RandomClipAndPlanes(std::mt19937& rng, const Screen& scr) {
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  if (pick(2) == 0) {
    Clip(0, 0, scr.w - 1, scr.h - 1);
  } else {
    const int x1 = pick(scr.w), x2 = x1 + pick(scr.w - x1);
    const int y1 = pick(scr.h), y2 = y1 + pick(scr.h - y1);
    Clip(x1, y1, x2, y2);
  }
  for (auto& p : vga::State().planes)
    for (uint32_t i = 0; i < vga::kPlaneSize; i += 4) {
      const uint32_t r = rng();
      std::memcpy(p + i, &r, 4);
    }
}

TEST_P(SpriteTwin, EqualsItsSlowTwinOnRandomCalls) {
  const bool oldRoutine = OldRoutine();
  std::mt19937 rng(oldRoutine ? 77 : 78);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const uint16_t scales[] = {0, 128, 213, 256, 256, 512};
  const uint8_t thresholds[] = {250, 255, 250, 200};
  int drawn = 0, rejected = 0, changed = 0;

  for (int iter = 0; iter < 2500; ++iter) {
    const Screen scr = kScreens[pick(5)];
    UsePlanarScreen(scr.w, scr.h, 0);
    auto& vs = zfmx2::VideoState;
    // Pages 0..4 for the dither phase, wherever the page lies.
    vs.ActivePage = uint16_t(pick(5));
    vs.ActivePageOffset = vs.PageOffsets[vs.ActivePage % vs.PageCount];
    // Now and then a page whose rows cross the end of the 64 KB plane at any byte.
    if (pick(4) == 0) vs.ActivePageOffset = uint16_t(0x10000 - pick(vs.BytesPerLine * scr.h));
    vs.WritePlane = uint16_t(pick(4));
    vs.ReadPlane = uint16_t(pick(4));

    // Settings.
    VerticalScale = scales[pick(6)];
    SpriteOptions = uint8_t((pick(2) ? kInterpolate : 0) | (pick(5) == 0 ? kRawDraw : 0) | (pick(4) << 1));
    DitherByPage = uint8_t(pick(2));
    MagnifiedOnly = uint8_t(pick(3) == 0);
    SignedHotSpots = uint8_t(pick(2));
    EdgeBias = uint8_t(pick(3));
    ShadeThreshold = thresholds[pick(4)];
    ImageBankBits = uint8_t(pick(6));  // 5 counts as 4
    for (int k = 0; k < kImageBanks; ++k) ImageBanks[k] = uint16_t(0x2000 + pick(0x4000));

    // Shapes: any size, hot spot and flags; images anywhere in their bank.
    for (uint16_t n = 0; n < 8; ++n) {
      const int w = pick(8) ? 1 + pick(96) : 1 + pick(255), h = pick(8) ? 1 + pick(64) : 1 + pick(255);
      const bool inside = pick(4) != 0;  // hot spot on the image, or any byte
      PutShape(n, SpriteShape{uint16_t(rng()), uint8_t(w), uint8_t(h), uint8_t(inside ? pick(w) : rng()),
                              uint8_t(inside ? pick(h) : rng()), uint8_t(rng())});
    }
    if (pick(20) == 0) PutShape(uint16_t(pick(8)), SpriteShape{0, uint8_t(pick(2) * 5), 0, 0, 0, 0});

    RandomClipAndPlanes(rng, scr);
    // Now and then a register state that is not plain write mode 0, which sends every access
    // through the VGA's CPU paths.
    if (pick(12) == 0) {
      platform::OutW(0x3CE, uint16_t(0x0008 | (uint16_t(rng() & 0xFF) << 8)));  // bit mask
      vga::State().latch[pick(4)] = uint8_t(rng());
    } else {
      platform::OutW(0x3CE, 0xFF08);  // plain write mode 0: the planes are written directly
    }

    // The anchor around the clip rectangle, now and then far outside it.
    const int spread = pick(10) == 0 ? 400 : 80;
    const int16_t x = int16_t(SpriteClip.x1 - spread / 2 + pick(SpriteClip.x2 - SpriteClip.x1 + 1 + spread));
    const int16_t y = int16_t(SpriteClip.y1 - spread / 2 + pick(SpriteClip.y2 - SpriteClip.y1 + 1 + spread));
    const uint8_t flags = uint8_t(rng());
    const uint16_t shape = (flags & kBlockSprite) ? uint16_t(rng()) : uint16_t(pick(8));
    const uint16_t size = pick(30) == 0 ? 0 : RandomSize(rng);
    const uint8_t angle = uint8_t(rng());
    const uint16_t table = uint16_t(pick(4));

    const Drawn d = DrawBoth(x, y, shape, size, angle, flags, table);
    const Snapshot &before = d.before, &afterFast = d.afterFast;
    const uint8_t r1 = d.fast;

    SCOPED_TRACE(Describe(iter, x, y, shape, size, angle, flags));
    ASSERT_EQ(r1, d.twin);
    ASSERT_EQ(FirstDifference(*afterFast.vga, vga::State()), "");
    if (r1) {
      ++drawn;
      changed += std::memcmp(before.vga->planes, afterFast.vga->planes, sizeof before.vga->planes) != 0;
      ASSERT_EQ(afterFast.video.WritePlane, zfmx2::kNoPlane);
      ASSERT_EQ(afterFast.video.ReadPlane, zfmx2::kNoPlane);
    } else {
      ++rejected;
      ASSERT_EQ(FirstDifference(*before.vga, *afterFast.vga), "");
      ASSERT_EQ(afterFast.video.WritePlane, before.video.WritePlane);
    }
  }
  // The random calls must mostly get past the rejection and draw to mean anything.
  EXPECT_GT(drawn, 1000);
  EXPECT_GT(changed, 800);
  EXPECT_GT(rejected, 100);
}

// Sprites turned only a little off the axes, at zoom 1/2 and more: the texels of a row of
// columns lie on a few image rows, which the AVX-512 rows pick out with byte permutes. Wide
// images (windows against the end of an image row), images up to the end of emulated memory,
// sprites partly off screen and pages whose rows wrap round the end of the 64 KB plane.
TEST_P(SpriteTwin, EqualsItsSlowTwinNearTheAxes) {
  const bool oldRoutine = OldRoutine();
  std::mt19937 rng(oldRoutine ? 177 : 178);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  // Image memory up to the very end, so that reads past an image's rows find bytes too.
  for (uint32_t a = 0x70000; a < platform::kMemorySize; ++a) *platform::MemAt(a) = uint8_t(rng());
  const uint16_t sizes[] = {256, 320, 512, 768, 1024, 2048, 4096};
  const uint16_t scales[] = {256, 213, 512, 128};
  const uint8_t thresholds[] = {250, 255, 200};
  int drawn = 0, changed = 0;

  for (int iter = 0; iter < 1500; ++iter) {
    const Screen scr = kScreens[pick(5)];
    UsePlanarScreen(scr.w, scr.h, 0);
    auto& vs = zfmx2::VideoState;
    vs.ActivePage = uint16_t(pick(5));
    // Now and then a page just below the end of the plane: rows run round its end.
    vs.ActivePageOffset = pick(4) == 0 ? uint16_t(0x10000 - pick(vs.BytesPerLine * 40 + 1))
                                       : vs.PageOffsets[vs.ActivePage % vs.PageCount];
    VerticalScale = scales[pick(4)];
    SpriteOptions = uint8_t((pick(2) ? kInterpolate : 0) | (pick(4) << 1));
    DitherByPage = uint8_t(pick(2));
    MagnifiedOnly = 0;
    SignedHotSpots = uint8_t(pick(2));
    EdgeBias = uint8_t(pick(3));
    ShadeThreshold = thresholds[pick(3)];
    ImageBankBits = uint8_t(pick(5));
    // Banks anywhere, now and then right below the end of memory.
    for (int k = 0; k < kImageBanks; ++k)
      ImageBanks[k] = uint16_t(pick(3) == 0 ? 0xFFFF - pick(0x1100) : 0x2000 + pick(0x8000));
    for (uint16_t n = 0; n < 8; ++n) {
      const int w = pick(3) ? 1 + pick(255) : 200 + pick(56), h = 1 + pick(pick(4) ? 64 : 255);
      PutShape(n, SpriteShape{uint16_t(pick(2) ? rng() : 0xFFFF - pick(0x1100)), uint8_t(w), uint8_t(h),
                              uint8_t(pick(w)), uint8_t(pick(h)), uint8_t(rng())});
    }
    RandomClipAndPlanes(rng, scr);
    platform::OutW(0x3CE, 0xFF08);  // plain write mode 0: the row loops draw

    // The anchor anywhere around the clip rectangle: sprites partly off screen.
    const int16_t x = int16_t(SpriteClip.x1 - 100 + pick(SpriteClip.x2 - SpriteClip.x1 + 201));
    const int16_t y = int16_t(SpriteClip.y1 - 60 + pick(SpriteClip.y2 - SpriteClip.y1 + 121));
    const uint8_t flags = uint8_t(rng() & ~(pick(8) ? kBlockSprite : 0));
    const uint16_t shape = (flags & kBlockSprite) ? uint16_t(rng()) : uint16_t(pick(8));
    // Sizes down to 128: zoom 1/2, where a row's texels nearly fill a window's 128 bytes.
    const uint16_t size = pick(3) ? sizes[pick(7)] : uint16_t(128 + pick(pick(2) ? 160 : 3969));
    const uint8_t angle = uint8_t(64 * pick(4) + pick(9) - 4);  // within 4 steps of an axis
    const uint16_t table = uint16_t(pick(4));

    const Drawn d = DrawBoth(x, y, shape, size, angle, flags, table);
    const Snapshot &before = d.before, &afterFast = d.afterFast;
    const uint8_t r1 = d.fast;

    SCOPED_TRACE(Describe(iter, x, y, shape, size, angle, flags) + " page " +
                 std::to_string(vs.ActivePageOffset));
    ASSERT_EQ(r1, d.twin);
    ASSERT_EQ(FirstDifference(*afterFast.vga, vga::State()), "");
    if (r1) {
      ++drawn;
      changed += std::memcmp(before.vga->planes, afterFast.vga->planes, sizeof before.vga->planes) != 0;
    }
  }
  EXPECT_GT(drawn, 700);
  EXPECT_GT(changed, 600);
}

// Every mode of the driver's table, the chained ones in chain-4 memory, where a pass's writes
// land only in the columns whose CPU offset has its plane in the low two bits, and every read
// loads the latches from all four planes: random calls at any position, angle and zoom, pages
// that wrap the 64 KB window, shade codes dense, rare (254 alone) or none (255), and now and
// then a write state that is not plain.
TEST_P(SpriteTwin, EqualsItsSlowTwinInEveryModeOfTheTable) {
  std::mt19937 rng(OldRoutine() ? 277 : 278);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const uint16_t modes = mode_test::TableModes();
  ASSERT_EQ(modes, 172);
  const uint8_t thresholds[] = {250, 255, 254, 200};
  int drawn = 0, changed = 0, latched = 0;
  for (uint16_t mode = 1; mode <= modes; ++mode) {
    mode_test::UseTableMode(mode);
    const int calls = zfmx2::VideoState.PlanarLayout ? 3 : 16;  // the chained paths are the new ones
    for (int call = 0; call < calls; ++call) {
      mode_test::UseTableMode(mode);
      auto& vs = zfmx2::VideoState;
      const Screen scr{vs.ScreenWidth, vs.ScreenHeight};
      vs.ActivePage = uint16_t(pick(vs.PageCount));
      vs.ActivePageOffset = pick(4) == 0 ? uint16_t(rng()) : vs.PageOffsets[vs.ActivePage];
      vs.WritePlane = uint16_t(pick(4));
      vs.ReadPlane = uint16_t(pick(4));
      VerticalScale = uint16_t(pick(3) ? 256 : 128 + pick(400));
      SpriteOptions = uint8_t((pick(2) ? kInterpolate : 0) | (pick(8) == 0 ? kRawDraw : 0) | (pick(4) << 1));
      DitherByPage = uint8_t(pick(2));
      MagnifiedOnly = uint8_t(pick(3) == 0);
      SignedHotSpots = uint8_t(pick(2));
      EdgeBias = uint8_t(pick(3));
      ShadeThreshold = thresholds[pick(4)];
      ImageBankBits = uint8_t(pick(5));
      for (int k = 0; k < kImageBanks; ++k) ImageBanks[k] = uint16_t(0x2000 + pick(0x4000));
      for (uint16_t n = 0; n < 8; ++n) {
        const int w = 1 + pick(pick(4) ? 96 : 255), h = 1 + pick(pick(4) ? 64 : 255);
        PutShape(n, SpriteShape{uint16_t(rng()), uint8_t(w), uint8_t(h), uint8_t(pick(w)), uint8_t(pick(h)),
                                uint8_t(rng())});
      }
      if (call % 4 == 0) {
        RandomClipAndPlanes(rng, scr);
      } else {
        const int x1 = pick(scr.w), y1 = pick(scr.h);
        Clip(x1, y1, x1 + pick(scr.w - x1), y1 + pick(scr.h - y1));
      }
      vga::State().latch[pick(4)] = uint8_t(rng());
      platform::OutW(0x3CE, 0xFF08);  // plain write mode 0 ...
      platform::OutW(0x3CE, 0x0001);
      if (pick(10) == 0)
        platform::OutW(0x3CE, uint16_t(0x0008 | (uint16_t(rng() & 0xFF) << 8)));  // ... or a bit mask
      else if (pick(10) == 0)
        platform::OutW(0x3CE, uint16_t(0x0001 | (uint16_t(1 + pick(15)) << 8)));  // ... or set/reset

      const int16_t x = int16_t(SpriteClip.x1 - 60 + pick(SpriteClip.x2 - SpriteClip.x1 + 121));
      const int16_t y = int16_t(SpriteClip.y1 - 40 + pick(SpriteClip.y2 - SpriteClip.y1 + 81));
      const uint8_t flags = uint8_t(rng());
      const uint16_t shape = (flags & kBlockSprite) ? uint16_t(rng()) : uint16_t(pick(8));
      const uint16_t size = RandomSize(rng);
      const uint8_t angle = pick(3) ? uint8_t(rng()) : uint8_t(64 * pick(4) + pick(9) - 4);
      const uint16_t table = uint16_t(pick(4));

      const Drawn d = DrawBoth(x, y, shape, size, angle, flags, table);
      SCOPED_TRACE(Describe(call, x, y, shape, size, angle, flags) + " mode " + std::to_string(mode) +
                   " page " + std::to_string(vs.ActivePageOffset) + " T " + std::to_string(ShadeThreshold));
      ASSERT_EQ(d.fast, d.twin);
      ASSERT_EQ(FirstDifference(*d.afterFast.vga, vga::State()), "");
      ASSERT_EQ(std::memcmp(&d.afterFast.video, &zfmx2::VideoState, sizeof d.afterFast.video), 0);
      if (d.fast) {
        ++drawn;
        changed +=
            std::memcmp(d.before.vga->planes, d.afterFast.vga->planes, sizeof d.before.vga->planes) != 0;
        latched += std::memcmp(d.before.vga->latch, d.afterFast.vga->latch, sizeof d.before.vga->latch) != 0;
      }
    }
  }
  EXPECT_GT(drawn, 450);
  EXPECT_GT(changed, 350);
  EXPECT_GT(latched, 90);
}

// A clip that reaches past the screen's right edge: a plane's columns then outnumber its bytes
// per line, so one byte is written by two columns on different rows. The columns are drawn
// left to right, each top to bottom: the later column's write is the one that stays.
class ClipPastTheScreen : public ::testing::TestWithParam<std::tuple<bool, VectorPath>> {
 protected:
  void SetUp() override {
    const VectorPath path = std::get<1>(GetParam());
    if (const std::string why = vector_paths::WhyNotRun(modexkit::cpu::VectorPathName(path),
                                                        modexkit::cpu::VectorPathSupported(path));
        !why.empty())
      GTEST_SKIP() << why;
    ASSERT_TRUE(modexkit::cpu::ForceVectorPath(path));
    ASSERT_EQ(modexkit::cpu::ActiveVectorPath(), path)
        << "the tests would run another path under this one's name";
    ResetEngine();
  }
  void TearDown() override { modexkit::cpu::ResetVectorPath(); }
};

TEST_P(ClipPastTheScreen, LaterColumnsWriteLast) {
  const SpriteFn draw = std::get<0>(GetParam()) ? DrawSpriteOld : DrawSpriteNew;
  UsePlanarScreen(8, 2);  // two bytes a line in each plane
  FillScreen(0);
  Clip(0, 0, 15, 1);
  PutImage(0, 16, 2, [](int u, int v) { return 1 + u + 7 * v; });
  PutShape(0, SpriteShape{0, 16, 2, 0, 0, 0});
  ASSERT_EQ(draw(0, 0, 0, 256, 0, 0, 0), 1);
  // Column x of plane x & 3 is byte x / 4 + 2y on row y; of the two columns writing byte j
  // (2..3), x = 4j + p on row 0 comes later than x = 4(j - 2) + p on row 1.
  for (int p = 0; p < 4; ++p) {
    for (int j = 0; j < 6; ++j) {
      const int expect = j < 4 ? 1 + 4 * j + p : 4 * j + p;
      EXPECT_EQ(vga::State().planes[p][j], expect) << "plane " << p << " byte " << j;
    }
    EXPECT_EQ(vga::State().planes[p][6], 0) << "plane " << p;
  }
}

// A clip far past the bottom edge: 3301 rows of 20 bytes run round the 64 KB plane, and column
// x - 16 on row y + 3277 lands on the byte of column x on row y. Both routines, stretched tall.
TEST_P(ClipPastTheScreen, RowsRunningRoundThePlaneKeepTheColumnOrder) {
  const bool oldRoutine = std::get<0>(GetParam());
  std::mt19937 rng(5);
  for (uint32_t a = 0x20000; a < 0x70000; ++a) *platform::MemAt(a) = uint8_t(rng() % 250);
  UsePlanarScreen(80, 200);
  FillScreen(0);
  Clip(0, 0, 79, 3300);
  PutShape(0, SpriteShape{0, 80, 255, 0, 0, 0});
  VerticalScale = 256 * 13;  // 255 image rows over 3315 screen rows
  auto before = std::make_unique<vga::VgaState>(vga::State());
  const SpriteFn fast = oldRoutine ? DrawSpriteOld : DrawSpriteNew;
  ASSERT_EQ(fast(0, 0, 0, 256, 0, 0, 0), 1);
  auto afterFast = std::make_unique<vga::VgaState>(vga::State());
  vga::State() = *before;
  ASSERT_EQ(
      oldRoutine ? reference::SpriteOld(0, 0, 0, 256, 0, 0, 0) : reference::SpriteNew(0, 0, 0, 256, 0, 0, 0),
      1);
  EXPECT_EQ(FirstDifference(*afterFast, vga::State()), "");
}

INSTANTIATE_TEST_SUITE_P(Routines, ClipPastTheScreen,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::ValuesIn(engine_paths::kEnginePaths)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Old_" : "New_") +
                                  modexkit::cpu::VectorPathName(std::get<1>(info.param));
                         });

// The VGA's CPU write path in any state: chain-4, the write modes, rotation and logic, set/reset,
// bit mask, latches. Any of them sends the sprites through the card byte by byte.
void RandomWritePath(std::mt19937& rng) {
  auto& card = vga::State();
  card.seq[4] = uint8_t((card.seq[4] & ~0x08) | (rng() % 3 == 0 ? 0x08 : 0));
  card.gc[5] = uint8_t((card.gc[5] & ~3) | (rng() & 3));
  card.gc[3] = uint8_t(rng());
  card.gc[0] = uint8_t(rng());
  card.gc[1] = uint8_t(rng());
  card.gc[8] = rng() % 2 ? uint8_t(rng()) : 0xFF;
  for (auto& l : card.latch) l = uint8_t(rng());
}

// The corners the random calls above leave out: every mode of the driver's table, the linear
// (chained) ones too, and planar screens of any width from 1 to 520; clips reaching past the
// screen's right and bottom edges, up to the last row and column; the card's write path in any
// state; images, blocks, tables and palettes at the top of emulated memory; images of shade
// codes only at thresholds 246 to 248; sizes and vertical scales up to 65535. All of emulated
// memory and the driver's state must come out as the twin leaves them.
TEST_P(SpriteTwin, EqualsItsSlowTwinAtTheEdges) {
  const bool oldRoutine = OldRoutine();
  std::mt19937 rng(oldRoutine ? 277 : 278);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  zfmx2::DriverInit();
  const zfmx2::VideoStateRec table = zfmx2::VideoState;
  ASSERT_EQ(table.ModeCount, 172);
  std::vector<uint8_t> memoryBefore(platform::kMemorySize), memoryFast(platform::kMemorySize);
  uint8_t* const memory = platform::MemAt(0u);
  int drawn = 0, linear = 0, past = 0, shaded = 0, modes = 0;

  for (int iter = 0; iter < 1200; ++iter) {
    // Memory above the fixture's tables: random bytes, or shade codes only.
    if (iter % 40 == 0) {
      const bool codes = pick(2) == 0;
      ShadeThreshold = uint8_t(246 + pick(3));
      for (uint32_t a = 0x20000; a < platform::kMemorySize; ++a)
        memory[a] = codes && (a < 0x50000 || a >= 0x70000)
                        ? uint8_t(ShadeThreshold + rng() % (255u - ShadeThreshold))
                        : uint8_t(rng());
      // The fixture's remap tables map into shade codes too.
      if (codes)
        for (uint32_t a = 0x60000; a < 0x70000; ++a)
          memory[a] = uint8_t(ShadeThreshold + rng() % (255u - ShadeThreshold));
      shaded += codes;
    } else if (pick(4) == 0) {
      ShadeThreshold = uint8_t(pick(2) ? 246 + pick(3) : 200 + pick(56));
    }
    auto& vs = zfmx2::VideoState;
    uint16_t w, h;
    if (pick(2) == 0) {
      vs = table;
      zfmx2::SetMode(uint16_t(1 + modes++ % table.ModeCount));  // every mode in turn
      w = vs.ScreenWidth;
      h = vs.ScreenHeight;
      zfmx2::SetActivePage(uint16_t(pick(vs.PageCount)));
      linear += vs.PlanarLayout == 0;
    } else {
      w = uint16_t(1 + pick(pick(2) ? 64 : 520));  // narrow ones often: few bytes a line
      h = uint16_t(1 + pick(pick(3) ? 64 : 600));
      UsePlanarScreen(w, h);
      vs.ActivePage = uint16_t(pick(5));
    }
    if (pick(4) == 0) vs.ActivePageOffset = uint16_t(rng());  // rows that run round the plane
    vs.WritePlane = uint16_t(pick(5));
    vs.ReadPlane = uint16_t(pick(5));
    for (auto& p : vga::State().planes)
      for (uint32_t i = 0; i < vga::kPlaneSize; i += 4) {
        const uint32_t r = rng();
        std::memcpy(p + i, &r, 4);
      }
    if (pick(3) == 0) RandomWritePath(rng);

    // A clip inside the screen, just past its edges, far past them or up to the last column or
    // row: a long side with a short other one, to keep the pixel count small.
    const auto side = [&](uint16_t size, bool longSide) {
      const int a = pick(8) == 0 ? size + pick(64) : pick(size);
      int b;
      switch (pick(6)) {
        case 0:
          b = size - 1;
          break;
        case 1:
          b = size + pick(4);
          break;
        case 2:
          b = longSide ? 65535 : a + pick(24);
          break;
        case 3:
          b = a + pick(600);
          break;
        default:
          b = a + pick(size);
          break;
      }
      return std::pair<int, int>(a, b > 65535 ? 65535 : b);
    };
    const bool tall = pick(2) == 0;
    const auto [x1, x2] = side(w, !tall);
    const auto [y1, y2] = side(h, tall);
    Clip(x1, y1, x2, y2);
    past += x2 >= w || y2 >= h;

    VerticalScale = pick(8) == 0 ? uint16_t(rng()) : uint16_t(pick(2) ? 256 : 128 + pick(512));
    SpriteOptions = uint8_t((pick(2) ? kInterpolate : 0) | (pick(6) == 0 ? kRawDraw : 0) | (pick(4) << 1));
    DitherByPage = uint8_t(pick(2));
    MagnifiedOnly = uint8_t(pick(3) == 0);
    SignedHotSpots = uint8_t(pick(2));
    EdgeBias = uint8_t(pick(3));
    ImageBankBits = uint8_t(pick(6));
    // Banks, blocks, tables and palettes anywhere, now and then at the top of memory.
    const auto seg = [&](int span) {
      return uint16_t(pick(3) == 0 ? 0xFFFF - pick(span) : 0x2000 + pick(0xC000));
    };
    for (int k = 0; k < kImageBanks; ++k) ImageBanks[k] = seg(0x1100);
    BlockMemory = seg(0x1100);
    ShadeTables = seg(0x0E00);
    RemapTables = seg(0x0500);
    NibblePalettes = seg(0x0100);
    for (uint16_t n = 0; n < 8; ++n) {
      const int sw = 1 + pick(pick(4) ? 64 : 255), sh = 1 + pick(pick(4) ? 48 : 255);
      PutShape(n, SpriteShape{uint16_t(pick(2) ? rng() : 0xFFFF - pick(0x1100)), uint8_t(sw), uint8_t(sh),
                              uint8_t(pick(3) ? pick(sw) : rng()), uint8_t(pick(3) ? pick(sh) : rng()),
                              uint8_t(rng())});
    }

    const int16_t x = int16_t(x1 - 64 + pick(x2 - x1 + 129));
    const int16_t y = int16_t(y1 - 64 + pick(y2 - y1 + 129));
    const uint8_t flags = uint8_t(rng());
    const uint16_t shape = (flags & kBlockSprite) ? uint16_t(rng()) : uint16_t(pick(8));
    const uint16_t size = pick(4) == 0 ? uint16_t(4097 + pick(65535 - 4096)) : RandomSize(rng);
    const uint8_t angle = uint8_t(rng());
    const uint16_t tableIndex = uint16_t(rng());

    std::memcpy(memoryBefore.data(), memory, platform::kMemorySize);
    const Drawn d = DrawBoth(x, y, shape, size, angle, flags, tableIndex);
    // DrawBoth put the card back before the twin drew; memory goes back too, compared first.
    std::memcpy(memoryFast.data(), memory, platform::kMemorySize);
    SCOPED_TRACE(Describe(iter, x, y, shape, size, angle, flags) + " screen " + std::to_string(w) + "x" +
                 std::to_string(h) + (vs.PlanarLayout ? " planar" : " linear") + " clip " +
                 std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) + "," +
                 std::to_string(y2) + " page " + std::to_string(vs.ActivePageOffset) + " T " +
                 std::to_string(ShadeThreshold));
    ASSERT_EQ(d.fast, d.twin);
    ASSERT_EQ(FirstDifference(*d.afterFast.vga, vga::State()), "");
    ASSERT_EQ(std::memcmp(&d.afterFast.video, &vs, sizeof vs), 0) << "the driver's state";
    ASSERT_TRUE(memoryFast == memoryBefore) << "the fast routine wrote into emulated memory";
    ASSERT_EQ(std::memcmp(memory, memoryBefore.data(), platform::kMemorySize), 0)
        << "the twin wrote into memory";
    drawn += d.fast;
  }
  EXPECT_GT(drawn, 500);
  EXPECT_GT(linear, 100);
  EXPECT_GT(past, 500);
  EXPECT_GE(shaded, 5);
  EXPECT_GT(modes, 2 * table.ModeCount);
}

INSTANTIATE_TEST_SUITE_P(Routines, SpriteTwin,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(VectorPath::Plain, VectorPath::Avx2,
                                                              VectorPath::Avx512)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "Old_" : "New_") +
                                  modexkit::cpu::VectorPathName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace sprite_test
