// q7 --bench: the demo in each of the ten F1..F10 modes (or, with "all", every mode of the
// table) with the retrace wait off, frames per second measured on the wall clock.
#include <sys/resource.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/heap.h>
#endif

#include <chrono>
#include <cstdio>

#include "q7.h"
#include "host_internal.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

namespace {

constexpr int kBenchFrames = 2000;
constexpr int kBenchAllFrames = 500;  // per mode of the whole table: 172 modes in reasonable time
int benchMode = -1;
int benchCount = 0;
bool benchAll = false;
std::chrono::steady_clock::time_point benchStart;

void BenchFrame() {
  const int frames = benchAll ? kBenchAllFrames : kBenchFrames;
  if (benchMode >= 0 && ++benchCount < frames) return;
  if (benchMode >= 0) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - benchStart).count();
    const unsigned w = zfmx2::VideoState.ScreenWidth, h = zfmx2::VideoState.ScreenHeight;
    if (benchAll) {
      const uint16_t mode = zfmx2::VideoState.CurrentMode;
      std::printf("%ux%u %.0f fps %.3f ns/pixel mode %u %s\n", w, h, frames / seconds,
                  seconds * 1e9 / frames / (double(w) * h), unsigned(mode),
                  zfmx2::ModePlanar(mode) ? "planar" : "linear");
    } else {
      std::printf("%ux%u %.0f fps\n", w, h, frames / seconds);
    }
    std::fflush(stdout);
  }
  ++benchMode;
  if (benchMode == (benchAll ? int(zfmx2::VideoState.ModeCount) : 10)) {
    HostQuit = true;
    return;
  }
  RetraceWait = false;
  if (benchAll) {
    zfmx2::SetMode(uint16_t(benchMode + 1));
    ModeChanged();
  } else {
    SelectPreset(benchMode);
  }
  benchCount = 0;
  benchStart = std::chrono::steady_clock::now();
}

}  // namespace

int RunBench(bool all) {
  benchMode = -1;
  benchAll = all;
  FrameHook = BenchFrame;
  platform::AddSafePointHook([] {
    if (modexkit::host::QuitRequested()) HostQuit = true;
  });
  platform::SetCommandLine({});
  platform::PowerOn();
  const int code = platform::RunProgram(Program);
#if defined(__EMSCRIPTEN__)
  // A web runtime tells no resident size; the program's linear memory only grows, so its size now
  // is its peak (the runtime's own memory beside it is not known to the program).
  std::printf("peak memory %.1f MB of linear memory\n",
              double(emscripten_get_heap_size()) / (1024.0 * 1024.0));
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
#endif
  return code;
}

}  // namespace q7
