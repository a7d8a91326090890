// The scan-out of a whole frame beside its floor: a plain lookup of as many bytes through a
// 256-entry table of RGB into the same 3-bytes-a-pixel output, timed in turn in the same run.
// "us" and "floor_us" are per frame, "x_floor" their ratio; the Time column is a batch of eight
// of each and one floor untimed. The driver's 320x200 and 400x300 planar modes, the BIOS's
// chain-4 13h and its 720x400 text, on random video memory and palette.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memset_floor.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "platform/vga/vga.h"
#include "platform/vga/video_bios.h"

namespace {

namespace scanout = platform::scanout;

// The driver's mode `mode`, or the BIOS's `0x100 | mode`, on random memory and palette.
void SetUp(int mode) {
  platform::ResetRuntime();
  platform::PowerOn();
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  zfmx2::DriverInit();
  if (mode & 0x100)
    platform::video_bios::SetMode(uint8_t(mode));
  else
    zfmx2::SetMode(uint16_t(mode));
  std::mt19937 rng(36);
  platform::vga::VgaState& s = platform::vga::State();
  for (auto& plane : s.planes)
    for (uint8_t& b : plane) b = uint8_t(rng());
  for (auto& c : s.dac)
    for (uint8_t& v : c) v = uint8_t(rng() & 0x3F);
}

void ScanOutFrame(benchmark::State& state, int mode) {
  SetUp(mode);
  scanout::Picture pic;
  scanout::ScanOut(pic);
  const size_t n = pic.index.size();
  std::mt19937 rng(7);
  std::vector<uint8_t> source(n), out(n * 3);
  for (uint8_t& b : source) b = uint8_t(rng());
  uint32_t table[256];
  for (uint32_t& e : table) e = rng() & 0xFFFFFFu;
  const bench_floor::Split t = bench_floor::TimeAgainst(
      state, 8,
      [&] {
        scanout::ScanOut(pic);
        benchmark::DoNotOptimize(pic.rgb.data());
        benchmark::ClobberMemory();
      },
      8,
      [&](uint8_t colour) {
        table[0] = colour;
        // Four bytes stored a pixel, the next one's store covering the fourth.
        for (size_t i = 0; i + 1 < n; ++i) std::memcpy(&out[3 * i], &table[source[i]], 4);
        std::memcpy(&out[3 * (n - 1)], &table[source[n - 1]], 3);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
  state.counters["us"] = t.workNs / 1000;
  state.counters["floor_us"] = t.memsetNs / 1000;
  state.counters["x_floor"] = t.workNs / t.memsetNs;
  state.SetLabel(std::to_string(pic.width) + "x" + std::to_string(pic.height));
  platform::ResetRuntime();
}

BENCHMARK_CAPTURE(ScanOutFrame, 320x200, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, 400x300, 53)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, 320x200_chain4, 0x113)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, 720x400_text, 0x103)->Unit(benchmark::kMicrosecond);

}  // namespace
