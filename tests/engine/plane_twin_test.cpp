// The fast renderers against their per-pixel twins on random levels, windows and screens, on
// every vector path this machine can run (the plain C++ one included).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_internal.h"
#include "engine_paths.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/torvel09/plane.h"
#include "mode_fixture.h"
#include "modexkit/zfmx2.h"
#include "plane_reference.h"
#include "plane_fixture.h"
#include "vector_path_skip.h"

namespace {

using namespace plane_test;
using Renderer = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);

struct RendererPair {
  const char* name;
  Renderer fast, twin;
};
const RendererPair kRenderers[] = {
    {"DrawLevelOld", torvel09::DrawLevelOld, torvel09::reference::DrawLevelOld},
    {"DrawPlaneOld", torvel09::DrawPlaneOld, torvel09::reference::DrawPlaneOld},
    {"DrawLevelNew", torvel09::DrawLevelNew, torvel09::reference::DrawLevelNew},
    {"DrawPlaneNew", torvel09::DrawPlaneNew, torvel09::reference::DrawPlaneNew},
};

class Twins : public ::testing::TestWithParam<modexkit::cpu::VectorPath> {
 protected:
  void SetUp() override {
    const modexkit::cpu::VectorPath path = GetParam();
    if (const std::string why = vector_paths::WhyNotRun(modexkit::cpu::VectorPathName(path),
                                                        modexkit::cpu::VectorPathSupported(path));
        !why.empty())
      GTEST_SKIP() << why;
    ASSERT_TRUE(modexkit::cpu::ForceVectorPath(path));
    ASSERT_EQ(modexkit::cpu::ActiveVectorPath(), path)
        << "the tests would run another path under this one's name";
  }
  void TearDown() override { modexkit::cpu::ResetVectorPath(); }

  std::mt19937 rng{20240611};
  uint32_t Rand(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
  bool Chance(uint32_t percent) { return Rand(100) < percent; }

  // A level where the map, blocks and shade tables are (the fixture's segments unless moved).
  void RandomLevel() {
    uint8_t* map = platform::MemAt(platform::FarPtr(torvel09::MapMemory, 0));
    for (uint32_t i = 0; i < 0x10000; ++i) map[i] = uint8_t(Rand(256));
    uint8_t* blocks = platform::MemAt(platform::FarPtr(torvel09::BlockMemory, 0));
    // Shade codes from 250 up, or from 247 up (eight tables at the lowest threshold that the
    // vector paths shade in registers); now and then one code only, as in the demo, where a
    // pixel's stacked codes all take the same table.
    const uint32_t lowCode = Chance(30) ? 247 : 250;
    const uint32_t codes = Chance(25) ? 1 : 255 - lowCode;
    const uint32_t firstCode = lowCode + Rand(255 - lowCode - codes + 1);
    for (uint32_t b = 0; b < 256; ++b) {
      // Blocks range from solid to see-through, some with shade codes.
      const uint32_t clear = Rand(4) == 0 ? 0 : Rand(101), shaded = Rand(3) == 0 ? 0 : Rand(40);
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t r = Rand(100);
        blocks[b * 256 + i] = r < clear            ? 255
                              : r < clear + shaded ? uint8_t(firstCode + Rand(codes))
                                                   : uint8_t(Rand(lowCode));
      }
    }
    uint8_t* shades = platform::MemAt(platform::FarPtr(torvel09::ShadeTables, 0));
    for (uint32_t i = 0; i < 0x10000; ++i) shades[i] = uint8_t(Rand(256));
    for (int k = 0; k < torvel09::kLevelPlanes; ++k) RandomPlane(k);
    torvel09::ShadeThreshold = RandomThreshold();
    torvel09::LevelOriginX = Chance(70) ? 0 : uint16_t(Rand(65536));
    torvel09::LevelOriginY = Chance(70) ? 0 : uint16_t(Rand(65536));
  }

  // 250 as in the demo, 255 (no shading), the edges of in-register shading (eight tables at
  // 247, nine at 246), or anything.
  uint8_t RandomThreshold() {
    if (Chance(40)) return 250;
    if (Chance(50)) return 255;
    if (Chance(50)) return uint8_t(246 + Rand(10));
    return uint8_t(Rand(256));
  }

  void RandomPlane(int k) {
    torvel09::MapWidth[k] = Chance(5) ? 0 : uint16_t(1 + Rand(Chance(20) ? 400 : 40));
    torvel09::MapHeight[k] = Chance(5) ? 0 : uint16_t(1 + Rand(Chance(20) ? 300 : 12));
    torvel09::MapOffset[k] = Chance(50) ? uint16_t(k * 8192) : uint16_t(Rand(65536));
    torvel09::ScrollFactor[k] =
        Chance(80) ? platform::Real6FromRatio(1, k + 1) : platform::Real6FromRatio(Rand(7), 1 + Rand(5));
  }

  uint16_t RandomStart(uint16_t size) {
    if (Chance(5)) return uint16_t(size + Rand(100));  // wholly past the edge
    return Chance(10) ? uint16_t(Rand(8)) : uint16_t(Rand(size));
  }
  uint16_t RandomEnd(uint16_t start, uint16_t size, uint32_t span) {
    if (Chance(4)) return uint16_t(start - 1 - Rand(3));  // empty
    if (Chance(4)) return 65535;                          // far past the edge
    if (Chance(8)) return start;                          // one pixel
    if (Chance(5)) return uint16_t(size + Rand(50));      // clamped
    if (Chance(15)) return uint16_t(start + Rand(size));  // wide: several vector groups and a tail
    return uint16_t(start + Rand(span));
  }

  std::string Describe(const RendererPair& r, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t sx,
                       uint16_t sy, uint16_t plane) {
    std::ostringstream s;
    const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
    s << r.name << "(" << x1 << "," << y1 << "," << x2 << "," << y2 << ", scroll " << sx << "," << sy
      << ", plane " << plane << ") on " << vs.ScreenWidth << "x" << vs.ScreenHeight << " page "
      << vs.ActivePage << " T=" << int(torvel09::ShadeThreshold) << " origin " << torvel09::LevelOriginX
      << "," << torvel09::LevelOriginY;
    for (int k = 0; k < 4; ++k)
      s << " | map" << k << " " << torvel09::MapWidth[k] << "x" << torvel09::MapHeight[k] << "@"
        << torvel09::MapOffset[k];
    return s.str();
  }
};

bool SameRegisters(const platform::vga::VgaState& a, const platform::vga::VgaState& b) {
  return a.seqIndex == b.seqIndex && a.gcIndex == b.gcIndex && std::memcmp(a.seq, b.seq, sizeof a.seq) == 0 &&
         std::memcmp(a.gc, b.gc, sizeof a.gc) == 0 && std::memcmp(a.latch, b.latch, sizeof a.latch) == 0;
}

// Draws one call with the fast renderer and its twin from the same card and driver state and
// compares the planes, the registers and latches, the driver's state and the port writes. The
// card is left as it was before; `drew` tells whether the call changed a plane byte.
::testing::AssertionResult DrawBothAlike(const RendererPair& r, uint16_t x1, uint16_t y1, uint16_t x2,
                                         uint16_t y2, uint16_t sx, uint16_t sy, uint16_t plane,
                                         const std::string& what, bool& drew) {
  platform::vga::VgaState& card = platform::vga::State();
  static const auto start = std::make_unique<platform::vga::VgaState>();
  static const auto afterFast = std::make_unique<platform::vga::VgaState>();
  *start = card;
  const zfmx2::VideoStateRec video = zfmx2::VideoState;
  r.fast(x1, y1, x2, y2, sx, sy, 1, plane);
  *afterFast = card;
  card = *start;
  r.twin(x1, y1, x2, y2, sx, sy, 1, plane);
  if (!SameRegisters(*afterFast, card))
    return ::testing::AssertionFailure() << "registers or latches: " << what;
  for (int p = 0; p < 4; ++p) {
    const int diff = std::memcmp(afterFast->planes[p], card.planes[p], platform::vga::kPlaneSize);
    if (diff != 0) {
      uint32_t at = 0;
      while (afterFast->planes[p][at] == card.planes[p][at]) ++at;
      return ::testing::AssertionFailure()
             << "plane " << p << " offset " << at << ": fast " << int(afterFast->planes[p][at]) << ", twin "
             << int(card.planes[p][at]) << ": " << what;
    }
  }
  if (std::memcmp(&video, &zfmx2::VideoState, sizeof video) != 0)
    return ::testing::AssertionFailure() << "VideoState changed: " << what;
  drew = std::memcmp(start->planes, card.planes, sizeof card.planes) != 0;

  // The port writes themselves, in order.
  LogPorts();
  r.fast(x1, y1, x2, y2, sx, sy, 1, plane);
  const auto fastLog = PortLog();
  LogPorts();
  r.twin(x1, y1, x2, y2, sx, sy, 1, plane);
  const bool sameLog = fastLog == PortLog();
  RestoreVga();
  card = *start;
  if (!sameLog) return ::testing::AssertionFailure() << "port writes: " << what;
  return ::testing::AssertionSuccess();
}

TEST_P(Twins, FastRenderersMatchTheirTwinsPixelAndRegisterAlike) {
  PowerOnLevel();
  platform::vga::VgaState& card = platform::vga::State();
  int drawnCases = 0;
  for (int round = 0; round < 3000; ++round) {
    if (round % 50 == 0) RandomLevel();
    if (round % 10 == 0) {
      do {  // 440 and 512 wide have no 600-row mode: a page would not fit
        SetPlanarScreen(kPlanarWidths[Rand(std::size(kPlanarWidths))],
                        kPlanarHeights[Rand(std::size(kPlanarHeights))]);
      } while (zfmx2::VideoState.PageCount == 0);
      const uint16_t page = uint16_t(Rand(zfmx2::VideoState.PageCount));
      zfmx2::VideoState.ActivePage = page;
      zfmx2::VideoState.ActivePageOffset = zfmx2::VideoState.PageOffsets[page];
      // Now and then a page that runs past the end of the 64 KB planes: its rows wrap to the start.
      if (Chance(20)) zfmx2::VideoState.ActivePageOffset = uint16_t(65536 - 1 - Rand(20000));
      for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < platform::vga::kPlaneSize; ++i) card.planes[p][i] = uint8_t(Rand(256));
    }
    if (Chance(3)) RandomPlane(int(Rand(4)));
    if (Chance(5)) torvel09::ShadeThreshold = RandomThreshold();
    const RendererPair& r = kRenderers[Rand(4)];
    const uint16_t sw = zfmx2::VideoState.ScreenWidth, sh = zfmx2::VideoState.ScreenHeight;
    const bool whole = Chance(1);
    const uint16_t x1 = whole ? 0 : RandomStart(sw), y1 = whole ? 0 : RandomStart(sh);
    const uint16_t x2 = whole ? 65535 : RandomEnd(x1, sw, 70), y2 = whole ? 65535 : RandomEnd(y1, sh, 50);
    const uint16_t sx = uint16_t(Chance(10) ? 65535 - Rand(64) : Rand(65536));
    const uint16_t sy = uint16_t(Chance(10) ? 65535 - Rand(64) : Rand(65536));
    const uint16_t plane = uint16_t(Chance(5) ? 4 + Rand(300) : Rand(4) | (Rand(256) << 8));
    // Now and then the CPU write path is not plain, and the bytes must still land as the card puts them.
    card.gc[8] = Chance(3) ? uint8_t(Rand(256)) : 0xFF;
    card.seq[2] = uint8_t(Rand(16));
    card.gc[4] = uint8_t(Rand(4));
    bool drew = false;
    ASSERT_TRUE(
        DrawBothAlike(r, x1, y1, x2, y2, sx, sy, plane, Describe(r, x1, y1, x2, y2, sx, sy, plane), drew));
    drawnCases += drew;
  }
  // The generator must mostly produce windows that draw something.
  EXPECT_GT(drawnCases, 1500);
}

// Every mode of the driver's table, the chained ones in chain-4 memory, where a pass's bytes
// land only at the CPU offsets of its own plane (ofs & 3) and go straight there when the write
// state is plain: windows at odd and even columns, pages that wrap the 64 KB window, now and
// then a write state that is not plain (a bit mask, set/reset on some planes).
TEST_P(Twins, EveryModeOfTheTableMatchesTheTwins) {
  PowerOnLevel();
  platform::vga::VgaState& card = platform::vga::State();
  const uint16_t modes = mode_test::TableModes();
  ASSERT_EQ(modes, 172);
  int drawnCases = 0, chainedModes = 0;
  for (uint16_t mode = 1; mode <= modes; ++mode) {
    if (mode % 16 == 1) RandomLevel();
    mode_test::UseTableMode(mode);
    const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
    chainedModes += vs.PlanarLayout == 0;
    for (int p = 0; p < 4; ++p)
      for (uint32_t i = 0; i < platform::vga::kPlaneSize; i += 4) {
        const uint32_t r = uint32_t(rng());
        std::memcpy(card.planes[p] + i, &r, 4);
      }
    const int rounds = vs.PlanarLayout ? 3 : 12;  // the chained paths are the new ones
    for (int round = 0; round < rounds; ++round) {
      const uint16_t page = uint16_t(Rand(vs.PageCount));
      zfmx2::VideoState.ActivePage = page;
      zfmx2::VideoState.ActivePageOffset = Chance(25) ? uint16_t(Rand(65536)) : vs.PageOffsets[page];
      const RendererPair& r = kRenderers[Rand(4)];
      const uint16_t sw = vs.ScreenWidth, sh = vs.ScreenHeight;
      const bool whole = Chance(4);
      const uint16_t x1 = whole ? 0 : RandomStart(sw), y1 = whole ? 0 : RandomStart(sh);
      const uint16_t x2 = whole ? 65535 : RandomEnd(x1, sw, 90), y2 = whole ? 65535 : RandomEnd(y1, sh, 40);
      const uint16_t sx = uint16_t(Rand(65536)), sy = uint16_t(Rand(65536));
      const uint16_t plane = uint16_t(Chance(5) ? 4 + Rand(300) : Rand(4));
      card.gc[8] = Chance(8) ? uint8_t(Rand(256)) : 0xFF;
      card.gc[1] = Chance(8) ? uint8_t(Rand(16)) : 0;
      card.gc[0] = uint8_t(Rand(16));
      card.seq[2] = uint8_t(Rand(16));
      card.gc[4] = uint8_t(Rand(4));
      bool drew = false;
      ASSERT_TRUE(DrawBothAlike(
          r, x1, y1, x2, y2, sx, sy, plane,
          "mode " + std::to_string(mode) + " " + Describe(r, x1, y1, x2, y2, sx, sy, plane), drew));
      drawnCases += drew;
    }
  }
  EXPECT_EQ(chainedModes, 44);
  EXPECT_GT(drawnCases, 500);
}

// The corners the random windows above leave out: every mode of the driver's table, the linear
// (chained) ones too, and planar screens of any width from 1 to 520; the card's write path in
// any state (chain-4, write modes, rotation and logic, set/reset, bit mask, latches); map, blocks
// and shade tables at the top of emulated memory; levels of shade codes only at thresholds 246
// to 248. All of emulated memory and the driver's state must come out as the twin leaves them.
TEST_P(Twins, FastRenderersMatchTheirTwinsAtTheEdges) {
  PowerOnLevel();
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  zfmx2::DriverInit();
  const zfmx2::VideoStateRec table = zfmx2::VideoState;
  ASSERT_EQ(table.ModeCount, 172);
  platform::vga::VgaState& card = platform::vga::State();
  auto start = std::make_unique<platform::vga::VgaState>();
  auto afterFast = std::make_unique<platform::vga::VgaState>();
  std::vector<uint8_t> memoryBefore(platform::kMemorySize), memoryFast(platform::kMemorySize);
  uint8_t* const memory = platform::MemAt(0u);
  int drawnCases = 0, linear = 0, allShade = 0, modes = 0;
  for (int round = 0; round < 1500; ++round) {
    if (round % 30 == 0) {
      // Level data anywhere, now and then at the top of memory; blocks of any mix, or of shade
      // codes only (and clear pixels) at the thresholds around the in-register limit.
      const auto seg = [&](uint32_t span) {
        return uint16_t(Chance(35) ? 0xFFFF - Rand(span) : 0x2000 + Rand(0xC000));
      };
      torvel09::MapMemory = seg(0x1000);
      torvel09::BlockMemory = seg(0x1000);
      torvel09::ShadeTables = seg(0x1000);
      const bool codes = Chance(40);
      torvel09::ShadeThreshold = codes || Chance(50) ? uint8_t(246 + Rand(3)) : RandomThreshold();
      allShade += codes;
      for (uint32_t a = 0x20000; a < platform::kMemorySize; ++a) memory[a] = uint8_t(rng());
      uint8_t* blocks = platform::MemAt(platform::FarPtr(torvel09::BlockMemory, 0));
      const uint32_t t = torvel09::ShadeThreshold;
      for (uint32_t i = 0; i < 0x10000; ++i)
        if (codes) blocks[i] = Chance(10) ? 255 : uint8_t(t + Rand(255 - t));
      for (int k = 0; k < torvel09::kLevelPlanes; ++k) RandomPlane(k);
      torvel09::LevelOriginX = Chance(70) ? 0 : uint16_t(Rand(65536));
      torvel09::LevelOriginY = Chance(70) ? 0 : uint16_t(Rand(65536));
    }
    zfmx2::VideoStateRec& vs = zfmx2::VideoState;
    if (Chance(50)) {
      vs = table;
      zfmx2::SetMode(uint16_t(1 + modes++ % table.ModeCount));  // every mode in turn
      zfmx2::SetActivePage(uint16_t(Rand(vs.PageCount)));
      linear += vs.PlanarLayout == 0;
    } else {
      SetPlanarScreen(uint16_t(1 + Rand(520)), uint16_t(1 + Rand(Chance(70) ? 64 : 600)));
    }
    if (Chance(20)) vs.ActivePageOffset = uint16_t(Rand(65536));  // rows that run round the plane
    for (int p = 0; p < 4; ++p)
      for (uint32_t i = 0; i < platform::vga::kPlaneSize; i += 4) {
        const uint32_t bytes = rng();
        std::memcpy(card.planes[p] + i, &bytes, 4);
      }
    if (Chance(40)) {
      card.seq[4] = uint8_t((card.seq[4] & ~0x08) | (Chance(50) ? 0x08 : 0));
      card.gc[5] = uint8_t((card.gc[5] & ~3) | Rand(4));
      card.gc[3] = uint8_t(Rand(256));
      card.gc[0] = uint8_t(Rand(256));
      card.gc[1] = uint8_t(Rand(256));
      card.gc[8] = Chance(50) ? uint8_t(Rand(256)) : 0xFF;
      for (auto& l : card.latch) l = uint8_t(Rand(256));
    }
    card.seq[2] = uint8_t(Rand(16));
    card.gc[4] = uint8_t(Rand(4));

    const RendererPair& r = kRenderers[Rand(4)];
    const uint16_t sw = vs.ScreenWidth, sh = vs.ScreenHeight;
    // Windows up to the screen's last column and row, or clamped from past them.
    const uint16_t x1 = RandomStart(sw), y1 = RandomStart(sh);
    const uint16_t x2 = Chance(20) ? uint16_t(sw - 1) : RandomEnd(x1, sw, 70);
    const uint16_t y2 = Chance(20) ? uint16_t(sh - 1) : RandomEnd(y1, sh, 50);
    const uint16_t sx = uint16_t(Rand(65536)), sy = uint16_t(Rand(65536));
    const uint16_t plane = uint16_t(Rand(4) | (Rand(256) << 8));
    const std::string what = Describe(r, x1, y1, x2, y2, sx, sy, plane) +
                             (vs.PlanarLayout ? " planar" : " linear") + " seq4 " +
                             std::to_string(card.seq[4]) + " gc5 " + std::to_string(card.gc[5]) + " gc3 " +
                             std::to_string(card.gc[3]) + " gc1 " + std::to_string(card.gc[1]) + " gc8 " +
                             std::to_string(card.gc[8]);

    *start = card;
    const zfmx2::VideoStateRec video = vs;
    std::memcpy(memoryBefore.data(), memory, platform::kMemorySize);
    r.fast(x1, y1, x2, y2, sx, sy, 1, plane);
    *afterFast = card;
    std::memcpy(memoryFast.data(), memory, platform::kMemorySize);
    const zfmx2::VideoStateRec videoFast = vs;
    card = *start;
    vs = video;
    r.twin(x1, y1, x2, y2, sx, sy, 1, plane);
    ASSERT_TRUE(SameRegisters(*afterFast, card)) << what;
    for (int p = 0; p < 4; ++p) {
      if (std::memcmp(afterFast->planes[p], card.planes[p], platform::vga::kPlaneSize) != 0) {
        uint32_t at = 0;
        while (afterFast->planes[p][at] == card.planes[p][at]) ++at;
        FAIL() << "plane " << p << " offset " << at << ": fast " << int(afterFast->planes[p][at]) << ", twin "
               << int(card.planes[p][at]) << ": " << what;
      }
    }
    ASSERT_EQ(std::memcmp(&videoFast, &vs, sizeof vs), 0) << "the driver's state: " << what;
    ASSERT_TRUE(memoryFast == memoryBefore) << "the fast renderer wrote into emulated memory: " << what;
    ASSERT_EQ(std::memcmp(memory, memoryBefore.data(), platform::kMemorySize), 0)
        << "the twin wrote into memory: " << what;
    if (std::memcmp(start->planes, card.planes, sizeof card.planes) != 0) ++drawnCases;
  }
  EXPECT_GT(drawnCases, 700);
  EXPECT_GT(linear, 100);
  EXPECT_GE(allShade, 10);
  EXPECT_GT(modes, 2 * table.ModeCount);
}

// The table's mode of that size and layout (0 when there is none).
uint16_t TableModeOf(uint16_t width, uint16_t height, bool planar) {
  const uint16_t modes = mode_test::TableModes();
  for (uint16_t m = 1; m <= modes; ++m) {
    zfmx2::ApplyModeState(m);
    const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
    if (vs.ScreenWidth == width && vs.ScreenHeight == height && (vs.PlanarLayout != 0) == planar) return m;
  }
  return 0;
}

// The screens a program starts in most: planar 320x200 and 400x300, linear 320x200.
struct Screen {
  uint16_t width, height;
  bool planar;
};
constexpr Screen kScreens[] = {{320, 200, true}, {400, 300, true}, {320, 200, false}};
// No shading, shade tables looked up in registers on the vector paths that can (eight or fewer),
// and one table more than that.
constexpr uint8_t kThresholds[] = {255, 250, 246};

// Mode `mode` with a random active page, planes of random bytes and the card's write path plain
// (every byte lands as written, in planar memory straight in the planes) or not (a bit mask).
void UseScreen(uint16_t mode, bool plain, std::mt19937& rng) {
  mode_test::UseTableMode(mode);
  zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  vs.ActivePage = uint16_t(rng() % vs.PageCount);
  vs.ActivePageOffset = vs.PageOffsets[vs.ActivePage];
  platform::vga::VgaState& card = platform::vga::State();
  for (int p = 0; p < 4; ++p)
    for (uint32_t i = 0; i < platform::vga::kPlaneSize; ++i) card.planes[p][i] = uint8_t(rng() | 1);
  card.gc[1] = 0;
  card.gc[3] = 0;
  card.gc[5] = uint8_t(card.gc[5] & ~3);
  card.gc[8] = plain ? 0xFF : 0x5A;
}

// The pixels of the window that are not colour 0 after the fast renderer's call on a planar
// screen; the card is left as it was.
uint32_t PixelsNotColour0(const RendererPair& r, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                          uint16_t sx, uint16_t sy) {
  platform::vga::VgaState& card = platform::vga::State();
  static const auto before = std::make_unique<platform::vga::VgaState>();
  *before = card;
  r.fast(x1, y1, x2, y2, sx, sy, 1, 0);
  const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  uint32_t stray = 0;
  for (uint32_t y = y1; y <= std::min<uint32_t>(y2, vs.ScreenHeight - 1u); ++y)
    for (uint32_t x = x1; x <= std::min<uint32_t>(x2, vs.ScreenWidth - 1u); ++x)
      stray += ScreenPixel(x, y) != 0;
  card = *before;
  return stray;
}

// Every state a program draws in: no plane with a map (a title screen drawn before the level is
// loaded), one, some or all of them; each on every screen of kScreens, by every renderer, at
// every threshold of kThresholds; the level's map, blocks and shade tables low in memory or at
// its top; the whole screen or a window inside it; the write path plain or not. A plane without
// a map (no columns, no rows, or neither) is see-through: with none, the window is colour 0.
TEST_P(Twins, EveryStateAProgramDrawsIn) {
  PowerOnLevel();
  uint16_t modes[std::size(kScreens)];
  for (size_t i = 0; i < std::size(kScreens); ++i) {
    modes[i] = TableModeOf(kScreens[i].width, kScreens[i].height, kScreens[i].planar);
    ASSERT_NE(modes[i], 0) << kScreens[i].width << "x" << kScreens[i].height;
  }
  uint32_t round = 0, emptyChecked = 0;
  for (size_t screen = 0; screen < std::size(kScreens); ++screen) {
    for (const bool plain : {true, false}) {
      // Both places of the data on every screen, one with each write path.
      const bool top = (screen + plain) % 2 == 0;
      torvel09::MapMemory = top ? 0xFFFF : kMapSeg;
      torvel09::BlockMemory = top ? 0xFFFF : kBlockSeg;
      torvel09::ShadeTables = top ? 0xFFFF : kShadeSeg;
      RandomLevel();
      {
        UseScreen(modes[screen], plain, rng);
        const uint16_t sw = zfmx2::VideoState.ScreenWidth, sh = zfmx2::VideoState.ScreenHeight;
        for (uint32_t mapped = 0; mapped < 16; ++mapped) {
          for (int k = 0; k < torvel09::kLevelPlanes; ++k) {
            const uint32_t none = (mapped + uint32_t(k)) % 3;
            const bool has = (mapped >> k) & 1;
            torvel09::MapWidth[k] = has || none == 1 ? uint16_t(1 + Rand(40)) : 0;
            torvel09::MapHeight[k] = has || none == 2 ? uint16_t(1 + Rand(12)) : 0;
          }
          for (const RendererPair& r : kRenderers) {
            for (const uint8_t t : kThresholds) {
              torvel09::ShadeThreshold = t;
              const bool whole = ++round % 2 == 0;
              const uint16_t x1 = whole ? 0 : uint16_t(1 + Rand(7)), y1 = whole ? 0 : uint16_t(1 + Rand(7));
              const uint16_t x2 = whole ? 65535 : uint16_t(sw - 1 - Rand(7)),
                             y2 = whole ? 65535 : uint16_t(sh - 2);
              const uint16_t sx = uint16_t(Rand(65536)), sy = uint16_t(Rand(65536));
              const uint16_t plane = uint16_t(Rand(4));
              const std::string what = Describe(r, x1, y1, x2, y2, sx, sy, plane) +
                                       (kScreens[screen].planar ? " planar" : " linear") +
                                       (plain ? " plain" : " bit mask") +
                                       (top ? ", data at the top of memory" : "");
              const bool level = r.fast == torvel09::DrawLevelOld || r.fast == torvel09::DrawLevelNew;
              if (mapped == 0 && level && plain && kScreens[screen].planar) {
                ASSERT_EQ(PixelsNotColour0(r, x1, y1, x2, y2, sx, sy), 0u) << "pixels not colour 0: " << what;
                ++emptyChecked;
              }
              bool drew = false;
              ASSERT_TRUE(DrawBothAlike(r, x1, y1, x2, y2, sx, sy, plane, what, drew));
            }
          }
        }
      }
    }
  }
  EXPECT_GT(emptyChecked, 0u);
}

// Maps at the limits of their geometry, each plane a different case in a round: one cell, one
// row or one column of 65535 cells, 65535 x 65535 cells (offsets that wrap the 64 KB many times
// over), exactly 64 KB of cells; map offsets at 0, at the segment's last byte and just past its
// middle; scroll factors 0, 1, 1/3, negative and far above 1 (positions kept to 16 bits);
// origins and scrolls at 0 and 65535. Every combination falls on plane 0 once.
TEST_P(Twins, MapsAtTheLimitsOfTheirGeometry) {
  PowerOnLevel();
  RandomLevel();
  struct Size {
    uint16_t width, height;
  };
  const Size sizes[] = {{1, 1}, {65535, 1}, {1, 65535}, {65535, 65535}, {256, 256}, {2, 32768}};
  const uint16_t offsets[] = {0, 0xFFFF, 0x8001};
  const platform::Real6 factors[] = {
      platform::Real6FromRatio(0, 1),     platform::Real6FromRatio(1, 1),
      platform::Real6FromRatio(1, 3),     platform::Real6FromRatio(-1, 2),
      platform::Real6FromRatio(65535, 1), platform::Real6FromRatio(1000000007, 1)};
  const uint16_t ends[] = {0, 65535};
  uint16_t modes[std::size(kScreens)];
  for (size_t i = 0; i < std::size(kScreens); ++i)
    modes[i] = TableModeOf(kScreens[i].width, kScreens[i].height, kScreens[i].planar);
  const uint32_t cases = std::size(sizes) * std::size(offsets) * std::size(factors);
  for (uint32_t c = 0; c < cases; ++c) {
    for (uint32_t k = 0; k < 4; ++k) {
      const Size& size = sizes[(c + k) % std::size(sizes)];
      torvel09::MapWidth[k] = size.width;
      torvel09::MapHeight[k] = size.height;
      torvel09::MapOffset[k] = offsets[(c / std::size(sizes) + k) % std::size(offsets)];
      torvel09::ScrollFactor[k] =
          factors[(c / (std::size(sizes) * std::size(offsets)) + k) % std::size(factors)];
    }
    torvel09::LevelOriginX = ends[c % 2];
    torvel09::LevelOriginY = ends[c / 2 % 2];
    torvel09::ShadeThreshold = kThresholds[c % std::size(kThresholds)];
    UseScreen(modes[c % std::size(kScreens)], true, rng);
    const uint16_t sx = ends[c / 3 % 2], sy = ends[c / 5 % 2];
    for (const RendererPair& r : kRenderers) {
      // The screen's width, a few cell rows down.
      const uint16_t plane = uint16_t(c % 4), y2 = 71;
      bool drew = false;
      ASSERT_TRUE(DrawBothAlike(
          r, 0, 0, 65535, y2, sx, sy, plane,
          "case " + std::to_string(c) + " " + Describe(r, 0, 0, 65535, y2, sx, sy, plane), drew));
      ASSERT_TRUE(drew) << "case " << c << " " << r.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Twins, ::testing::ValuesIn(engine_paths::kEnginePaths), [](const auto& info) {
  return std::string(modexkit::cpu::VectorPathName(info.param));
});

}  // namespace
