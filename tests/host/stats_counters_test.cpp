// The --stats counters in every situation a host reports: frames shown by a flip, screens never
// flipped, repaints of what is shown and of what changed, a frame late after a stall, a change
// of mode (and of refresh), a second run. First on the figures alone, then through the
// headless host on its emulated clock, then through the window (SDL's offscreen driver, in a
// process of its own, as SDL's video is set up once per process).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/headless_host.h"
#include "host/sdl/window_host.h"
#include "host/core/stats.h"
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "resident.h"

namespace host = modexkit::host;

namespace {

// The number after "<what>: " in a block, -1 when the line is missing.
long Count(const std::string& block, const std::string& what) {
  const size_t at = block.find(": stats: " + what + ": ");
  if (at == std::string::npos) return -1;
  return std::strtol(block.c_str() + at + 11 + what.size(), nullptr, 10);
}
constexpr const char* kLate = "late frames (more than 1.5 refresh periods after the one before)";
constexpr const char* kAgain = "frames presented more than once";

// What a host reports, one call at a time.
struct Report {
  enum Kind { Frame, Present, PresentAgain, PaceRestart } kind;
  double seconds;    // Frame: when it was shown; Present: how long the present took
  double refreshHz;  // Frame: the refresh of its mode
};

struct Situation {
  const char* name;
  host::FrameClock clock;
  std::vector<Report> reports;
  long frames, late, again, presents, restarts;  // restarts -1: the line is not there
};

// Frames at 8 Hz (periods of 0.125 s, exact in binary); 1.5 periods are 0.1875 s.
TEST(StatsCounters, EverySituationCountsWhatHappenedInIt) {
  using R = Report;
  const Situation situations[] = {
      {"nothing shown", host::FrameClock::Emulated, {}, 0, 0, 0, 0, -1},
      {"one flip", host::FrameClock::Real, {{R::Frame, 5, 8}, {R::Present, 0.01, 0}}, 1, 0, 0, 1, 0},
      {"flips on time",
       host::FrameClock::Real,
       {{R::Frame, 1, 8}, {R::Frame, 1.125, 8}, {R::Frame, 1.25, 8}, {R::Frame, 1.375, 8}},
       4,
       0,
       0,
       0,
       0},
      {"a repaint of the flipped frame",
       host::FrameClock::Real,
       {{R::Frame, 1, 8}, {R::Present, 0.01, 0}, {R::PresentAgain, 0.01, 0}},
       1,
       0,
       1,
       2,
       0},
      {"repaints of a changed screen, no flip",
       host::FrameClock::Real,
       {{R::Present, 0.01, 0}, {R::Present, 0.01, 0}, {R::Present, 0.01, 0}},
       0,
       0,
       0,
       3,
       -1},
      {"a still screen repainted as it was, no flip",
       host::FrameClock::Real,
       {{R::Present, 0.01, 0}, {R::PresentAgain, 0.01, 0}, {R::PresentAgain, 0.01, 0}},
       0,
       0,
       2,
       3,
       -1},
      // A window waiting on a screen it never flips still paces, and may stall.
      {"a stall with no flip",
       host::FrameClock::Real,
       {{R::Present, 0.01, 0}, {R::PaceRestart, 0, 0}, {R::PaceRestart, 0, 0}},
       0,
       0,
       0,
       1,
       2},
      {"a repaint again between flips",
       host::FrameClock::Real,
       {{R::Frame, 1, 8},
        {R::PresentAgain, 0.01, 0},
        {R::PresentAgain, 0.01, 0},
        {R::Frame, 1.125, 8},
        {R::PresentAgain, 0.01, 0}},
       2,
       0,
       3,
       3,
       0},
      {"late after a stall, then on time",
       host::FrameClock::Real,
       {{R::Frame, 1, 8},
        {R::Frame, 1.125, 8},
        {R::Frame, 1.5, 8},
        {R::Frame, 1.625, 8},
        {R::PaceRestart, 0, 0}},
       4,
       1,
       0,
       0,
       1},
      {"exactly 1.5 periods is not late",
       host::FrameClock::Emulated,
       {{R::Frame, 1, 8}, {R::Frame, 1.1875, 8}},
       2,
       0,
       0,
       0,
       -1},
      {"late twice in a row",
       host::FrameClock::Emulated,
       {{R::Frame, 0, 8}, {R::Frame, 0.25, 8}, {R::Frame, 0.5, 8}},
       3,
       2,
       0,
       0,
       -1},
      {"the first frame is never late, however long after the start",
       host::FrameClock::Emulated,
       {{R::Frame, 1000, 8}},
       1,
       0,
       0,
       0,
       -1},
      // A mode change: the refresh of the frame that came decides.
      {"to a slower mode: one of its periods is on time",
       host::FrameClock::Emulated,
       {{R::Frame, 1, 8}, {R::Frame, 1.125, 8}, {R::Frame, 1.375, 4}, {R::Frame, 1.625, 4}},
       4,
       0,
       0,
       0,
       -1},
      {"to a faster mode: one period of the old one is late",
       host::FrameClock::Emulated,
       {{R::Frame, 1, 4}, {R::Frame, 1.25, 4}, {R::Frame, 1.5, 16}, {R::Frame, 1.5625, 16}},
       4,
       1,
       0,
       0,
       -1},
      {"a frame with no refresh known is never late",
       host::FrameClock::Real,
       {{R::Frame, 1, 8}, {R::Frame, 9, 0}},
       2,
       0,
       0,
       0,
       0},
  };
  host::SetStatsWanted(true);
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.name);
    host::RunStats stats;
    // A run before, with something of every kind: the new run's Start forgets it.
    stats.Start();
    stats.FrameShown(0, 8, host::FrameClock::Real);
    stats.FrameShown(10, 8, host::FrameClock::Real);
    stats.Presented(1, true);
    stats.PaceRestarted();
    stats.Start();
    for (const Report& r : s.reports) {
      switch (r.kind) {
        case Report::Frame:
          stats.FrameShown(r.seconds, r.refreshHz, s.clock);
          break;
        case Report::Present:
          stats.Presented(r.seconds, false);
          break;
        case Report::PresentAgain:
          stats.Presented(r.seconds, true);
          break;
        case Report::PaceRestart:
          stats.PaceRestarted();
          break;
      }
    }
    const std::string block = stats.Block("q7", "window", 2);
    EXPECT_EQ(Count(block, "frames shown"), s.frames) << block;
    EXPECT_EQ(Count(block, kLate), s.late) << block;
    EXPECT_EQ(Count(block, kAgain), s.again) << block;
    if (s.presents > 0)
      EXPECT_NE(block.find(", " + std::to_string(s.presents) + " presents\n"), std::string::npos) << block;
    else
      EXPECT_NE(block.find("presenting: none (nothing was presented to a screen)\n"), std::string::npos)
          << block;
    EXPECT_EQ(Count(block, "pace started anew after a stall"), s.restarts) << block;
    EXPECT_EQ(block.find("frame interval: none") != std::string::npos, s.frames < 2) << block;
  }
  host::SetStatsWanted(false);
}

// A fresh machine on `link` with the driver started and the planar 320x200 mode with pages set:
// the timing of mode 13h, 25.175 MHz / (100 x 8) / 449 = 70.086 Hz.
void StartIn320x200(platform::HostLink* link) {
  platform::ResetRuntime();
  platform::SetHostLink(link);
  platform::PowerOn();
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  zfmx2::DriverInit();
  zfmx2::SetModeBySize(320, 200, 1);
}

// The vertical total made 898 lines, twice mode 13h's 449: 35.043 Hz (bits 8 and 9 of the
// register value 896 in the overflow register's bits 0 and 5).
void HalveTheRefresh() {
  platform::OutW(0x3D4, 0x0011);  // registers 0..7 writable
  platform::OutW(0x3D4, 0x8006);
  platform::OutB(0x3D4, 0x07);
  const uint8_t overflow = platform::InB(0x3D5);
  platform::OutB(0x3D5, uint8_t(overflow | 0x21));
}

constexpr double kMode13Hz = 25175000.0 / (100 * 8) / 449;

double IntervalMs(const std::string& block, const char* which) {
  const size_t at = block.find(std::string(" ") + which + " ", block.find("frame interval, "));
  return at == std::string::npos ? -1 : std::strtod(block.c_str() + at + std::strlen(which) + 2, nullptr);
}

// The headless host on its emulated clock: flips at the mode's refresh, drawing that flips
// nothing, a program that falls a frame behind, a change to a mode of half the refresh.
TEST(StatsCounters, TheHeadlessHostReportsEveryFlipOnItsEmulatedClock) {
  host::HeadlessHost headless;
  StartIn320x200(&headless);
  host::SetStatsWanted(true);
  host::Stats().Start();
  const uint64_t period = uint64_t(1e6 / kMode13Hz);  // 14268 µs, rounded down
  for (int i = 0; i < 10; ++i) zfmx2::ShowPage(uint16_t(i & 1));
  std::string block = host::Stats().Block("q7", "headless", 0);
  EXPECT_EQ(Count(block, "frames shown"), 10) << block;
  EXPECT_EQ(Count(block, kLate), 0) << block;
  EXPECT_NEAR(IntervalMs(block, "max"), 1e3 / kMode13Hz, 0.0015) << block;
  EXPECT_NEAR(IntervalMs(block, "p50"), 1e3 / kMode13Hz, 0.0015) << block;
  EXPECT_NE(block.find("frame interval, emulated time (this run is not paced by real time)"),
            std::string::npos);
  EXPECT_EQ(Count(block, kAgain), 0);
  EXPECT_NE(block.find("presenting: none"), std::string::npos) << "headless presents nothing";
  EXPECT_EQ(block.find("pace started anew"), std::string::npos) << "no real pace headless";

  // Drawing and waiting without a flip show no frame.
  zfmx2::FillRect(0, 0, 50, 50, 3);
  zfmx2::WaitRetrace();
  EXPECT_EQ(Count(host::Stats().Block("q7", "headless", 0), "frames shown"), 10);

  // Two frames behind: the next flip is late, the one after it on time.
  headless.WaitUntilMicros(headless.NowMicros() + 2 * period);
  zfmx2::ShowPage(0);
  zfmx2::ShowPage(1);
  block = host::Stats().Block("q7", "headless", 0);
  EXPECT_EQ(Count(block, "frames shown"), 12) << block;
  EXPECT_EQ(Count(block, kLate), 1) << block;

  // Half the refresh: its frames come twice as far apart, on time at their own refresh.
  HalveTheRefresh();
  for (int i = 0; i < 4; ++i) zfmx2::ShowPage(uint16_t(i & 1));
  block = host::Stats().Block("q7", "headless", 0);
  EXPECT_EQ(Count(block, "frames shown"), 16) << block;
  EXPECT_EQ(Count(block, kLate), 1) << block;
  host::Stats().Start();
  for (int i = 0; i < 3; ++i) zfmx2::ShowPage(uint16_t(i & 1));
  block = host::Stats().Block("q7", "headless", 0);
  EXPECT_EQ(Count(block, "frames shown"), 3) << block;
  EXPECT_NEAR(IntervalMs(block, "max"), 2e3 / kMode13Hz, 0.0015) << block;
  EXPECT_NEAR(IntervalMs(block, "p50"), 2e3 / kMode13Hz, 0.0015) << block;

  host::SetStatsWanted(false);
  platform::SetHostLink(nullptr);
}

// The window's presents: each flip once, never counted as shown again (even of the same
// picture); a repaint (an expose) of what the window shows counted as shown again; a repaint
// after the screen changed, after a mode change, or of the window's first picture not.
// Runs in its own process (below); without that process's setting it does nothing.
TEST(StatsCounters, WindowPresentsInEverySituation) {
  if (!std::getenv("Q7_STATS_WINDOW_PROCESS")) GTEST_SKIP() << "runs in the process of the test below";
  host::WindowHost window;
  // The window's clock and flips, but no looks at a still screen between the steps: those
  // follow real time, and each step here presents by itself.
  struct NoLooks : platform::HostLink {
    host::WindowHost& w;
    explicit NoLooks(host::WindowHost& window) : w(window) {}
    uint64_t NowMicros() override { return w.NowMicros(); }
    void WaitUntilMicros(uint64_t micros) override { w.WaitUntilMicros(micros); }
    void FrameShown() override { w.FrameShown(); }
  } link(window);
  StartIn320x200(&link);
  std::string error;
  ASSERT_TRUE(window.Open(&error)) << error;
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own first events repaint nothing here
  host::SetStatsWanted(true);
  host::Stats().Start();
  struct Step {
    const char* name;
    void (*act)(host::WindowHost&);
    long frames, presents, again;  // the counts after it
  } steps[] = {
      {"the first picture, repainted", [](host::WindowHost& w) { w.Present(); }, 0, 1, 0},
      {"a repaint of the same", [](host::WindowHost& w) { w.Present(); }, 0, 2, 1},
      {"a flip", [](host::WindowHost&) { zfmx2::ShowPage(1); }, 1, 3, 1},
      {"a repaint after the flip", [](host::WindowHost& w) { w.Present(); }, 1, 4, 2},
      {"a flip to the same picture", [](host::WindowHost&) { zfmx2::ShowPage(1); }, 2, 5, 2},
      {"a change drawn on the screen, repainted",
       [](host::WindowHost& w) {
         zfmx2::SetActivePage(1);
         zfmx2::FillRect(0, 0, 40, 40, 9);
         w.Present();
       },
       2, 6, 2},
      {"two repaints of it", [](host::WindowHost& w) { w.Present(), w.Present(); }, 2, 8, 4},
      {"a mode change, repainted",
       [](host::WindowHost& w) {
         platform::Regs r;
         r.ax = 0x0013;
         platform::Intr(0x10, r);
         w.Present();
       },
       2, 9, 4},
      {"a change of refresh, flipped twice",
       [](host::WindowHost&) {
         zfmx2::SetModeBySize(320, 200, 1);
         HalveTheRefresh();
         zfmx2::ShowPage(0);
         zfmx2::ShowPage(1);
       },
       4, 11, 4},
      {"a repaint after those", [](host::WindowHost& w) { w.Present(); }, 4, 12, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(window);
    const std::string block = host::Stats().Block("q7", "window", 0);
    EXPECT_EQ(Count(block, "frames shown"), s.frames) << block;
    EXPECT_NE(block.find(", " + std::to_string(s.presents) + " presents\n"), std::string::npos) << block;
    EXPECT_EQ(Count(block, kAgain), s.again) << block;
    EXPECT_EQ(window.Counts().again, s.again) << "the window's own count";
    // Late frames here follow the machine's real load; the emulated clock's are checked above.
  }
  host::SetStatsWanted(false);
  platform::SetHostLink(nullptr);
  KeepLoadedObjectsResident();
}

TEST(StatsCounters, WindowPresentsInEverySituationInAProcessOfItsOwn) {
  if (std::getenv("Q7_STATS_WINDOW_PROCESS")) GTEST_SKIP() << "this is that process";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string command = std::string("Q7_STATS_WINDOW_PROCESS=1 SDL_VIDEODRIVER=offscreen '") + self +
                              "' --gtest_filter=StatsCounters.WindowPresentsInEverySituation 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[4096];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, got);
  const int status = ::pclose(out);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

}  // namespace
