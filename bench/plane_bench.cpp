// Plane renderers per pixel: the fast routines on each vector path, their per-pixel twins, and
// a plain memset of the same video bytes as the floor. "x_memset" is a routine's time over the
// memset's, both timed in turn in the same run. Windows of 320x160 and 400x260 on a level like
// the demo's: a sparse front plane over three fuller ones, with some shade codes; and the
// demo's own level (its start-up content, dense with shade codes), "Demo", for the level draws;
// "_chained" the renderers on a 320x200 linear screen in chain-4 memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "cpu_internal.h"
#include "demo_start.h"
#include "memset_floor.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/platform/real6.h"
#include "modexkit/torvel09/plane.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmem1.h"
#include "plane_reference.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/vga.h"

namespace {

using Renderer = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);

// `chained`: the linear layout in chain-4 memory, one byte per pixel along a line.
void SetUpLevel(uint16_t screenWidth, uint16_t screenHeight, bool chained = false) {
  platform::PowerOn();
  platform::OutW(0x3C4, chained ? 0x0E04 : 0x0604);
  zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  vs = zfmx2::VideoStateRec{};
  vs.CurrentMode = 1;
  vs.ScreenWidth = screenWidth;
  vs.ScreenHeight = screenHeight;
  vs.PlanarLayout = chained ? 0 : 1;
  vs.BytesPerLine = uint16_t((screenWidth + 7) / 8 * 8 / (chained ? 1 : 4));
  for (int y = 0; y < zfmx2::kMaxLines; ++y) vs.LineOffsets[y] = uint16_t(y * vs.BytesPerLine);

  torvel09::MapMemory = 0x2000;
  torvel09::BlockMemory = 0x3000;
  torvel09::ShadeTables = 0x4000;
  torvel09::ShadeThreshold = 250;
  std::mt19937 rng(7);
  uint8_t* blocks = platform::MemAt(platform::FarPtr(0x3000, 0));
  for (uint32_t b = 0; b < 256; ++b) {
    // Block 0 is empty; blocks 1..63 are letter-like (half clear), the rest solid with a few shades.
    for (uint32_t i = 0; i < 256; ++i) {
      const uint32_t r = rng() % 100;
      blocks[b * 256 + i] = b == 0   ? 255
                            : b < 64 ? (r < 50 ? 255 : uint8_t(r))
                            : r < 2  ? uint8_t(250 + r)
                                     : uint8_t(r);
    }
  }
  uint8_t* shades = platform::MemAt(platform::FarPtr(0x4000, 0));
  for (uint32_t i = 0; i < 5 * 256; ++i) shades[i] = uint8_t(rng() % 250);
  uint8_t* map = platform::MemAt(platform::FarPtr(0x2000, 0));
  for (int k = 0; k < 4; ++k) {
    torvel09::MapOffset[k] = uint16_t(k * 8192);
    torvel09::MapWidth[k] = uint16_t(40 + 16 * k);
    torvel09::MapHeight[k] = 8;
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, k + 1);
    for (uint32_t i = 0; i < 8u * torvel09::MapWidth[k]; ++i) {
      const uint32_t r = rng() % 100;
      // The front plane is mostly empty; the back plane has no holes.
      map[k * 8192 + i] = k == 0 ? (r < 60 ? 0 : uint8_t(1 + r % 63)) : k == 3 ? uint8_t(64 + r) : uint8_t(r);
    }
  }
}

void Draw(benchmark::State& state, Renderer draw, uint16_t w, uint16_t h, modexkit::cpu::VectorPath path) {
  if (!modexkit::cpu::ForceVectorPath(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  SetUpLevel(w == 320 ? 320 : 400, w == 320 ? 200 : 300);
  uint16_t scroll = 0;
  const bench_floor::Split t = bench_floor::TimeAgainstMemset(state, w, h, [&] {
    draw(0, 0, uint16_t(w - 1), uint16_t(h - 1), scroll, uint16_t(scroll / 2), 1, 0);
    scroll = uint16_t(scroll + 3);
    benchmark::ClobberMemory();
  });
  modexkit::cpu::ResetVectorPath();
  state.counters["ns/pixel"] = t.workNs / (double(w) * h);
  state.counters["x_memset"] = t.workNs / t.memsetNs;
  state.SetLabel(modexkit::cpu::VectorPathName(path));
}

// The same on a 320x200 chained screen; the floor stores the same number of bytes.
void DrawChained(benchmark::State& state, Renderer draw, uint16_t w, uint16_t h) {
  SetUpLevel(320, 200, true);
  uint16_t scroll = 0;
  const bench_floor::Split t = bench_floor::TimeAgainstMemset(state, w, h, [&] {
    draw(0, 0, uint16_t(w - 1), uint16_t(h - 1), scroll, uint16_t(scroll / 2), 1, 0);
    scroll = uint16_t(scroll + 3);
    benchmark::ClobberMemory();
  });
  state.counters["ns/pixel"] = t.workNs / (double(w) * h);
  state.counters["x_memset"] = t.workNs / t.memsetNs;
  state.SetLabel(std::string(modexkit::cpu::VectorPathName(modexkit::cpu::ActiveVectorPath())) + " chained");
}

// The demo's level, blocks and shade tables as its start-up makes them, in its 320x200 or
// 400x300 mode, drawn at scroll positions that move as the demo's do; on the path the program
// would take, or on one forced by name.
void DrawDemo(benchmark::State& state, Renderer draw, uint16_t w, uint16_t h, bool forced = false,
              modexkit::cpu::VectorPath path = modexkit::cpu::VectorPath::Plain) {
  if (forced && !modexkit::cpu::ForceVectorPath(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  StartDemo(w == 320 ? 0 : 9);
  uint16_t scroll = 0;
  const bench_floor::Split t = bench_floor::TimeAgainstMemset(state, w, h, [&] {
    draw(0, 0, uint16_t(w - 1), uint16_t(h - 1), scroll, uint16_t(scroll / 2), 1, 1);
    scroll = uint16_t(scroll + 3);
    benchmark::ClobberMemory();
  });
  state.counters["ns/pixel"] = t.workNs / (double(w) * h);
  state.counters["x_memset"] = t.workNs / t.memsetNs;
  state.SetLabel(modexkit::cpu::VectorPathName(modexkit::cpu::ActiveVectorPath()));
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
  modexkit::cpu::ResetVectorPath();
}

// The same video bytes, one memset per plane row: the cost of merely storing the window.
void Memset(benchmark::State& state, uint16_t w, uint16_t h) {
  SetUpLevel(w == 320 ? 320 : 400, w == 320 ? 200 : 300);
  uint8_t colour = 0;
  for (auto _ : state) bench_floor::MemsetWindow(w, h, colour++);
  state.counters["ns/pixel"] = benchmark::Counter(double(w) * h * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using modexkit::cpu::VectorPath;
#define PLANE_BENCH_ON(name, fn, path, tag)                                             \
  BENCHMARK_CAPTURE(Draw, name##_320x160##tag, fn, uint16_t(320), uint16_t(160), path); \
  BENCHMARK_CAPTURE(Draw, name##_400x260##tag, fn, uint16_t(400), uint16_t(260), path)
// The path the program would take, then each path by name.
#define PLANE_BENCH(name, fn)                                    \
  PLANE_BENCH_ON(name, fn, modexkit::cpu::ActiveVectorPath(), ); \
  PLANE_BENCH_ON(name, fn, VectorPath::Plain, _plain);           \
  PLANE_BENCH_ON(name, fn, VectorPath::Sse2, _sse2);             \
  PLANE_BENCH_ON(name, fn, VectorPath::Avx2, _avx2)

PLANE_BENCH(DrawLevelOld, torvel09::DrawLevelOld);
PLANE_BENCH(DrawLevelNew, torvel09::DrawLevelNew);
PLANE_BENCH(DrawPlaneOld, torvel09::DrawPlaneOld);
PLANE_BENCH(DrawPlaneNew, torvel09::DrawPlaneNew);
PLANE_BENCH_ON(TwinLevelOld, torvel09::reference::DrawLevelOld, VectorPath::Plain, );
PLANE_BENCH_ON(TwinLevelNew, torvel09::reference::DrawLevelNew, VectorPath::Plain, );
PLANE_BENCH_ON(TwinPlaneOld, torvel09::reference::DrawPlaneOld, VectorPath::Plain, );
PLANE_BENCH_ON(TwinPlaneNew, torvel09::reference::DrawPlaneNew, VectorPath::Plain, );
BENCHMARK_CAPTURE(DrawDemo, DemoLevelOld_320x160, torvel09::DrawLevelOld, uint16_t(320), uint16_t(160));
BENCHMARK_CAPTURE(DrawDemo, DemoLevelOld_400x260, torvel09::DrawLevelOld, uint16_t(400), uint16_t(260));
BENCHMARK_CAPTURE(DrawDemo, DemoLevelNew_320x160, torvel09::DrawLevelNew, uint16_t(320), uint16_t(160));
BENCHMARK_CAPTURE(DrawDemo, DemoLevelNew_400x260, torvel09::DrawLevelNew, uint16_t(400), uint16_t(260));
#define DEMO_BENCH_ON(path, tag)                                                                \
  BENCHMARK_CAPTURE(DrawDemo, DemoLevelOld_320x160##tag, torvel09::DrawLevelOld, uint16_t(320), \
                    uint16_t(160), true, path);                                                 \
  BENCHMARK_CAPTURE(DrawDemo, DemoLevelOld_400x260##tag, torvel09::DrawLevelOld, uint16_t(400), \
                    uint16_t(260), true, path);                                                 \
  BENCHMARK_CAPTURE(DrawDemo, DemoLevelNew_320x160##tag, torvel09::DrawLevelNew, uint16_t(320), \
                    uint16_t(160), true, path);                                                 \
  BENCHMARK_CAPTURE(DrawDemo, DemoLevelNew_400x260##tag, torvel09::DrawLevelNew, uint16_t(400), \
                    uint16_t(260), true, path)
DEMO_BENCH_ON(VectorPath::Sse2, _sse2);
DEMO_BENCH_ON(VectorPath::Avx2, _avx2);
BENCHMARK_CAPTURE(DrawChained, DrawLevelOld_chained_320x160, torvel09::DrawLevelOld, uint16_t(320),
                  uint16_t(160));
BENCHMARK_CAPTURE(DrawChained, DrawLevelNew_chained_320x160, torvel09::DrawLevelNew, uint16_t(320),
                  uint16_t(160));
BENCHMARK_CAPTURE(DrawChained, DrawPlaneOld_chained_320x160, torvel09::DrawPlaneOld, uint16_t(320),
                  uint16_t(160));
BENCHMARK_CAPTURE(DrawChained, DrawPlaneNew_chained_320x160, torvel09::DrawPlaneNew, uint16_t(320),
                  uint16_t(160));
BENCHMARK_CAPTURE(DrawChained, TwinLevelNew_chained_320x160, torvel09::reference::DrawLevelNew, uint16_t(320),
                  uint16_t(160));
BENCHMARK_CAPTURE(Memset, window_320x160, uint16_t(320), uint16_t(160));
BENCHMARK_CAPTURE(Memset, window_400x260, uint16_t(400), uint16_t(260));

}  // namespace
