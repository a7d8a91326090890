// q7: host options start with "--" and are taken here; everything else is the program's own
// command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "q7.h"
#include "host_internal.h"
#include "modexkit/checks.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"
#if defined(Q7_WINDOW_MODULE_DIR)
#include "window_loader.h"
#endif

namespace host = modexkit::host;

namespace {

constexpr const char* kVersion = "q7 " MODEXKIT_VERSION " (engine kit test program)";

// Standard output that cannot be written (a full disk, a closed pipe) is said on standard
// error, and the command fails.
int FinishOutput(const char* what) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "q7: cannot write %s: %s\n", what, std::strerror(errno));
  return 1;
}

int PrintHelp() {
  std::puts(
      "usage: q7 [host options] [program arguments]\n"
      "\n"
      "Program arguments:\n"
      "  :IDU:              print the identification lines of all six modules and exit\n"
      "  :ID:               print the program's identification line and exit\n"
      "  :NEED:             print the list of needed modules (empty) and exit\n"
      "\n"
      "Host options:\n"
      "  --headless         run without a window, on a virtual clock\n"
      "  --frames N         end through the normal exit path after N frames\n"
      "  --screenshot FILE  write a PNG of the last frame shown before the program ends\n"
      "  --script FILE      timed input: lines of \"<ms> <action> [arguments]\", # comments;\n"
      "                     key K, down K, up K, mouse X Y [none|left|right|both], shot FILE\n"
      "  --seed N           fixed seed of the random generator\n"
      "  --record FILE      write the run's input as a script that replays it headless\n"
      "  --capture FILE     write every frame shown as an animated GIF\n"
      "  --capture-size WxH output size of captures (default 640x480; Shift+F12 in the window)\n"
      "  --scale fit|integer\n"
      "                     the window's picture: the largest 4:3 rectangle (fit, the default) or\n"
      "                     the largest whole multiple of its width at 4:3 that fits (integer)\n"
      "  --audio FILE       write the PC speaker as a WAV (mono, 16-bit, 48000 Hz)\n"
      "  --stats            at the end, the run's pacing on standard error: frame intervals,\n"
      "                     late and repeated frames, presenting and processor time\n"
      "  --bench            headless: frames per second in the ten F1..F10 modes, peak memory\n"
      "  --bench all        the same in all 172 modes, with nanoseconds per screen pixel\n"
      "  --modes            list the 172 screen modes with their scanned-out size and refresh\n"
      "  --help             show this text\n"
      "  --version          show the version\n"
      "\n"
      "Exit codes: 0 done, 1 no display or window module, or output not written, 2 bad options or\n"
      "script, or an output file that cannot be opened or is the script or another output (the run did\n"
      "not start), 3 a screenshot, capture, recording or audio file could not be written (the run itself\n"
      "ended normally), 4 the display was lost (the run ended through its normal exit path), 5 out of memory,\n"
      "70 an exception nobody caught (said in one line; the outputs end whole).");
  return FinishOutput("the help text");
}

// One line per mode of the driver's table: index, size, layout, pages, then what the emulated
// VGA scans out after setting it and the refresh rate of its timing.
int ListModes() {
  platform::SetCommandLine({});
  platform::PowerOn();
  zfmx2::DriverInit();
  for (uint16_t n = 1; n <= zfmx2::VideoState.ModeCount; ++n) {
    zfmx2::SetMode(n);
    const platform::scanout::Geometry g = platform::scanout::CurrentGeometry();
    std::printf("%3u %4u %4u %-6s %2u %4dx%-4d %6.1f\n", n, zfmx2::ModeWidth(n), zfmx2::ModeHeight(n),
                zfmx2::ModePlanar(n) ? "planar" : "linear", zfmx2::ModePageCount(n), g.width, g.height,
                g.refreshHz);
  }
  return FinishOutput("the mode list");
}

// The program with the seed that the host fixes (--seed, a script, a recording).
void StartProgram() {
  q7::SeedFixed = host::RunSeed(q7::FixedSeed);
  q7::Program();
}

int Main(int argc, char** argv) {
  host::HostOptions options;
  const std::string error = host::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::fprintf(stderr, "q7: %s\n", error.c_str());
    return 2;
  }
  if (options.help) return PrintHelp();
  if (options.version) {
    std::puts(kVersion);
    return FinishOutput("the version");
  }
  // Headless runs and the benchmark keep to the virtual clock; otherwise the window.
  host::ChooseHost(options);
  if (options.modes) return ListModes();
  if (options.bench) {
    host::CatchQuitSignals();
    const int code = q7::RunBench(options.benchAll);
    return code != 0 ? code : FinishOutput("the benchmark figures");
  }
  q7::FrameHook = host::CountFrame;
  q7::EndHook = host::EndOfRun;
  if (host::ScreenHost* screen = options.headless ? nullptr : host::TheScreenHost())
    screen->ShowKeys(q7::HelpText());
  return host::RunWithOptions(options, StartProgram, [] { q7::HostQuit = true; });
}

}  // namespace

// Out of memory anywhere is said in one line, with its own exit code.
int main(int argc, char** argv) {
  // Natively the window comes from a module loaded when a run first needs it; the page's is linked.
#if defined(Q7_WINDOW_MODULE_DIR)
  host::UseBackend(q7::WindowModuleBackend());
#else
  host::UseBackend(host::LinkedBackend());
#endif
  host::PrepareProcess();
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "q7: out of memory\n");
    return 5;
  }
}
