// Plane renderers per pixel: the fast routines, their per-pixel twins, and a plain memset of
// the same video bytes as the floor. Windows of 320x160 and 400x260 on a level like the demo's:
// a sparse front plane over three fuller ones, with some shade codes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "engine/plane_reference.h"
#include "modexkit/level.h"
#include "modexkit/pc/memory.h"
#include "modexkit/pc/ports.h"
#include "modexkit/pc/real6.h"
#include "modexkit/plane.h"
#include "modexkit/video_state.h"
#include "platform/pc/machine.h"
#include "platform/vga/vga.h"

namespace {

using Renderer = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);

void SetUpLevel(uint16_t screenWidth, uint16_t screenHeight) {
  platform::PowerOn();
  platform::OutW(0x3C4, 0x0604);
  zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  vs = zfmx2::VideoStateRec{};
  vs.CurrentMode = 1;
  vs.ScreenWidth = screenWidth;
  vs.ScreenHeight = screenHeight;
  vs.PlanarLayout = 1;
  vs.BytesPerLine = uint16_t((screenWidth + 7) / 8 * 8 / 4);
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
      blocks[b * 256 + i] = b == 0 ? 255 : b < 64 ? (r < 50 ? 255 : uint8_t(r)) : r < 2 ? uint8_t(250 + r) : uint8_t(r);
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

void Draw(benchmark::State& state, Renderer draw, uint16_t w, uint16_t h) {
  SetUpLevel(w == 320 ? 320 : 400, w == 320 ? 200 : 300);
  uint16_t scroll = 0;
  for (auto _ : state) {
    draw(0, 0, uint16_t(w - 1), uint16_t(h - 1), scroll, uint16_t(scroll / 2), 1, 0);
    scroll = uint16_t(scroll + 3);
    benchmark::ClobberMemory();
  }
  state.counters["ns/pixel"] = benchmark::Counter(double(w) * h * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

// The same video bytes, one memset per plane row: the cost of merely storing the window.
void Memset(benchmark::State& state, uint16_t w, uint16_t h) {
  SetUpLevel(w == 320 ? 320 : 400, w == 320 ? 200 : 300);
  const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  uint8_t colour = 0;
  for (auto _ : state) {
    for (int p = 0; p < 4; ++p) {
      uint8_t* plane = platform::vga::State().planes[p];
      for (uint32_t y = 0; y < h; ++y) std::memset(plane + vs.LineOffsets[y], colour, w / 4);
    }
    ++colour;
    benchmark::ClobberMemory();
  }
  state.counters["ns/pixel"] = benchmark::Counter(double(w) * h * double(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define PLANE_BENCH(name, fn)                                                 \
  BENCHMARK_CAPTURE(Draw, name##_320x160, fn, uint16_t(320), uint16_t(160)); \
  BENCHMARK_CAPTURE(Draw, name##_400x260, fn, uint16_t(400), uint16_t(260))

PLANE_BENCH(DrawLevelOld, torvel09::DrawLevelOld);
PLANE_BENCH(DrawLevelNew, torvel09::DrawLevelNew);
PLANE_BENCH(DrawPlaneOld, torvel09::DrawPlaneOld);
PLANE_BENCH(DrawPlaneNew, torvel09::DrawPlaneNew);
PLANE_BENCH(TwinLevelOld, torvel09::reference::DrawLevelOld);
PLANE_BENCH(TwinLevelNew, torvel09::reference::DrawLevelNew);
PLANE_BENCH(TwinPlaneOld, torvel09::reference::DrawPlaneOld);
PLANE_BENCH(TwinPlaneNew, torvel09::reference::DrawPlaneNew);
BENCHMARK_CAPTURE(Memset, window_320x160, uint16_t(320), uint16_t(160));
BENCHMARK_CAPTURE(Memset, window_400x260, uint16_t(400), uint16_t(260));

}  // namespace
