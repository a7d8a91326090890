/*
 * Steers a run from outside the main loop by counting frames, playing a timed script into the
 * emulated devices, taking a last screenshot and measuring frame rates. LoadScript fills the
 * shared script state and ConfigureRun then installs the hooks, so it must come second. A frame
 * limit, a finished script and a finished benchmark all end the run by setting HostQuit.
 */
#include "app/run_control.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/q7.h"
#include "app/script.h"
#include "app/script_input.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "video/zfmx2.h"

namespace q7 {

namespace {

long frameLimit = 0;
long framesDone = 0;
std::string finalShot;
bool scriptLoaded = false;
std::vector<ScriptEvent> script;
// Index of the first event not yet delivered. The script is sorted by time, so polling can stop at
// the first event still ahead.
size_t nextEvent = 0;

void CountFrame() {
  ++framesDone;
  if (frameLimit > 0 && framesDone >= frameLimit) HostQuit = true;
}

void TakeFinalShot() {
  if (!finalShot.empty() && !WriteScreenshot(finalShot))
    std::fprintf(stderr, "q7: could not write %s\n", finalShot.c_str());
}

// A key typed with modifiers stays held this long, so that the frame which reads the keystroke
// still finds the modifiers in the keyboard flags (the commands read Shift, Ctrl and Alt there).
constexpr uint64_t kModifierHoldMicros = 50000;

struct PendingRelease {
  uint64_t at;
  ScriptEvent up;
};
std::vector<PendingRelease> releases;

void Deliver(const ScriptEvent& e, uint64_t now) {
  const ScriptKey& k = e.key;
  if (e.action == ScriptAction::Key && (k.shift || k.ctrl || k.alt || k.altGr)) {
    // The key goes down now and its release is queued: at 1,000,000 microseconds the release falls
    // due at 1,050,000.
    ScriptEvent down = e;
    down.action = ScriptAction::Down;
    DeliverEvent(down);
    ScriptEvent up = e;
    up.action = ScriptAction::Up;
    releases.push_back({now + kModifierHoldMicros, up});
    return;
  }
  DeliverEvent(e);
}

// Hands every event whose time has come to the emulated devices; a safe point.
void ScriptPoll() {
  const uint64_t now = platform::NowMicros();
  // Due releases go out before new events, so an expired modifier does not affect the next key.
  // Erasing moves the next entry into slot i, so i stays put then.
  for (size_t i = 0; i < releases.size();) {
    if (releases[i].at <= now) {
      DeliverEvent(releases[i].up);
      releases.erase(releases.begin() + long(i));
    } else {
      ++i;
    }
  }
  while (nextEvent < script.size() && script[nextEvent].ms * 1000 <= now) Deliver(script[nextEvent++], now);
  // One emulated second after the last event (after the start for a script without events)
  // the run ends.
  const uint64_t last = script.empty() ? 0 : script.back().ms;
  // With the last event at 3000 ms the run ends from 4,000,000 microseconds on, but not while a
  // key delivered late still awaits its release.
  if (nextEvent == script.size() && releases.empty() && now >= (last + 1000) * 1000) HostQuit = true;
}

}  // namespace

bool LoadScript(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read script " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  ScriptParse p = ParseScript(ss.str());
  if (!p.error.empty()) {
    error = "script " + path + ", " + p.error;
    return false;
  }
  // Reached only after a successful parse, so a failed load leaves an earlier script in place.
  script = std::move(p.events);
  scriptLoaded = true;
  nextEvent = 0;
  releases.clear();
  return true;
}

void ConfigureRun(const HostOptions& o) {
  frameLimit = o.frames;
  framesDone = 0;
  FrameHook = CountFrame;
  finalShot = o.screenshot;
  EndHook = TakeFinalShot;
  SeedFixed = o.seedSet;
  FixedSeed = o.seed;
  if (scriptLoaded) platform::AddSafePointHook(ScriptPoll);
}

namespace {

constexpr int kBenchFrames = 2000;
int benchMode = -1;
int benchCount = 0;
std::chrono::steady_clock::time_point benchStart;

void BenchFrame() {
  // The first call finds benchMode at -1 and only starts mode 0, so that frame is not timed. Later
  // every 2000th call prints a rate, such as 500 fps after 4 seconds, and moves on; after mode 9
  // the run ends.
  if (benchMode >= 0 && ++benchCount < kBenchFrames) return;
  if (benchMode >= 0) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart).count();
    std::printf("%ux%u %.0f fps\n", unsigned(zfmx2::VideoState.ScreenWidth),
                unsigned(zfmx2::VideoState.ScreenHeight), kBenchFrames / seconds);
    std::fflush(stdout);
  }
  if (++benchMode == 10) {
    HostQuit = true;
    return;
  }
  RetraceWait = false;
  SelectPreset(benchMode);
  benchCount = 0;
  benchStart = std::chrono::steady_clock::now();
}

}  // namespace

int RunBench() {
  benchMode = -1;
  FrameHook = BenchFrame;
  platform::SetCommandLine({});
  platform::PowerOn();
  const int code = platform::RunProgram(Program);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
  return code;
}

}  // namespace q7
