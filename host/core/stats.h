// Figures on the run's pacing, asked for with --stats: the hosts report every frame they show and
// every present, the capture its processor time, and at the end of the run one block on standard
// error says how evenly the frames came. Without --stats nothing is kept and nothing changes.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace modexkit::host {

void SetStatsWanted(bool wanted);
bool StatsWanted();

// Processor time of the calling thread in seconds; negative where the system cannot tell.
double ThreadProcessorSeconds();

// Which clock a host's frame times are on: real time for a paced host, emulated time for one
// that runs as fast as it can (headless, the page's virtual clock).
enum class FrameClock { Real, Emulated };

// The intervals between shown frames, summed up; percentiles are nearest-rank.
struct IntervalSummary {
  size_t count = 0;
  double mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
};
IntervalSummary SummarizeIntervals(std::vector<double> intervals);

class RunStats {
 public:
  // The run starts now: real time and the program's processor time count from here.
  void Start();
  // A frame was shown at `seconds` on `clock`, in a mode of `refreshHz`.
  void FrameShown(double seconds, double refreshHz, FrameClock clock);
  // One present to the screen took `seconds`; `again` when it showed what was already shown.
  void Presented(double seconds, bool again);
  // The host's pace started anew after a stall.
  void PaceRestarted();
  // The first frame reached the screen now; the block says how long after the program started.
  void FirstOnScreen();
  // How the host presents its frames (the renderer and why), said in the block.
  void SetPresenting(std::string how) { presentingBy_ = std::move(how); }
  // The display a paced host shows on: its refresh (0 when unknown) and whether a present waits
  // for its vblank.
  void Display(double refreshHz, bool vsync);
  // Flip number `flip` (counted from the run's first) was left out: the display could not show it.
  void FrameLeftOut(long flip);
  // A capture ended: its frames and the processor time its two threads spent on them.
  void CaptureEnded(long frames, double programSeconds, double encoderSeconds);
  // The block for the end of the run, each line starting with `program`; `host` names the
  // screen ("window", "page", "headless").
  std::string Block(const char* program, const char* host, double emulatedSeconds) const;

 private:
  bool started_ = false;
  double startReal_ = 0, startProcessor_ = 0;
  long frames_ = 0;
  FrameClock clock_ = FrameClock::Emulated;
  double lastFrame_ = 0;
  std::vector<double> intervals_;  // seconds
  long late_ = 0;
  long presents_ = 0, again_ = 0, paceRestarts_ = 0;
  bool display_ = false, vsync_ = false;
  double refreshHz_ = 0;
  long leftOut_ = 0, firstLeftOut_ = -1, lastLeftOut_ = -1, minGap_ = 0, maxGap_ = 0;
  double presenting_ = 0;
  std::string presentingBy_;
  double firstOnScreen_ = -1;  // seconds after the program started
  long captureFrames_ = 0;
  double captureProgram_ = 0, captureEncoder_ = 0;
};

// The run's figures.
RunStats& Stats();

}  // namespace modexkit::host
