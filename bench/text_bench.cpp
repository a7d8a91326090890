// DrawText and the plane renderers' block-row gather, each beside a memset of the bytes it
// writes, timed in turn ("x_memset", as the renderer benchmarks report it).
//
// Text: the demo's status line (17 characters at 8 x 8, glyph and background) and its banner
// stretched as at 400 x 300 (10 x 12 per character, glyph only), with the demo's font, in the
// planar modes and in a linear (chain-4) 320 x 200 mode, on the best path and on each one. The
// floor is one memset per plane row of the box: its w x h bytes in the shape a planar drawing
// stores them.
//
// Gather: one plane's block rows for every level row of a 320 x 160 window, 16-byte rows of
// 21 cells (old design) or 8-byte rows of 11 cells (new design), on each vector path, one call
// per cell row as the renderers gather them; the floor is a memset of the same bytes per row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/content.h"
#include "cpu_internal.h"
#include "demo_start.h"
#include "engine/plane_kernels.h"
#include "memset_floor.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/runtime/runtime.h"

namespace {

struct TextCase {
  int preset;   // F1..F10 as 0..9, or -1: linear 320 x 200
  bool banner;  // the stretched banner, else the status line
};

// `path` empty: the one DrawText picks for itself.
void Text(benchmark::State& state, TextCase c, std::optional<modexkit::cpu::VectorPath> path) {
  if (path && !modexkit::cpu::ForceVectorPath(*path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  StartDemo(c.preset < 0 ? 0 : c.preset);
  if (c.preset < 0) zfmx2::SetModeBySize(320, 200, 0);
  zfmx2::SetClipWindow(0, 0, 32767, 32767);
  const uint16_t h = zfmx2::VideoState.ScreenHeight;
  const std::string status = "x:    12|y:   345", banner = "\xFF ZANDORIA FORGE 2004";
  const std::string& text = c.banner ? banner : status;
  const int16_t x = c.banner ? 20 : 1, y = c.banner ? 20 : int16_t(h - 39);
  const uint16_t w = uint16_t((c.banner ? 10 : 8) * text.size()), bh = c.banner ? 12 : 8;
  const uint16_t flags = c.banner ? 1 : 3;
  const uint8_t* font = q7::FontData();
  uint8_t colour = 0;
  // Batches long beside the thread clock's own cost, which on a virtual machine is microseconds.
  constexpr int kTextBatch = 256;
  const bench_floor::Split t = bench_floor::TimeAgainst(
      state, kTextBatch,
      [&] {
        zfmx2::DrawText(x, y, w, bh, flags, font, colour, 7, text);
        colour = uint8_t(colour + 1);
        benchmark::ClobberMemory();
      },
      kTextBatch, [&](uint8_t v) { bench_floor::MemsetBox(x, y, w, bh, v); });
  state.counters["ns/pixel"] = t.workNs / (double(w) * bh);
  state.counters["x_memset"] = t.workNs / t.memsetNs;
  state.SetLabel(std::string(modexkit::cpu::VectorPathName(modexkit::cpu::ActiveVectorPath())) + ", " +
                 std::to_string(w) + "x" + std::to_string(bh) + (c.preset < 0 ? " linear" : " planar"));
  modexkit::cpu::ResetVectorPath();
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
}

using modexkit::cpu::VectorPath;

#define TEXT_BENCH(path, tag)                                             \
  BENCHMARK_CAPTURE(Text, Status_320x200##tag, TextCase{0, false}, path); \
  BENCHMARK_CAPTURE(Text, Status_400x300##tag, TextCase{9, false}, path); \
  BENCHMARK_CAPTURE(Text, Banner_400x300##tag, TextCase{9, true}, path);  \
  BENCHMARK_CAPTURE(Text, Status_linear##tag, TextCase{-1, false}, path); \
  BENCHMARK_CAPTURE(Text, Banner_linear##tag, TextCase{-1, true}, path)
TEXT_BENCH(std::nullopt, );
TEXT_BENCH(VectorPath::Plain, _plain);
TEXT_BENCH(VectorPath::Sse2, _sse2);
TEXT_BENCH(VectorPath::Sse41, _sse41);
TEXT_BENCH(VectorPath::Avx2, _avx2);
TEXT_BENCH(VectorPath::Avx512, _avx512);

void Gather(benchmark::State& state, VectorPath path, uint32_t bytes) {
  if (!modexkit::cpu::ForceVectorPath(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const auto& kernels = torvel09::plane_kernels::KernelsFor(path);
  // 256 blocks of 256 bytes; a map of random cells, one level row of cells per window row group.
  std::vector<uint8_t> blocks(65536);
  std::mt19937 rng(3);
  for (uint8_t& b : blocks) b = uint8_t(rng());
  constexpr uint32_t kWidth = 320, kRows = 160;
  const uint32_t cellPixels = bytes == 16 ? 16 : 32, rowsPerCell = bytes == 16 ? 16 : 32;
  const uint32_t count = (kWidth + cellPixels - 1) / cellPixels + 1;  // the window starts inside a cell
  std::vector<const uint8_t*> cells((kRows / rowsPerCell + 1) * count + torvel09::plane_kernels::kCellPad);
  for (auto& p : cells) p = blocks.data() + 256 * (rng() % 256);
  // A cell row's rows a pitch apart, as the renderers keep them.
  const uint32_t rowBytes = count * bytes, pitch = (rowBytes + 63) / 64 * 64;
  std::vector<uint8_t> out(size_t(rowsPerCell) * pitch);
  constexpr int kWindows = 64;  // windows per timed batch: long beside the clock's own cost
  const bench_floor::Split t = bench_floor::TimeAgainst(
      state, kWindows,
      [&] {
        for (uint32_t r = 0; r < kRows; r += rowsPerCell) {
          kernels.gatherRows(cells.data() + (r / rowsPerCell) * count, count, 0, bytes, rowsPerCell,
                             out.data(), pitch);
          benchmark::ClobberMemory();
        }
      },
      kWindows,
      [&](uint8_t v) {
        for (uint32_t r = 0; r < kRows; r += rowsPerCell) {
          for (uint32_t i = 0; i < rowsPerCell; ++i)
            std::memset(out.data() + size_t(i) * pitch, uint8_t(v + i), rowBytes);
          benchmark::ClobberMemory();
        }
      });
  modexkit::cpu::ResetVectorPath();
  state.counters["ns/row"] = t.workNs / kRows;
  state.counters["x_memset"] = t.workNs / t.memsetNs;
  state.SetLabel(std::string(modexkit::cpu::VectorPathName(path)) + ", " + std::to_string(count) +
                 " cells of " + std::to_string(bytes) + " bytes");
}

#define GATHER_BENCH(path, tag)                       \
  BENCHMARK_CAPTURE(Gather, Old_320##tag, path, 16u); \
  BENCHMARK_CAPTURE(Gather, New_320##tag, path, 8u)
GATHER_BENCH(modexkit::cpu::ActiveVectorPath(), );
GATHER_BENCH(VectorPath::Plain, _plain);
GATHER_BENCH(VectorPath::Sse2, _sse2);
GATHER_BENCH(VectorPath::Avx2, _avx2);
GATHER_BENCH(VectorPath::Avx512, _avx512);

}  // namespace
