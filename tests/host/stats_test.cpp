// The figures behind --stats: nearest-rank percentiles of the frame intervals, and a late frame
// as one more than 1.5 refresh periods after the frame before.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "host/core/stats.h"

namespace host = modexkit::host;

namespace {

// Checks the summary of a list of intervals on its own, then the text block a run object builds
// from what is reported to it. The block tests follow one path: turn the process-wide switch on,
// start a run, report frames, presents, captures or display facts, ask for the block, and search
// it for expected text. The switch outlives a test, so those that turn it on turn it off again,
// and the last test sets it off itself.
std::vector<double> OneTo(int n) {
  std::vector<double> v(size_t(n), 0);
  std::iota(v.begin(), v.end(), 1.0);
  return v;
}

TEST(Stats, PercentilesAreNearestRankValues) {
  // The nearest rank is the fraction times the count, rounded up, so a percentile is one of the
  // values and never lies between two. For 1..20, p95 is rank 19 and p99 is rank 19.8, rounded up
  // to 20. For the five values with one late, p95 is rank 4.75, rounded up to 5, which gives 9.
  const struct {
    const char* name;
    std::vector<double> values;
    double mean, p50, p95, p99, max;
  } cases[] = {
      {"1..100", OneTo(100), 50.5, 50, 95, 99, 100},
      {"1..20", OneTo(20), 10.5, 10, 19, 20, 20},
      {"1..200", OneTo(200), 100.5, 100, 190, 198, 200},
      {"one value", {5}, 5, 5, 5, 5, 5},
      {"unsorted", {3, 1, 2}, 2, 2, 3, 3, 3},
      {"one late among equals", {2, 2, 2, 2, 9}, 3.4, 2, 9, 9, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::IntervalSummary s = host::SummarizeIntervals(c.values);
    EXPECT_EQ(s.count, c.values.size());
    // The mean comes from a division and may be off in the last bits, as with 17 / 5 = 3.4. The
    // percentiles and the maximum are input values unchanged, so they are compared exactly.
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    EXPECT_EQ(s.p50, c.p50);
    EXPECT_EQ(s.p95, c.p95);
    EXPECT_EQ(s.p99, c.p99);
    EXPECT_EQ(s.max, c.max);
  }
  EXPECT_EQ(host::SummarizeIntervals({}).count, 0u);
}

// Frame times in seconds whose differences are exact in binary.
TEST(Stats, LateMeansMoreThanOneAndAHalfPeriodsAtTheRefreshOfThatFrame) {
  host::SetStatsWanted(true);
  // 1/1024 is a power of two, so adding these intervals to the start time of 8 loses nothing and
  // the limit is tested from both sides without rounding.
  const double justOver = 1.5 + 1.0 / 1024, justUnder = 1.5 - 1.0 / 1024;
  const struct {
    const char* name;
    double interval, refreshHz;
    long late;
  } cases[] = {
      {"one period", 1, 1, 0},
      {"exactly 1.5 periods", 1.5, 1, 0},
      {"just under 1.5 periods", justUnder, 1, 0},
      {"just over 1.5 periods", justOver, 1, 1},
      {"two periods", 2, 1, 1},
      // The refresh of the frame that came late decides: 1.5 periods at 2 Hz are 0.75 s.
      {"after a change to 2 Hz", 1, 2, 1},
      {"after a change to 0.5 Hz", 2.5, 0.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::RunStats stats;
    stats.Start();
    // The first frame has no frame before it, so each case holds a single interval and its late
    // count is 0 or 1. Its 1 Hz differs from the second frame's rate in the last two cases: judged
    // at 1 Hz, 1 s would not be late and 2.5 s would be, the reverse of what is expected.
    stats.FrameShown(8, 1, host::FrameClock::Emulated);
    stats.FrameShown(8 + c.interval, c.refreshHz, host::FrameClock::Emulated);
    const std::string block = stats.Block("q7", "headless", 0);
    // The newline after the number keeps an expected 1 from matching a longer number such as 10.
    EXPECT_NE(block.find("late frames (more than 1.5 refresh periods after the one before): " +
                         std::to_string(c.late) + "\n"),
              std::string::npos)
        << block;
  }
  host::SetStatsWanted(false);
}

TEST(Stats, TheBlockSumsPresentsAndCaptures) {
  host::SetStatsWanted(true);
  host::RunStats stats;
  stats.Start();
  // Frames at 0, 0.25, 0.5 and 0.75 s give three intervals of 250 ms. Four presents of 0.125 s and
  // the one of 0.5 s below make 1 s over 5 presents, 200 ms each.
  for (int i = 0; i < 4; ++i) {
    stats.FrameShown(i * 0.25, 4, host::FrameClock::Real);
    stats.Presented(0.125, false);
  }
  stats.Presented(0.5, true);
  stats.PaceRestarted();
  // The averages are per frame, not per call: 0.004 s over 4 frames is 1 ms, and 0.016 s over 4 is
  // 4 ms.
  stats.CaptureEnded(2, 0.002, 0.010);
  stats.CaptureEnded(2, 0.002, 0.006);
  const std::string block = stats.Block("q7", "window", 0.75);
  host::SetStatsWanted(false);
  for (const char* line : {
           "q7: stats: window run\n",
           "q7: stats: frames shown: 4\n",
           "q7: stats: emulated time: 0.750 s\n",
           "q7: stats: frame interval, real time, ms: mean 250.000 p50 250.000 p95 250.000 p99 250.000 max "
           "250.000\n",
           "q7: stats: frames presented more than once: 1\n",
           "q7: stats: presenting: 1.000 s in all, 200.000 ms per present, 5 presents\n",
           "q7: stats: capture: 4 frames, processor time per frame 1.000 ms on the program's thread, 4.000 "
           "ms on the "
           "encoder's\n",
           "q7: stats: pace started anew after a stall: 1 times\n",
       })
    EXPECT_NE(block.find(line), std::string::npos) << line << block;
}

// The window's display and the frames it left out: their number, their mean spacing from the
// first to the last, and the shortest and longest gap. Headless there is no display line.
TEST(Stats, TheDisplayAndTheFramesLeftOut) {
  host::SetStatsWanted(true);
  const struct {
    const char* name;
    double refreshHz;
    bool vsync;
    // Frame numbers in rising order. For 3, 10, 16, 23 the gaps are 7, 6 and 7, and the mean is
    // (23 - 3) / 3 = 6.67. A single number has no gap, so its line ends after the count.
    std::vector<long> leftOut;
    const char* display;
    const char* frames;
  } cases[] = {
      {"60 Hz, 70 Hz frames",
       60,
       true,
       {3, 10, 16, 23},
       "display refresh: 60 Hz, vsync on, frames wait for its vblanks",
       "frames left out (the display could not show them): 4, one every 6.67 frames (6 to 7)"},
      {"144 Hz",
       144,
       true,
       {},
       "display refresh: 144 Hz, vsync on, frames wait for its vblanks",
       "frames left out (the display could not show them): 0"},
      {"one left out",
       70,
       true,
       {815},
       "display refresh: 70 Hz, vsync on, frames wait for its vblanks",
       "frames left out (the display could not show them): 1"},
      {"unknown",
       0,
       false,
       {},
       "display refresh: unknown, vsync off, frames paced by the timer",
       "frames left out (the display could not show them): 0"},
      {"known, no vsync",
       60,
       false,
       {},
       "display refresh: 60 Hz, vsync off, frames paced by the timer",
       "frames left out (the display could not show them): 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::RunStats stats;
    stats.Start();
    stats.Display(c.refreshHz, c.vsync);
    for (long f : c.leftOut) stats.FrameLeftOut(f);
    const std::string block = stats.Block("q7", "window", 1);
    EXPECT_NE(block.find(std::string("q7: stats: ") + c.display + "\n"), std::string::npos) << block;
    EXPECT_NE(block.find(std::string("q7: stats: ") + c.frames + "\n"), std::string::npos) << block;
  }
  host::RunStats headless;
  headless.Start();
  EXPECT_EQ(headless.Block("q7", "headless", 1).find("display refresh"), std::string::npos);
  host::SetStatsWanted(false);
}

// Without --stats the hosts' reports are not kept.
TEST(Stats, NothingIsKeptWithoutTheOption) {
  host::SetStatsWanted(false);
  host::RunStats stats;
  stats.Start();
  stats.FrameShown(0, 70, host::FrameClock::Emulated);
  // One second at 70 Hz is far beyond 1.5 periods, about 0.021 s, so a kept report would show up
  // as a late frame as well as in the frame count.
  stats.FrameShown(1, 70, host::FrameClock::Emulated);
  stats.Presented(1, true);
  const std::string block = stats.Block("q7", "headless", 0);
  EXPECT_NE(block.find("frames shown: 0\n"), std::string::npos) << block;
  EXPECT_NE(block.find("late frames (more than 1.5 refresh periods after the one before): 0\n"),
            std::string::npos);
}

}  // namespace
