// The floor that the renderers' costs are stated against: a memset of the same video bytes,
// timed in the same run, batch for batch beside the routine measured, so that the ratio holds
// from one machine (and one moment of a busy machine) to the next.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <cstring>

#include "modexkit/zfmx2/video_state.h"
#include "platform/vga/vga.h"

namespace bench_floor {

constexpr int kBatch = 8;         // calls per timed batch ...
constexpr int kMemsetBatch = 64;  // ... and memsets: the clock's own cost stays negligible

// Processor time of this thread: on a machine shared with other work, wall time would count
// the moments when the benchmark is not running at all.
inline double ThreadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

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

// One memset per plane row of the pixels x..x+w-1 of rows y..y+h-1 on the active page: the
// bytes that a planar drawing of that box stores, plane row by plane row.
inline void MemsetBox(int32_t x, int32_t y, uint32_t w, uint32_t h, uint8_t colour) {
  const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  for (uint32_t p = 0; p < 4 && p < w; ++p) {
    uint8_t* plane = platform::vga::State().planes[(uint32_t(x) + p) & 3];
    const uint32_t count = (w - p + 3) / 4;
    for (uint32_t r = 0; r < h; ++r)
      std::memset(
          plane + uint16_t(vs.ActivePageOffset + vs.LineOffsets[uint32_t(y) + r] + (uint32_t(x) + p) / 4),
          colour, count);
  }
  benchmark::ClobberMemory();
}

struct Split {
  double workNs = 0, memsetNs = 0;
};

// Times `work` (a batch of workBatch calls) and `floor` (a batch of floorBatch calls, given a
// changing colour) in turn until the benchmark has enough; returns nanoseconds per call of each.
template <class Work, class Floor>
Split TimeAgainst(benchmark::State& state, int workBatch, Work work, int floorBatch, Floor floor) {
  double workNs = 0, memsetNs = 0;
  uint8_t colour = 0;
  for (auto _ : state) {
    const double t0 = ThreadNs();
    for (int i = 0; i < workBatch; ++i) work();
    const double t1 = ThreadNs();
    // One floor call untimed first: the timed ones then find the bytes as a run of memsets
    // leaves them, whatever the routine's batch left in the caches.
    floor(colour++);
    const double t2 = ThreadNs();
    for (int i = 0; i < floorBatch; ++i) floor(colour++);
    const double t3 = ThreadNs();
    workNs += t1 - t0;
    memsetNs += t3 - t2;
  }
  const double iterations = double(state.iterations());
  return {workNs / (iterations * workBatch), memsetNs / (iterations * floorBatch)};
}

// Times `work` (a batch of kBatch calls) and the memset of a w x h window (a batch of
// kMemsetBatch) in turn until the benchmark has enough; returns nanoseconds per call of each.
template <class Work>
Split TimeAgainstMemset(benchmark::State& state, uint32_t w, uint32_t h, Work work) {
  return TimeAgainst(state, kBatch, work, kMemsetBatch, [&](uint8_t colour) { MemsetWindow(w, h, colour); });
}

}  // namespace bench_floor
