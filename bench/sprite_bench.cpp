// Sprite routines against their slow twins: the demo's middle sprite (64 x 24 at size 512,
// spinning, or turned only a little off the axes) and a 16 x 16 block sprite at size 1024, with and without
// interpolation. The counter "ns/pixel" is the time per sprite pixel (a pixel whose texel lies on the image),
// "x_memset" that time over a memset's per pixel of the demo's 320x160 view, timed in turn.
// "Chained": the same on a 320x200 linear screen in chain-4 memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "cpu_internal.h"
#include "memset_floor.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform/pc/machine.h"
#include "sprite_reference.h"

namespace {

using namespace torvel09;
using modexkit::cpu::VectorPath;

constexpr uint16_t kSheetSeg = 0x2000, kBlockSeg = 0x3000, kShadeSeg = 0x4000, kShapeSeg = 0x4100;

// `chained`: 320x200 linear in chain-4 memory, one page, instead of planar with four.
void SetUpWorld(bool chained) {
  platform::PowerOn();
  auto& vs = zfmx2::VideoState;
  vs = zfmx2::VideoStateRec{};
  vs.CurrentMode = 1;
  vs.ScreenWidth = 320;
  vs.ScreenHeight = 200;
  vs.PlanarLayout = chained ? 0 : 1;
  vs.BytesPerLine = chained ? 320 : 80;
  vs.PageCount = chained ? 1 : 4;
  for (int k = 0; k < zfmx2::kMaxPages; ++k) vs.PageOffsets[k] = uint16_t(k * 200 * vs.BytesPerLine);
  for (int y = 0; y < zfmx2::kMaxLines; ++y) vs.LineOffsets[y] = uint16_t(y * vs.BytesPerLine);
  vs.ActivePage = chained ? 0 : 1;
  vs.ActivePageOffset = vs.PageOffsets[vs.ActivePage];
  platform::OutW(0x3C4, chained ? 0x0E04 : 0x0604);
  platform::OutW(0x3CE, 0xFF08);  // bit mask as a mode set leaves it: plain write mode 0

  std::mt19937 rng(9);
  ShadeThreshold = 250;
  ShadeTables = kShadeSeg;
  for (uint32_t i = 0; i < 1280; ++i) platform::MemAt(platform::FarPtr(kShadeSeg, 0))[i] = uint8_t(rng());
  // Shape 0 as the demo makes it: 64 x 24 banner letters (colour 14) on transparent ground.
  ImageBanks[0] = kSheetSeg;
  ShapeTable = platform::FarPtr(kShapeSeg, 0);
  WriteShape(ShapeTable, 0, SpriteShape{0, 64, 24, 32, 12, 0});
  for (int v = 0; v < 24; ++v)
    for (int u = 0; u < 64; ++u)
      platform::MemAt(platform::FarPtr(kSheetSeg, 0))[256 * v + u] = (rng() % 3 == 0) ? 14 : 255;
  BlockMemory = kBlockSeg;
  for (uint32_t i = 0; i < 65536; ++i)
    platform::MemAt(platform::FarPtr(kBlockSeg, 0))[i] = uint8_t(rng() % 250);
  VerticalScale = 256;
  SpriteClip = {0, 0, 319, 159};  // the demo's view at 320 x 200
}

struct Scene {
  int16_t x, y;
  uint16_t shape, size;
  uint8_t flags;
};
constexpr Scene kMiddle{160, 80, 0, 512, 0};
constexpr Scene kBlock{160, 80, 77, 1024, kBlockSprite};

using Draw = uint8_t (*)(int16_t, int16_t, uint16_t, uint16_t, uint8_t, uint8_t, uint16_t);
uint8_t TwinNew(int16_t a, int16_t b, uint16_t c, uint16_t d, uint8_t e, uint8_t f, uint16_t g) {
  return reference::SpriteNew(a, b, c, d, e, f, g);
}
uint8_t TwinOld(int16_t a, int16_t b, uint16_t c, uint16_t d, uint8_t e, uint8_t f, uint16_t g) {
  return reference::SpriteOld(a, b, c, d, e, f, g);
}

// The angle of call n: a full turn, or (near the axes, as the demo draws its sprites while
// the clock barely moves) the eight angles -4..3.
uint8_t AngleOf(uint64_t n, bool nearAxis) { return nearAxis ? uint8_t(n % 8 - 4) : uint8_t(n); }

// Sprite pixels of 256 calls, counted by the twin.
uint64_t PixelsPerTurn(const Scene& s, bool old, bool nearAxis) {
  reference::SpriteStats stats;
  for (int a = 0; a < 256; ++a) {
    const uint8_t angle = AngleOf(uint64_t(a), nearAxis);
    if (old)
      reference::SpriteOld(s.x, s.y, s.shape, s.size, angle, s.flags, 0, &stats);
    else
      reference::SpriteNew(s.x, s.y, s.shape, s.size, angle, s.flags, 0, &stats);
  }
  return stats.tested;
}

void Run(benchmark::State& state, const Scene& scene, Draw draw, bool old, bool nearAxis = false,
         bool chained = false) {
  // Second argument: 1 forces the plain span loops, 2 the AVX2 rows, instead of the best path.
  if (state.range(1) &&
      !modexkit::cpu::ForceVectorPath(state.range(1) == 1 ? VectorPath::Plain : VectorPath::Avx2)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  SetUpWorld(chained);
  SpriteOptions = state.range(0) ? kInterpolate : 0;
  const uint64_t perTurn = PixelsPerTurn(scene, old, nearAxis);
  uint64_t calls = 0;
  const bench_floor::Split t = bench_floor::TimeAgainstMemset(state, 320, 160, [&] {
    benchmark::DoNotOptimize(
        draw(scene.x, scene.y, scene.shape, scene.size, AngleOf(calls, nearAxis), scene.flags, 0));
    ++calls;
  });
  const double pixelsPerCall = double(perTurn) / 256.0;
  state.counters["ns/pixel"] = t.workNs / pixelsPerCall;
  state.counters["x_memset"] = (t.workNs / pixelsPerCall) / (t.memsetNs / (320.0 * 160.0));
  state.counters["pixels_per_call"] = pixelsPerCall;
  state.SetLabel(std::string(modexkit::cpu::VectorPathName(modexkit::cpu::ActiveVectorPath())) +
                 (chained ? " chained" : ""));
  modexkit::cpu::ResetVectorPath();
}

void MiddleSpriteNew(benchmark::State& s) { Run(s, kMiddle, DrawSpriteNew, false); }
void MiddleSpriteNewTwin(benchmark::State& s) { Run(s, kMiddle, TwinNew, false); }
void MiddleSpriteOld(benchmark::State& s) { Run(s, kMiddle, DrawSpriteOld, true); }
void MiddleSpriteNewNearAxis(benchmark::State& s) { Run(s, kMiddle, DrawSpriteNew, false, true); }
void MiddleSpriteOldNearAxis(benchmark::State& s) { Run(s, kMiddle, DrawSpriteOld, true, true); }
void MiddleSpriteOldTwin(benchmark::State& s) { Run(s, kMiddle, TwinOld, true); }
void MiddleSpriteNewChained(benchmark::State& s) { Run(s, kMiddle, DrawSpriteNew, false, false, true); }
void MiddleSpriteOldChained(benchmark::State& s) { Run(s, kMiddle, DrawSpriteOld, true, false, true); }
void MiddleSpriteNewChainedTwin(benchmark::State& s) { Run(s, kMiddle, TwinNew, false, false, true); }
void BlockSpriteNewChained(benchmark::State& s) { Run(s, kBlock, DrawSpriteNew, false, false, true); }
void BlockSpriteNew(benchmark::State& s) { Run(s, kBlock, DrawSpriteNew, false); }
void BlockSpriteNewTwin(benchmark::State& s) { Run(s, kBlock, TwinNew, false); }
void BlockSpriteOld(benchmark::State& s) { Run(s, kBlock, DrawSpriteOld, true); }
void BlockSpriteOldTwin(benchmark::State& s) { Run(s, kBlock, TwinOld, true); }

// Arguments: interpolation off (0) or on (1); the best vector path (0), the plain loops (1) or
// the AVX2 rows (2).
BENCHMARK(MiddleSpriteNew)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(MiddleSpriteNewTwin)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(MiddleSpriteOld)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(MiddleSpriteOldTwin)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(MiddleSpriteNewNearAxis)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(MiddleSpriteOldNearAxis)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(MiddleSpriteNewChained)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(MiddleSpriteOldChained)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(MiddleSpriteNewChainedTwin)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(BlockSpriteNewChained)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(BlockSpriteNew)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(BlockSpriteNewTwin)->ArgsProduct({{0, 1}, {0}});
BENCHMARK(BlockSpriteOld)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(BlockSpriteOldTwin)->ArgsProduct({{0, 1}, {0}});

}  // namespace
