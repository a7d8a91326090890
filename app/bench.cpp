// q7 --bench: the demo in each of the ten F1..F10 modes with the retrace wait off, frames per
// second measured on the wall clock.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "app/q7.h"
#include "host/quit.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

namespace q7 {

namespace {

// Runs the program under a frame hook that counts frames, prints each preset's size and rate, and
// switches to the next preset until ten are done. RunBench sets the hook before it starts the
// program; the counters and the start time carry over from one call of the hook to the next.
constexpr int kBenchFrames = 2000;
int benchMode = -1;
int benchCount = 0;
std::chrono::steady_clock::time_point benchStart;

// benchMode -1 marks the first call, which measures nothing and goes straight to preset 0. Later
// calls return early until the 2000th in a preset.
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
  platform::AddSafePointHook([] {
    if (host::QuitRequested()) HostQuit = true;
  });
  platform::SetCommandLine({});
  platform::PowerOn();
  const int code = platform::RunProgram(Program);
  // Linux gives ru_maxrss in kilobytes, so one division by 1024 makes megabytes.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
  return code;
}

}  // namespace q7
