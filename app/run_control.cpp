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
std::vector<ScriptEvent> script;
size_t nextEvent = 0;

void CountFrame() {
  ++framesDone;
  if (frameLimit > 0 && framesDone >= frameLimit) HostQuit = true;
}

void TakeFinalShot() {
  if (!finalShot.empty() && !WriteScreenshot(finalShot))
    std::fprintf(stderr, "q7: could not write %s\n", finalShot.c_str());
}

// Hands every event whose time has come to the emulated devices; a safe point.
void ScriptPoll() {
  const uint64_t now = platform::NowMicros();
  while (nextEvent < script.size() && script[nextEvent].ms * 1000 <= now) DeliverEvent(script[nextEvent++]);
  // One emulated second after the last event the run ends.
  if (!script.empty() && nextEvent == script.size() && now >= (script.back().ms + 1000) * 1000) HostQuit = true;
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
  script = std::move(p.events);
  nextEvent = 0;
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
  if (!script.empty()) platform::AddSafePointHook(ScriptPoll);
}

namespace {

constexpr int kBenchFrames = 2000;
int benchMode = -1;
int benchCount = 0;
std::chrono::steady_clock::time_point benchStart;

void BenchFrame() {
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
