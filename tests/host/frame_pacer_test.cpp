// The window's frame pacing on simulated displays: a simulated clock and simulated vblanks drive
// the pacer as the window does (wait for the frame, present what is held when its time comes,
// flip), with no real sleeping. The demo's mode runs at 70.086 Hz; the displays at 60, 70, 120 and
// 144 Hz, at an unknown rate, at 60 Hz with jitter, and at 60 Hz dropping vblanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/frame_pacer.h"

namespace host = modexkit::host;

namespace {

constexpr double kModeHz = 70.086;
constexpr double kSeconds = 60;

// A display's vblanks: k/hz after a phase, each moved by up to `jitter` seconds, some left out.
struct Display {
  Display(double hz, double jitter = 0, std::vector<long> dropped = {})
      : hz(hz), jitter(jitter), dropped(std::move(dropped)) {}
  double hz;
  double jitter;
  std::vector<long> dropped;  // vblank numbers the display skips
  double phase = 0.0037;

  double Vblank(long k) const {
    // A fixed scatter in [-1, 1]: the same vblanks every run.
    const uint32_t h = uint32_t(k) * 2654435761u;
    return phase + double(k) / hz + jitter * (double(h >> 8) / double(1u << 23) - 1);
  }
  // The first vblank at or after `t` that the display shows.
  long FirstAtOrAfter(double t) const {
    long k = std::max(0L, long(std::floor((t - phase) * hz)) - 1);
    // A nanosecond's rounding is the same moment.
    while (Vblank(k) < t - 1e-9 || std::count(dropped.begin(), dropped.end(), k)) ++k;
    return k;
  }
};

struct Case {
  const char* name;
  Display display;
  bool vsync;
  double work;  // real time from a frame's moment to its flip (the scan-out)
  double cost;  // a present's own work before it waits for the vblank
  double wake;  // how late a present returns after its vblank
  double lead;  // the pacer's lead
};

// What the run did to each frame.
struct Outcome {
  long frames = 0;
  std::vector<double> ranAt;      // real time each frame's emulated moment began
  std::vector<long> shownOrder;   // frames in the order they were presented
  std::vector<long> vblankOf;     // per frame: the vblank that showed it, -1 when not shown
  std::vector<double> presentAt;  // per frame: when its present started
  std::vector<long> leftOut;      // frames left out, in order
  long restarts = 0;
};

double Due(long frame) { return double(frame) / kModeHz; }

// The window's loop on the simulated clock `t`.
Outcome Simulate(const Case& s) {
  host::FramePacer pacer;
  pacer.SetDisplay(s.display.hz, s.vsync, s.lead);
  Outcome run;
  run.frames = long(kSeconds * kModeHz);
  run.ranAt.assign(size_t(run.frames), -1);
  run.vblankOf.assign(size_t(run.frames), -1);
  run.presentAt.assign(size_t(run.frames), -1);
  // The pacer is told the display's rate exactly: a rate SDL rounds (59.94 Hz said as 60) is not
  // simulated here.
  double t = 0;
  auto present = [&](long frame) {
    const double start = t;
    t += s.cost;
    run.shownOrder.push_back(frame);
    run.presentAt[size_t(frame)] = start;
    if (s.vsync) {
      const long k = s.display.FirstAtOrAfter(t);
      run.vblankOf[size_t(frame)] = k;
      t = s.display.Vblank(k) + s.wake;
    }
    pacer.Presented(start, t);
  };
  for (long i = 0; i < run.frames; ++i) {
    for (;;) {
      const host::FramePacer::Wait w = pacer.WaitFor(Due(i), t);
      if (w.restarted) ++run.restarts;
      if (pacer.Holding() && pacer.PresentBy() <= w.until) {
        t = std::max(t, pacer.PresentBy());
        present(pacer.TakeHeld());
        continue;
      }
      t = std::max(t, w.until);
      break;
    }
    run.ranAt[size_t(i)] = t;  // the frame's input is handed over here, at its emulated time
    t += s.work;
    if (pacer.Holding() && t >= pacer.PresentBy()) present(pacer.TakeHeld());
    const host::FramePacer::Flipped f = pacer.Flip(i, Due(i), t);
    if (f.leftOut >= 0) run.leftOut.push_back(f.leftOut);
    if (f.presentNow) present(i);
  }
  if (pacer.Holding()) {
    t = std::max(t, pacer.PresentBy());
    present(pacer.TakeHeld());
  }
  EXPECT_EQ(pacer.LeftOut(), long(run.leftOut.size()));
  return run;
}

// Every frame ran, in order, at its own moment of wall time: no drift, no restart of the pace.
void ExpectOnTime(const Case& s, const Outcome& run, double slack) {
  EXPECT_EQ(run.restarts, 0) << s.name;
  long early = 0, late = 0;
  for (long i = 0; i < run.frames; ++i) {
    const double ran = run.ranAt[size_t(i)];
    if (ran < Due(i)) ++early;
    if (ran > Due(i) + slack) ++late;
  }
  EXPECT_EQ(early, 0) << s.name << ": frames run before their time";
  EXPECT_EQ(late, 0) << s.name << ": frames run more than " << slack * 1e3 << " ms late";
}

// Presented in order, none twice, and each frame either presented or left out.
void ExpectInOrderOnce(const Case& s, const Outcome& run) {
  EXPECT_TRUE(std::is_sorted(run.shownOrder.begin(), run.shownOrder.end())) << s.name;
  EXPECT_EQ(std::adjacent_find(run.shownOrder.begin(), run.shownOrder.end()), run.shownOrder.end())
      << s.name << ": a frame presented twice";
  EXPECT_EQ(run.shownOrder.size() + run.leftOut.size(), size_t(run.frames)) << s.name;
  for (long f : run.leftOut)
    EXPECT_EQ(run.presentAt[size_t(f)], -1) << s.name << ": frame " << f << " both shown and left out";
}

// The gaps, in frames, between successive left-out frames, leaving out those within 8 frames of
// one of `near`.
std::vector<long> Gaps(const std::vector<long>& leftOut, const std::vector<long>& near = {}) {
  std::vector<long> gaps;
  for (size_t i = 1; i < leftOut.size(); ++i) {
    bool close = false;
    for (long n : near) close |= leftOut[i] >= n - 8 && leftOut[i - 1] <= n + 8;
    if (!close) gaps.push_back(leftOut[i] - leftOut[i - 1]);
  }
  return gaps;
}

// Vsync displays without jitter or drops: the arithmetic of a mode at f on a display at h.
TEST(FramePacer, SteadyDisplaysShowEachFrameAtItsFirstVblankAndLeaveOutEvenly) {
  const Case setups[] = {
      {"60 Hz", {60}, true, 0.0003, 0.0004, 0.0001, 0.002},
      {"60 Hz, no present cost, no lead", {60}, true, 0, 0, 0, 0},
      {"70 Hz", {70}, true, 0.0003, 0.0004, 0.0001, 0.002},
      {"120 Hz", {120}, true, 0.0003, 0.0004, 0.0001, 0.002},
      {"144 Hz", {144}, true, 0.0003, 0.0004, 0.0001, 0.002},
      {"144 Hz, no present cost, no lead", {144}, true, 0, 0, 0, 0},
  };
  for (const Case& s : setups) {
    const Outcome run = Simulate(s);
    ExpectInOrderOnce(s, run);
    // A present waits for its vblank, at most the lead, plus its own cost and wake-up.
    ExpectOnTime(s, run, s.work + s.lead + s.cost + s.wake + 1e-9);
    const double h = s.display.hz;
    // Each frame is shown at the first vblank at or after its due time that its present, ready
    // after the frame's work and started the lead before the vblank, reaches; with neither, the
    // first vblank at or after its due time. The vblanks are known from presents that return a
    // wake-up late: a vblank that close to the limit may go either way.
    long wrong = 0;
    for (long f : run.shownOrder) {
      const long k = run.vblankOf[size_t(f)];
      const double ready = Due(f) + s.work + s.lead;
      if (f > 0 && (k < s.display.FirstAtOrAfter(ready - s.wake) || k > s.display.FirstAtOrAfter(ready)))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0) << s.name << ": frames not at their first vblank";
    if (h >= kModeHz) {
      // A faster display shows every frame, each from its own vblank until the next frame's.
      EXPECT_TRUE(run.leftOut.empty()) << s.name;
      continue;
    }
    // A slower one shows a new frame at every vblank: none shown for two while another is left out.
    for (size_t i = 2; i < run.shownOrder.size(); ++i)
      ASSERT_EQ(run.vblankOf[size_t(run.shownOrder[i])], run.vblankOf[size_t(run.shownOrder[i - 1])] + 1)
          << s.name << ": a vblank without a new frame before frame " << run.shownOrder[i];
    // It shows h of the f frames a second: f - h are left out, one every f / (f - h) frames, the
    // gaps the two whole numbers around that (6 or 7 at 60 Hz, 814 or 815 at 70 Hz).
    const double expected = kSeconds * (kModeHz - h);
    EXPECT_NEAR(double(run.leftOut.size()), expected, 1.0) << s.name;
    const double every = kModeHz / (kModeHz - h);
    for (long gap : Gaps(run.leftOut))
      EXPECT_TRUE(gap == long(std::floor(every)) || gap == long(std::ceil(every)))
          << s.name << ": a gap of " << gap << " frames between left-out frames";
  }
}

// A display whose rate is unknown (or without vsync) gets today's timer pacing: every frame is
// presented at once at its due time.
TEST(FramePacer, UnknownRateOrNoVsyncPresentsEveryFrameOnTheTimer) {
  const Case setups[] = {
      {"unknown rate", {0}, false, 0.0003, 0.0004, 0, 0.002},
      {"60 Hz without vsync", {60}, false, 0.0003, 0.0004, 0, 0.002},
  };
  for (const Case& s : setups) {
    const Outcome run = Simulate(s);
    ExpectInOrderOnce(s, run);
    ExpectOnTime(s, run, s.work + s.cost + 1e-9);
    EXPECT_TRUE(run.leftOut.empty()) << s.name;
    for (long i = 0; i < run.frames; ++i)
      ASSERT_NEAR(run.presentAt[size_t(i)], Due(i) + s.work, 1e-9) << s.name << ": frame " << i;
  }
}

// Real displays: a vblank's return is late by a varying wake-up and the vblanks themselves
// wander; some displays skip a vblank now and then.
TEST(FramePacer, JitteryAndDroppingDisplaysStayInOrderWithoutDrift) {
  const Case jittery{"60 Hz, vblanks within 0.5 ms", {60, 0.0005}, true, 0.0003, 0.0004, 0.0002, 0.002};
  Outcome run = Simulate(jittery);
  ExpectInOrderOnce(jittery, run);
  ExpectOnTime(jittery, run,
               jittery.work + jittery.lead + jittery.cost + jittery.wake + 2 * jittery.display.jitter);
  for (size_t i = 2; i < run.shownOrder.size(); ++i)
    ASSERT_EQ(run.vblankOf[size_t(run.shownOrder[i])], run.vblankOf[size_t(run.shownOrder[i - 1])] + 1)
        << "a vblank without a new frame before frame " << run.shownOrder[i];
  EXPECT_NEAR(double(run.leftOut.size()), kSeconds * (kModeHz - 60), 1.0);
  for (long gap : Gaps(run.leftOut)) EXPECT_TRUE(gap == 6 || gap == 7) << "a gap of " << gap;

  // Vblanks 600 and 2400 (at 10 s and 40 s) are not shown: the frame held for each is shown at
  // the next, its neighbour's place is taken, and from there on all is as before.
  const Case dropping{
      "60 Hz, two vblanks dropped", {60, 0, {600, 2400}}, true, 0.0003, 0.0004, 0.0001, 0.002};
  run = Simulate(dropping);
  ExpectInOrderOnce(dropping, run);
  // A frame due while a present waits for the vblank after a dropped one runs that much late.
  ExpectOnTime(dropping, run, 1 / 60.0 + dropping.lead + dropping.cost + dropping.wake);
  long repeats = 0;
  for (size_t i = 2; i < run.shownOrder.size(); ++i)
    if (run.vblankOf[size_t(run.shownOrder[i])] != run.vblankOf[size_t(run.shownOrder[i - 1])] + 1) ++repeats;
  EXPECT_EQ(repeats, 2) << "only the dropped vblanks go without a new frame";
  // Each dropped vblank costs at most one frame more.
  EXPECT_GE(double(run.leftOut.size()), kSeconds * (kModeHz - 60) - 1);
  EXPECT_LE(double(run.leftOut.size()), kSeconds * (kModeHz - 60) + 1 + 2);
  // Away from the drops the gaps are as before.
  for (long gap : Gaps(run.leftOut, {long(10 * kModeHz), long(40 * kModeHz)}))
    EXPECT_TRUE(gap == 6 || gap == 7) << "a gap of " << gap << " away from the drops";
}

}  // namespace
