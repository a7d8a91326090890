// --stats through the real program: the block at the end of a headless run, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"
#include "stats_block.h"

namespace {

// The first mode, 320x200 planar, refreshes at 70.1 Hz as --modes lists it: the period lies
// between those of 70.15 and 70.05 Hz.
constexpr double kShortestPeriodMs = 1000.0 / 70.15;
constexpr double kLongestPeriodMs = 1000.0 / 70.05;

struct StatsRun {
  ProgramRun run;
  StatsBlock stats;
};

// Standard error only; standard output is dropped.
StatsRun RunWithStats(const std::vector<std::string>& args) {
  StatsRun r;
  r.run = RunQ7(args, "2>&1 >/dev/null");
  r.stats = FindStatsBlock(r.run.out);
  return r;
}

TEST(Stats, AHeadlessRunCountsItsFramesAtTheModesRefresh) {
  for (long frames : {2L, 3L, 70L, 141L}) {
    SCOPED_TRACE(frames);
    const StatsRun r =
        RunWithStats({"--headless", "--frames", std::to_string(frames), "--seed", "1", "--stats"});
    ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
    const StatsBlock& s = r.stats;
    EXPECT_EQ(r.run.out, s.text) << "nothing but the block on standard error";
    EXPECT_NE(s.text.find("q7: stats: headless run\n"), std::string::npos) << s.text;
    EXPECT_EQ(s.Number("frames shown"), frames) << s.text;
    // The frames come one refresh period apart, from the first frame of the demo on.
    const double emulatedMs = s.Number("emulated time") * 1e3;
    EXPECT_GE(emulatedMs, double(frames - 1) * kShortestPeriodMs - 0.5) << s.text;
    EXPECT_LE(emulatedMs, double(frames + 2) * kLongestPeriodMs + 0.5) << s.text;
    EXPECT_GE(s.Number("real time"), 0) << s.text;
    // Headless the intervals are emulated time, and the block says so.
    EXPECT_NE(s.text.find("q7: stats: frame interval, emulated time"), std::string::npos) << s.text;
    for (const char* figure : {"mean", "p50", "p95", "p99", "max"}) {
      SCOPED_TRACE(figure);
      EXPECT_GE(s.Interval(figure), kShortestPeriodMs - 0.001) << s.text;
      EXPECT_LE(s.Interval(figure), kLongestPeriodMs + 0.001) << s.text;
    }
    EXPECT_EQ(s.Number("late frames"), 0) << s.text;
    EXPECT_EQ(s.Number("frames presented more than once"), 0) << s.text;
    EXPECT_EQ(s.Value("presenting"), "none (nothing was presented to a screen)") << s.text;
    EXPECT_GE(s.Number("processor time per frame, program's thread"), 0) << s.text;
    EXPECT_EQ(s.Value("pace started anew"), "") << "a headless run has no pace to start anew";
  }
}

// 70 frames more last 70 refresh periods more, whatever the run did before its first frame.
TEST(Stats, EveryFurtherFrameAddsOnePeriodOfEmulatedTime) {
  const StatsRun a = RunWithStats({"--headless", "--frames", "70", "--seed", "1", "--stats"});
  const StatsRun b = RunWithStats({"--headless", "--frames", "140", "--seed", "1", "--stats"});
  const double moreMs = (b.stats.Number("emulated time") - a.stats.Number("emulated time")) * 1e3;
  EXPECT_GE(moreMs, 70 * kShortestPeriodMs - 1) << a.stats.text << b.stats.text;
  EXPECT_LE(moreMs, 70 * kLongestPeriodMs + 1) << a.stats.text << b.stats.text;
}

TEST(Stats, OneFrameHasNoInterval) {
  const StatsRun r = RunWithStats({"--headless", "--frames", "1", "--stats"});
  ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
  EXPECT_EQ(r.stats.Number("frames shown"), 1) << r.stats.text;
  EXPECT_EQ(r.stats.Value("frame interval"), "none (fewer than two frames shown)") << r.stats.text;
  EXPECT_EQ(r.stats.Number("late frames"), 0) << r.stats.text;
}

// A capture's two threads are measured per captured frame.
TEST(Stats, ACaptureAddsItsProcessorTime) {
  const std::string gif = ScratchDir("q7_stats") + "capture.gif";
  const StatsRun r =
      RunWithStats({"--headless", "--frames", "20", "--stats", "--capture", gif, "--capture-size", "64x48"});
  ASSERT_EQ(r.run.exitCode, 0) << r.run.out;
  const std::string capture = r.stats.Value("capture");
  EXPECT_EQ(capture.rfind("20 frames, processor time per frame ", 0), 0u) << r.stats.text;
  EXPECT_NE(capture.find(" ms on the encoder's"), std::string::npos) << r.stats.text;
}

// Without --stats there is no block; a misspelt or misplaced --stats stops before the run.
TEST(Stats, NoBlockWithoutTheOptionAndBadUsesAreRefused) {
  const ProgramRun plain = RunQ7({"--headless", "--frames", "5"}, "2>&1 >/dev/null");
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.out, "");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--headless", "--stats=3"}, "q7: unknown option --stats=3 (try --help)\n"},
      {{"--headless", "--stats=", "--frames", "5"}, "q7: unknown option --stats= (try --help)\n"},
      {{"--bench", "--stats"}, "q7: --bench takes no --stats\n"},
      {{"--modes", "--stats"}, "q7: --modes takes no --stats\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = RunQ7(c.args, "2>&1 >/dev/null");
    EXPECT_EQ(r.exitCode, 2) << c.args[1];
    EXPECT_EQ(r.out, c.message) << c.args[1];
  }
}

TEST(Stats, HelpNamesTheOption) {
  const ProgramRun help = RunQ7({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("\n  --stats "), std::string::npos) << help.out;
}

}  // namespace
