#include "program.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "backend.h"
#include "headless_host.h"
#include "key_input.h"
#include "screen_host.h"
#include "audio.h"
#include "capture.h"
#include "png.h"
#include "messages_internal.h"
#include "quit.h"
#include "record.h"
#include "run_control.h"
#include "stats.h"
#include "modexkit/program.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

constexpr int kExitOutputFailed = 3;
constexpr int kExitDisplayLost = 4;
constexpr int kExitOutOfMemory = 5;

HeadlessHost headless;
ScreenHost* window = nullptr;  // the window, or the page's canvas on the web

}  // namespace

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened against its direction: reads of 0 and writes of 1 and 2 fail as on a closed one,
    // so :IDU: still ends with its I/O error, and no output file can take the slot.
    const int nul = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (nul < 0) continue;
    if (nul != fd) {
      ::dup2(nul, fd);
      ::close(nul);
    }
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

void ChooseHost(const host::HostOptions& options) {
  // A build without a screen runs every program headless.
  window = options.headless || options.bench ? nullptr : TheScreenHost();
  if (window)
    platform::SetHostLink(window);
  else
    platform::SetHostLink(&headless);
}

namespace {

// sysexits' EX_SOFTWARE: the program itself failed, apart from the kit's own codes and the
// program's small ones.
constexpr int kExitUncaughtException = 70;

void (*programBody)() = nullptr;
// From just before the program starts until its exit hooks have run: a std::exit in that time
// is the program's way out, and the run still ends through the hook below.
bool programRunning = false;
std::thread::id programThread;

std::string TypeName(const std::type_info* type) {
  if (!type) return "unknown type";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : type->name();
  std::free(name);
  return text;
}

// The program's function with its uncaught exceptions taken as a way out: said in one line,
// the end of the run taken with the last frame still on the screen, then a named exit code.
// Halt and out of memory go on to RunProgram, which knows them.
void GuardedProgram() {
  std::string said;
  try {
    programBody();
    return;
  } catch (const platform::Terminated&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
#if defined(__GLIBCXX__)
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must go on unwinding
#endif
  } catch (const std::exception& e) {
    said = "uncaught exception (" + TypeName(&typeid(e)) + ")";
    if (*e.what()) said += std::string(": ") + e.what();
  } catch (...) {
#if defined(__GLIBCXX__)
    said = "uncaught exception (" + TypeName(abi::__cxa_current_exception_type()) + ")";
#else
    said = "uncaught exception";  // this runtime does not name the type of a thrown value
#endif
  }
  std::fprintf(stderr, "%s: %s; the run ended\n", ProgramName(), Printable(said).c_str());
  host::EndOfRun();
  platform::Halt(kExitUncaughtException);
}

// The program's outputs completed, the pacing said and the exit code settled, once the
// program and its exit hooks are done: the same for every way out.
int FinishRun(int code, bool outOfMemory, bool started) {
  auto guarded = [&](auto step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  // Out of memory the program stopped where it was; its outputs still end as whole files.
  if (outOfMemory && started) guarded(host::EndOfRun);
  guarded(host::FinishRecording);
  guarded([] { StopCapture(platform::NowMicros()); });  // a run that ended by Halt did not stop it yet
  guarded([] { FinishAudio(platform::NowMicros()); });
  if (StatsWanted()) {
    guarded([] {
      const std::string block = Stats().Block(ProgramName(), window ? window->Name() : "headless",
                                              double(platform::NowMicros()) * 1e-6);
      std::fputs(block.c_str(), stderr);
    });
  }
  if (outOfMemory) {
    std::fprintf(stderr, "%s: out of memory; the run ended\n", ProgramName());
    code = kExitOutOfMemory;
  }
  if (code == 0 && window && window->DisplayLost()) code = kExitDisplayLost;
  // The run ended normally, but a picture it was asked for is missing.
  if (code == 0 && FailedWrites() > 0) code = kExitOutputFailed;
  if (window) window->Ended(code);
  return code;
}

// std::exit in the program (or in an exit hook): the end of the run, the exit hooks left and
// the outputs' ends, as after a return. `status` is the code std::exit was given, when the C
// library tells it (`known`).
void FinishAtExit(bool known, int status) {
  // From another thread the program's own is still drawing: its outputs are not this thread's
  // to end.
  if (!programRunning || std::this_thread::get_id() != programThread) return;
  programRunning = false;
  platform::checks::ProgramLeft(true);  // the exit hooks and the run's end are not the program's mistakes
  const int given = known ? status : 0;
  int code = given;
  bool outOfMemory = false;
  try {
    host::EndOfRun();
    code = platform::RunExitChain(given);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (...) {
    // Nothing may leave an exit handler; the outputs are ended below all the same.
  }
  code = FinishRun(code, outOfMemory, true);
  // A code that the end changed (an output not written, a hook that halted) takes the place of
  // the given one; the process then ends here, past the handlers and destructors still to come.
  if (known && code != status) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
}

#if defined(__GLIBC__)
void OnExit(int status, void*) { FinishAtExit(true, status); }
#else
void OnExit() { FinishAtExit(false, 0); }
#endif

// Registered once, after the kit's state exists (the emulated PC powered on, the outputs
// opened), so that it runs before that state's destructors do.
void WatchExit() {
  static const bool watched = [] {
#if defined(__GLIBC__)
    return on_exit(OnExit, nullptr) == 0;
#else
    return std::atexit(OnExit) == 0;
#endif
  }();
  (void)watched;
}

// What the run needs before the program starts; `started` is set once it does.
int Run(const host::HostOptions& options, void (*program)(), void (*quit)(), bool& started) {
  auto refuse = [](const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), error.c_str());
    return 2;
  };
  std::string error;
  // A recording names the keys by the caps of the keyboard it is made on; a script brings its own.
  if (window && !options.record.empty()) host::SetKeyLayout(window->KeyboardLayout());
  if (!options.script.empty() && !host::LoadScript(options.script, error)) return refuse(error);
  if (error = host::OutputClash(options); !error.empty()) return refuse(error);
  if (uint32_t clock = 0; host::ScriptStartClock(clock)) {
    headless.SetStartTimeOfDay(clock);
    if (window) window->SetScriptStartTimeOfDay(clock);
  }
  // The files a run writes from its start are opened before it: a run that could not keep them
  // (a window session played by hand) does not start. Pictures are written later; one that
  // fails there ends the run with code 3.
  if (!options.record.empty() && !host::StartRecording(options.record, error)) return refuse(error);
  if (!options.audio.empty() && !StartAudioFile(options.audio)) {
    error =
        "cannot write the audio " + Printable(options.audio) + ": " + WriteErrorText(options.audio, errno);
    host::FinishRecording();
    return refuse(error);
  }
  if (!options.capture.empty() &&
      !StartCapture(options.capture, options.captureWidth, options.captureHeight)) {
    error = "cannot write the capture " + Printable(options.capture) + ": " +
            WriteErrorText(options.capture, errno);
    host::FinishRecording();
    return refuse(error);
  }
  if (window) window->SetCaptureSize(options.captureWidth, options.captureHeight);
  if (window) window->SetIntegerScale(options.integerScale);
  if (window) UseAudioDevice();
  host::ConfigureRun(options, quit);
  platform::SetCommandLine(options.programArgs);
  platform::PowerOn();
  started = true;
  programBody = program;
  WatchExit();
  programThread = std::this_thread::get_id();
  struct Running {
    Running() { programRunning = true; }
    ~Running() { programRunning = false; }
  } running;
  return platform::RunProgram(GuardedProgram);
}

}  // namespace

int RunWithOptions(const host::HostOptions& options, void (*program)(), void (*quit)()) {
  CatchQuitSignals();
  SetStatsWanted(options.stats);
  Stats().Start();
  bool outOfMemory = false, started = false;
  int code = 0;
  try {
    code = Run(options, program, quit, started);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  return FinishRun(code, outOfMemory, started);
}

}  // namespace modexkit::host

namespace modexkit {

namespace {

void (*body)() = nullptr;

// The program's own function, with the end of the run taken while its last frame is still on
// the screen even when it did not say so itself.
void RunBody() {
  platform::checks::ProgramLeft(false);
  body();
  platform::checks::ProgramLeft(true);
  EndOfRun();
}

int RunHost(int argc, char** argv, void (*program)());

std::string Usage(const char* name) {
  return std::string("usage: ") + name +
         " [host options] [program arguments]\n"
         "\n"
         "Host options:\n"
         "  --headless         run without a window, on a virtual clock\n"
         "  --frames N         end through the normal exit path after N frames\n"
         "  --screenshot FILE  write a PNG of the last frame shown before the program ends\n"
         "  --script FILE      timed input: lines of \"<ms> <action> [arguments]\", # comments\n"
         "  --seed N           fixed seed of the random generator\n"
         "  --record FILE      write the run's input as a script that replays it headless\n"
         "  --capture FILE     write every frame shown as an animated GIF\n"
         "  --capture-size WxH output size of captures (default 640x480; Shift+F12 in the window)\n"
         "  --scale fit|integer\n"
         "                     the window's picture: the largest 4:3 rectangle (fit, the default) or\n"
         "                     the largest whole multiple of its width at 4:3 that fits (integer)\n"
         "  --audio FILE       write the speaker's sound as a WAV file (mono, 16-bit, 48000 Hz)\n"
         "  --stats            at the end, the run's pacing on standard error: frame intervals,\n"
         "                     late and repeated frames, presenting and processor time\n"
         "  --help             show this text\n"
         "  --version          show the program's name and the kit's version\n"
         "\n"
         "Exit codes: 0 done, 1 no display, 2 bad options or script, or an output file that cannot\n"
         "be opened or is the script or another output (the run did not start), 3 a screenshot,\n"
         "capture, recording or audio file could not be written (the run itself ended normally),\n"
         "4 the display was lost (the run ended through its normal exit path), 5 out of memory,\n"
         "70 the program ended by an uncaught exception; std::exit(N) ends with N.\n";
}

}  // namespace

int host::RunProgram(int argc, char** argv, void (*program)(), const char* name) {
  host::PrepareProcess();
  host::SetProgramName(name && *name ? name : "program");
  try {
    return RunHost(argc, argv, program);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", host::ProgramName());
    return 5;
  }
}

namespace {

int RunHost(int argc, char** argv, void (*program)()) {
  host::HostOptions options;
  std::string error = host::ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  // The mode list and the benchmark are q7's own; a program on the kit has neither.
  if (error.empty() && options.bench) error = "--bench: this program has no benchmark (try --help)";
  if (error.empty() && options.modes) error = "--modes: this program has no mode list (try --help)";
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", host::ProgramName(), error.c_str());
    return 2;
  }
  if (options.help || options.version) {
    const std::string text = options.help
                                 ? Usage(host::ProgramName())
                                 : std::string(host::ProgramName()) + " (modexkit " MODEXKIT_VERSION ")\n";
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  host::ChooseHost(options);
  body = program;
  return host::RunWithOptions(options, RunBody, nullptr);
}

}  // namespace

bool FrameDone() {
  platform::checks::FrameEnded();
  host::CountFrame();
  return host::QuitAsked();
}

bool QuitRequested() { return host::QuitAsked(); }

void EndOfRun() { host::EndOfRun(); }

void Randomize() {
  uint32_t seed = 0;
  if (host::RunSeed(seed))
    platform::RandSeed = seed;
  else
    platform::Randomize();
}

uint16_t Random(uint16_t range) { return platform::Random(range); }

}  // namespace modexkit
