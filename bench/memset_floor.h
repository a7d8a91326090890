// The floor that the renderers' costs are stated against: a memset of the same video bytes,
// timed in the same run, batch for batch beside the routine measured, so that the ratio holds
// from one machine (and one moment of a busy machine) to the next.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/vga.h"
#include "video/video_state.h"

namespace bench_floor {

constexpr int kBatch = 8;  // calls per timed batch: the clock's own cost stays negligible

// One memset per plane row of a w x h window at the active page's top left.
inline void MemsetWindow(uint32_t w, uint32_t h, uint8_t colour) {
  const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = platform::vga::State().planes[p];
    for (uint32_t y = 0; y < h; ++y)
      std::memset(plane + uint16_t(vs.ActivePageOffset + vs.LineOffsets[y]), colour, w / 4);
  }
  benchmark::ClobberMemory();
}

// Times `work` (one batch of kBatch calls) and the memset of a w x h window, kBatch times,
// in turn until the benchmark has enough; returns nanoseconds per call of each.
struct Split {
  double workNs = 0, memsetNs = 0;
};
template <class Work>
Split TimeAgainstMemset(benchmark::State& state, uint32_t w, uint32_t h, Work work) {
  using Clock = std::chrono::steady_clock;
  double workNs = 0, memsetNs = 0;
  uint8_t colour = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) work();
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) MemsetWindow(w, h, colour++);
    const auto t2 = Clock::now();
    workNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    memsetNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double calls = double(state.iterations()) * kBatch;
  return {workNs / calls, memsetNs / calls};
}

}  // namespace bench_floor
