/*
 * Gathers timing figures during a run and formats them as a block of text lines. Callers share the
 * RunStats that Stats() returns: Start resets it, the counting methods add to its sums and
 * counters, and Block reads them out without changing them. The counting methods do nothing until
 * SetStatsWanted(true) is called, so that call has to come before the first frame. Times are kept
 * in seconds and turned into milliseconds only for printing.
 */
#include "stats.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace modexkit::host {

namespace {

bool wanted = false;
// The initializer is a constant, so it is in place before NoteProgramStart runs and cannot
// overwrite what that stores.
double programStart = 0;

// The steady clock does not jump when the system time is set; only differences between its values
// mean anything.
double RealSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The value below which `percent` of the sorted values lie, by nearest rank: one of the values
// itself, so a run of equal intervals reports exactly that interval.
double Percentile(const std::vector<double>& sorted, size_t percent) {
  // With 10 values, percent 50 gives 599 / 100 = 5, the fifth value, and percent 95 gives 1049 /
  // 100 = 10, the last.
  const size_t rank = (percent * sorted.size() + 99) / 100;  // rounded up, in whole numbers
  // The list must not be empty, or the upper bound of clamp would lie below the lower one;
  // SummarizeIntervals returns before that.
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

// One line of the block, as printf formats it.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  // vsnprintf cuts longer text to 255 characters, so a line built here has to fit in that.
  char text[256];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  return text;
}

// As early as the program's own code runs: its libraries are loaded by then.
[[gnu::constructor(101)]] void NoteProgramStart() { programStart = RealSeconds(); }

}  // namespace

void SetStatsWanted(bool w) { wanted = w; }
bool StatsWanted() { return wanted; }

// Counts the calling thread only, so two readings can be subtracted only if the same thread took
// both. -1 marks a clock that could not be read.
double ThreadProcessorSeconds() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return -1;
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Takes the list by value because it sorts it. An empty list gives a summary with count 0.
IntervalSummary SummarizeIntervals(std::vector<double> v) {
  IntervalSummary s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / double(v.size());
  s.p50 = Percentile(v, 50);
  s.p95 = Percentile(v, 95);
  s.p99 = Percentile(v, 99);
  s.max = v.back();
  return s;
}

void RunStats::Start() {
  *this = RunStats();
  started_ = true;
  startReal_ = RealSeconds();
  startProcessor_ = ThreadProcessorSeconds();
}

void RunStats::FrameShown(double seconds, double refreshHz, FrameClock clock) {
  if (!wanted) return;
  // The first frame has none before it, so n frames make n - 1 intervals.
  if (frames_ > 0) {
    const double interval = seconds - lastFrame_;
    intervals_.push_back(interval);
    // At 70 Hz the limit is 1.5 / 70 s, about 21.4 ms; without a known refresh rate no frame
    // counts as late.
    if (refreshHz > 0 && interval > 1.5 / refreshHz) ++late_;
  }
  ++frames_;
  lastFrame_ = seconds;
  clock_ = clock;
}

void RunStats::Presented(double seconds, bool again) {
  if (!wanted) return;
  ++presents_;
  presenting_ += seconds;
  if (again) ++again_;
}

void RunStats::FirstOnScreen() {
  // A negative value means not noted yet, so later calls change nothing.
  if (wanted && firstOnScreen_ < 0) firstOnScreen_ = RealSeconds() - programStart;
}

void RunStats::PaceRestarted() {
  if (wanted) ++paceRestarts_;
}

void RunStats::Display(double refreshHz, bool vsync) {
  if (!wanted) return;
  display_ = true;
  refreshHz_ = refreshHz;
  vsync_ = vsync;
}

void RunStats::FrameLeftOut(long flip) {
  if (!wanted) return;
  if (leftOut_ == 0) {
    firstLeftOut_ = flip;
  } else {
    const long gap = flip - lastLeftOut_;
    // The first gap is stored outright, so the minimum does not depend on the value minGap_ starts
    // with.
    minGap_ = leftOut_ == 1 ? gap : std::min(minGap_, gap);
    maxGap_ = std::max(maxGap_, gap);
  }
  lastLeftOut_ = flip;
  ++leftOut_;
}

void RunStats::CaptureEnded(long frames, double programSeconds, double encoderSeconds) {
  if (!wanted) return;
  // Added rather than assigned, so several captures in one run are reported together.
  captureFrames_ += frames;
  captureProgram_ += programSeconds;
  captureEncoder_ += encoderSeconds;
}

std::string RunStats::Block(const char* program, const char* host, double emulatedSeconds) const {
  std::string out;
  auto line = [&](const std::string& text) { out += std::string(program) + ": stats: " + text + "\n"; };
  auto perFrame = [](double seconds, long frames) {
    return frames > 0 ? seconds * 1e3 / double(frames) : 0.0;
  };
  const double real = started_ ? RealSeconds() - startReal_ : 0;
  const double processorNow = ThreadProcessorSeconds();
  line(Format("%s run", host));
  line(Format("frames shown: %ld", frames_));
  line(Format("emulated time: %.3f s", emulatedSeconds));
  line(Format("real time: %.3f s", real));
  if (intervals_.empty()) {
    line("frame interval: none (fewer than two frames shown)");
  } else {
    const IntervalSummary s = SummarizeIntervals(intervals_);
    // Without real pacing the frames follow the emulated clock only: those are its intervals.
    const std::string clock =
        clock_ == FrameClock::Real ? "real time" : "emulated time (this run is not paced by real time)";
    line(Format("frame interval, %s, ms: mean %.3f p50 %.3f p95 %.3f p99 %.3f max %.3f", clock.c_str(),
                s.mean * 1e3, s.p50 * 1e3, s.p95 * 1e3, s.p99 * 1e3, s.max * 1e3));
  }
  line(Format("late frames (more than 1.5 refresh periods after the one before): %ld", late_));
  line(Format("frames presented more than once: %ld", again_));
  if (display_) {
    const char* how = vsync_ ? "vsync on" : "vsync off";
    const char* pace = refreshHz_ > 0 && vsync_ ? "frames wait for its vblanks" : "frames paced by the timer";
    if (refreshHz_ > 0)
      line(Format("display refresh: %.0f Hz, %s, %s", refreshHz_, how, pace));
    else
      line(Format("display refresh: unknown, %s, %s", how, pace));
    // n left-out frames have n - 1 gaps: flips 10, 17 and 25 give 15 / 2, one every 7.50 frames,
    // with gaps from 7 to 8.
    if (leftOut_ > 1)
      line(Format("frames left out (the display could not show them): %ld, one every %.2f frames (%ld to %ld)",
                  leftOut_, double(lastLeftOut_ - firstLeftOut_) / double(leftOut_ - 1), minGap_, maxGap_));
    else
      line(Format("frames left out (the display could not show them): %ld", leftOut_));
  }
  if (presents_ > 0)
    line(Format("presenting: %.3f s in all, %.3f ms per present, %ld presents", presenting_,
                perFrame(presenting_, presents_), presents_));
  else
    line("presenting: none (nothing was presented to a screen)");
  if (!presentingBy_.empty()) line("presenting by: " + presentingBy_);
  if (firstOnScreen_ >= 0) line(Format("first frame on the screen: %.1f ms after the program started", firstOnScreen_ * 1e3));
  // Both readings must have worked, as a -1 would falsify the difference.
  if (startProcessor_ >= 0 && processorNow >= 0)
    line(Format("processor time per frame, program's thread: %.3f ms",
                perFrame(processorNow - startProcessor_, frames_)));
  else
    line("processor time per frame, program's thread: not measured here");
  if (captureFrames_ > 0)
    line(Format(
        "capture: %ld frames, processor time per frame %.3f ms on the program's thread, %.3f ms on the "
        "encoder's",
        captureFrames_, perFrame(captureProgram_, captureFrames_),
        perFrame(captureEncoder_, captureFrames_)));
  // A paced host that never flipped (a still screen waiting for a key) may still have stalled.
  if (clock_ == FrameClock::Real || paceRestarts_ > 0)
    line(Format("pace started anew after a stall: %ld times", paceRestarts_));
  return out;
}

RunStats& Stats() {
  static RunStats stats;
  return stats;
}

}  // namespace modexkit::host
