// The real window: the program starts, a key sent to it changes the mode (its own F12
// screenshot shows the new size), and closing the window ends it through its exit path with
// exit code 0. The tests wait for what they can see (a file, its end, a recorded event), never
// for a fixed time.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "png_image.h"
#include "run_program.h"
#include "stats_block.h"
#include "window_close.h"
#include "x_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uintmax_t FileSize(const fs::path& p) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// A PNG file is whole once it ends with its IEND chunk.
bool WholePng(const fs::path& p) {
  static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  const std::string bytes = ReadText(p);
  return bytes.size() > 8 + kEnd.size() && bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// A fresh folder of its own for each run, so that runs side by side do not meet.
fs::path UniqueDir(const std::string& stem) {
  std::string name = (fs::path(::testing::TempDir()) / (stem + "_XXXXXX")).string();
  return mkdtemp(name.data()) ? fs::path(name) : fs::path();
}

// Presses F12 and returns the screenshot it writes, once the file is whole. The window saves
// into the first free q7-shot-NNN.png; a press that no file answers within two seconds is
// repeated, for a window that does not take keys yet.
RgbImage Screenshot(const fs::path& dir, const std::string& key) {
  auto shot = [&](int n) {
    char file[32];
    std::snprintf(file, sizeof file, "q7-shot-%03d.png", n);
    return dir / file;
  };
  int next = 0;
  while (fs::exists(shot(next))) ++next;
  for (const auto end = Clock::now() + 30s; Clock::now() < end;) {
    Command(key + "F12");
    if (WaitFor([&] { return WholePng(shot(next)); }, 2s)) return ReadPng(shot(next).string());
  }
  return RgbImage();
}

// The recorded events of a --record file (complete lines that are not comments) and the
// emulated time in milliseconds of the newest.
struct Recorded {
  size_t events = 0;
  double lastMs = 0;
};
Recorded ReadRecording(const fs::path& p) {
  std::string text = ReadText(p);
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  Recorded r;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    ++r.events;
    r.lastMs = std::strtod(line.c_str(), nullptr);
  }
  return r;
}

// q7 started with `args` in the fresh folder `dir` (standard error into stderr.txt) on the X
// server `display`, and its window; window 0 when none appeared, and the program is then ended.
// A program still running when a failed test leaves is killed, so that it does not hold the
// test's output open.
struct WindowProgram {
  pid_t pid = -1;
  unsigned long window = 0;
  WindowProgram() = default;
  WindowProgram(WindowProgram&& other) noexcept : pid(other.pid), window(other.window) { other.pid = -1; }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;
  ~WindowProgram() {
    // Only a child not reaped yet: WaitForChild's reaping leaves nothing to kill here.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};
WindowProgram StartWindowProgram(const fs::path& dir, const std::vector<std::string>& args,
                                 const XServer& x) {
  WindowProgram p;
  if (dir.empty()) return p;
  p.pid = fork();
  if (p.pid < 0) return p;
  if (p.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("stderr.txt", "w", stderr)) _exit(127);
    // Under the sanitizers the display libraries (X11, D-Bus) keep allocations to the end,
    // which the leak checker would turn into a failing exit code.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    // The test's own server and nothing else: no Wayland desktop, no driver of the caller's.
    setenv("DISPLAY", x.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::vector<char*> argv = {const_cast<char*>("q7")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Q7_EXE_PATH, argv.data());
    _exit(127);
  }
  // The search stops with an X error when a window of the starting program (a short-lived
  // helper window) vanishes under it, so it is asked again while the program runs; only a
  // mapped window counts, never that unmapped helper, which keys sent to it would not reach.
  const std::string search = x.Env() + "timeout 10 xdotool search --sync --onlyvisible --pid " +
                             std::to_string(p.pid) + " 2>/dev/null";
  // SDL may also make the window anew when its renderer needs another visual, so a window
  // counts once two searches a moment apart find the same one.
  WaitFor([&] {
    const unsigned long found = std::strtoul(Command(search).c_str(), nullptr, 10);
    siginfo_t info{};
    const bool ended =
        waitid(P_PID, id_t(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid;
    if (ended) return true;
    if (found == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::strtoul(Command(search).c_str(), nullptr, 10) != found) return false;
    p.window = found;
    return true;
  });
  if (p.window == 0) WaitForChild(p.pid, 0);
  return p;
}

// Each test's own X server; a machine without Xvfb or xdotool skips the test.
#define START_OWN_X_SERVER(x)                                           \
  XServer x;                                                            \
  if (!XServer::ToolsThere()) GTEST_SKIP() << "needs Xvfb and xdotool"; \
  ASSERT_TRUE(x.Start()) << "no X server of the test's own"

TEST(Window, KeyChangesTheModeAndClosingEndsWithZero) {
  START_OWN_X_SERVER(x);
  const fs::path dir = UniqueDir("q7_window");
  const WindowProgram program = StartWindowProgram(dir, {"--screenshot", "last.png"}, x);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const pid_t pid = program.pid;
  const unsigned long window = program.window;
  // Keys go to the window itself, so another window taking the focus cannot steal them.
  const std::string key = x.Env() + "xdotool key --window " + std::to_string(window) + " ";

  const RgbImage first = Screenshot(dir, key);
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.height, 200);

  Command(key + "F10");
  // F12 acts as soon as the window sees it, F10 only at the program's next frame: on a busy
  // machine both may arrive in one batch, so a picture of the old mode asks for another look.
  RgbImage second;
  WaitFor([&] {
    second = Screenshot(dir, key);
    return second.width == 400;
  });
  EXPECT_EQ(second.width, 400);
  EXPECT_EQ(second.height, 300);

  ASSERT_TRUE(SendWindowClose(x.Display(), window));
  const int status = WaitForChild(pid, 20);
  if (status == -1) FAIL() << "the program did not end when its window was closed";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Closing went through the normal exit path, which writes the last frame shown.
  const RgbImage last = ReadPng((dir / "last.png").string());
  EXPECT_EQ(last.width, 400);
  EXPECT_EQ(last.height, 300);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

TEST(Window, ARecordedWindowSessionReplaysHeadlessToTheSamePicture) {
  START_OWN_X_SERVER(x);
  const fs::path dir = UniqueDir("q7_window_record");
  const WindowProgram program =
      StartWindowProgram(dir, {"--record", "session.txt", "--screenshot", "window.png"}, x);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const pid_t pid = program.pid;
  const std::string w = std::to_string(program.window);
  const fs::path session = dir / "session.txt";
  // Once a screenshot has come back, the window takes keys.
  ASSERT_TRUE(Screenshot(dir, x.Env() + "xdotool key --window " + w + " ").Valid());

  // Sends one action and waits until the window has handed it to the program, which the
  // recording shows as `lines` new events (a key: its press and its release).
  auto send = [&](const std::string& what, size_t lines) {
    const size_t before = ReadRecording(session).events;
    Command(x.Env() + "xdotool " + what);
    return WaitFor([&] { return ReadRecording(session).events >= before + lines; });
  };
  // Lets emulated time run `ms` past the newest recorded event, so that whole frames see the
  // state it left (a modifier held, a button down). Only the recording tells emulated time: a
  // pointer nudged back and forth over the view (in the cell that the click below hits, never
  // onto the click's own spot) is recorded with the time it arrived.
  auto hold = [&](double ms) {
    const double from = ReadRecording(session).lastMs;
    for (int k = 0; ReadRecording(session).lastMs < from + ms; ++k)
      if (k == 500 || !send("mousemove --window " + w + (k % 2 ? " 296 240" : " 298 240"), 1)) return false;
    return true;
  };
  auto stderrSays = [&](const std::string& text) {
    return WaitFor([&] { return ReadText(dir / "stderr.txt").find(text) != std::string::npos; });
  };
  constexpr double kFrames = 60;  // emulated milliseconds: three frames at the slowest refresh

  // A mode change, Page Down, a sprite flag, a block click with Ctrl held (plane 2), a sprite
  // size change, then Escape. The window is 960x720 for a 400x300 picture after F10.
  ASSERT_TRUE(send("key --window " + w + " F10", 2));
  ASSERT_TRUE(send("key --window " + w + " Next", 2));
  // Held apart, so that the frame reading F3 still finds Shift down (xdotool's own shift+F3
  // lets go of Shift at once).
  ASSERT_TRUE(send("keydown --window " + w + " shift", 1));
  ASSERT_TRUE(send("key --window " + w + " F3", 2));
  ASSERT_TRUE(hold(kFrames));
  ASSERT_TRUE(send("keyup --window " + w + " shift", 1));
  ASSERT_TRUE(send("mousemove --window " + w + " 300 240", 1));
  ASSERT_TRUE(send("keydown --window " + w + " ctrl", 1));
  ASSERT_TRUE(send("mousedown --window " + w + " 1", 1));
  ASSERT_TRUE(hold(kFrames));
  ASSERT_TRUE(send("mouseup --window " + w + " 1", 1));
  ASSERT_TRUE(send("keyup --window " + w + " ctrl", 1));
  ASSERT_TRUE(send("key --window " + w + " h", 2));
  // Shift+F12 starts a capture into the next free q7-capture-NNN.gif and stops it again; in
  // between, two frames of spinning sprites reach the file (it grows twice).
  const fs::path gifPath = dir / "q7-capture-000.gif";
  Command(x.Env() + "xdotool key --window " + w + " shift+F12");
  ASSERT_TRUE(stderrSays("capturing into q7-capture-000.gif"));
  uintmax_t grown = 0;
  ASSERT_TRUE(WaitFor([&] { return (grown = FileSize(gifPath)) > 0; }));
  ASSERT_TRUE(WaitFor([&] { return FileSize(gifPath) > grown; }));
  Command(x.Env() + "xdotool key --window " + w + " shift+F12");
  ASSERT_TRUE(stderrSays("capture q7-capture-000.gif written"));
  Command(x.Env() + "xdotool key --window " + w + " Escape");
  const int status = WaitForChild(pid, 20);
  ASSERT_NE(status, -1) << "Escape did not end the program";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const ProgramRun replay =
      RunQ7({"--headless", "--script", session.string(), "--screenshot", (dir / "replay.png").string()},
            "2>/dev/null");
  EXPECT_EQ(replay.exitCode, 0);
  const RgbImage live = ReadPng((dir / "window.png").string());
  const RgbImage again = ReadPng((dir / "replay.png").string());
  ASSERT_EQ(live.width, 400);
  ASSERT_EQ(again.width, live.width);
  ASSERT_EQ(again.height, live.height);
  int differ = 0;
  for (int y = 0; y < live.height; ++y)
    for (int x = 0; x < live.width; ++x) differ += live.At(x, y) != again.At(x, y);
  EXPECT_EQ(differ, 0) << "the headless replay shows another picture than the window";

  int error = 0;
  GifFileType* gif = DGifOpenFileName(gifPath.c_str(), &error);
  ASSERT_NE(gif, nullptr) << "no capture from Shift+F12";
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_GE(gif->ImageCount, 2) << "frames of spinning sprites";
  DGifCloseFile(gif, &error);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace

// The picture fills the largest 4:3 rectangle of the window, centred, in a window wider than
// 4:3, taller than 4:3 and exactly 4:3; the pointer lands on the picture where the window shows
// it, and in the bars beside it on the picture's nearest edge. The recording tells where it
// landed (320x200 at the start).
TEST(Window, ThePointerLandsWhereTheLetterboxedPictureIsShownInAWindowOfAnyShape) {
  START_OWN_X_SERVER(x);
  const fs::path dir = UniqueDir("q7_window_shape");
  const WindowProgram program = StartWindowProgram(dir, {"--record", "session.txt"}, x);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const std::string w = std::to_string(program.window);
  auto lastMouse = [&] {
    std::string text = ReadText(dir / "session.txt"), last;
    std::istringstream in(text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1));
    for (std::string line; std::getline(in, line);)
      if (line.find(" mouse ") != std::string::npos) last = line.substr(line.find(" mouse ") + 1);
    return last;
  };
  struct Point {
    int wx, wy;         // in the window
    const char* lands;  // on the picture, as recorded
  };
  struct Shape {
    int width, height;
    Point points[3];
  } shapes[] = {
      // 640x480 of picture from x = 160; a point left of it lands on column 0.
      {960,
       480,
       {{320, 120, "mouse 80 50 none"}, {640, 360, "mouse 240 150 none"}, {80, 240, "mouse 0 100 none"}}},
      // 480x360 of picture from y = 180; a point above it lands on row 0.
      {480,
       720,
       {{120, 252, "mouse 80 40 none"}, {360, 468, "mouse 240 160 none"}, {240, 90, "mouse 160 0 none"}}},
      {640,
       480,
       {{160, 120, "mouse 80 50 none"}, {480, 360, "mouse 240 150 none"}, {639, 479, "mouse 319 199 none"}}},
  };
  for (const Shape& s : shapes) {
    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    SCOPED_TRACE(size);
    Command(x.Env() + "xdotool windowsize " + w + " " + std::to_string(s.width) + " " +
            std::to_string(s.height));
    ASSERT_TRUE(WaitFor([&] {
      return Command(x.Env() + "xdotool getwindowgeometry " + w).find("Geometry: " + size) !=
             std::string::npos;
    })) << "the window was not resized";
    for (const Point& p : s.points) {
      Command(x.Env() + "xdotool mousemove --window " + w + " " + std::to_string(p.wx) + " " +
              std::to_string(p.wy));
      EXPECT_TRUE(WaitFor([&] { return lastMouse() == p.lands; }, 5s))
          << "at " << p.wx << "," << p.wy << ": " << lastMouse() << ", not " << p.lands;
    }
  }
  Command(x.Env() + "xdotool key --window " + w + " Escape");
  const int status = WaitForChild(program.pid, 20);
  ASSERT_NE(status, -1) << "Escape did not end the program";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// The window's emulated clock moves as the headless one, so the same frames give the same
// --audio file; a run that never sounds opens no sound device and leaves nothing else behind.
TEST(Window, AudioFileMatchesTheHeadlessRunOfTheSameFrames) {
  START_OWN_X_SERVER(x);
  const fs::path dir = UniqueDir("q7_window_audio");
  const WindowProgram program =
      StartWindowProgram(dir, {"--frames", "70", "--seed", "1", "--audio", "run.wav"}, x);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const int status = WaitForChild(program.pid, 30);
  ASSERT_NE(status, -1) << "the window run did not end after its frames";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"run.wav", "stderr.txt"}));
  EXPECT_EQ(fs::file_size(dir / "stderr.txt"), 0u);

  const std::string headless = (dir / "headless.wav").string();
  const ProgramRun run = RunQ7({"--headless", "--frames", "70", "--seed", "1", "--audio", headless});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_GT(fs::file_size(dir / "run.wav"), 44u + 2 * 48000 / 2);
  EXPECT_EQ(fs::file_size(dir / "run.wav"), fs::file_size(headless));
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// The window ends a scripted run as the headless host does: --frames, when given, says when;
// the script's last event does not end it a second later.
TEST(Window, FramesDecideTheEndOfAScriptedRunAsHeadless) {
  START_OWN_X_SERVER(x);
  const fs::path dir = UniqueDir("q7_window_frames");
  std::ofstream(dir / "s.txt") << "10 mouse 100 100\n";
  const WindowProgram program = StartWindowProgram(
      dir, {"--frames", "140", "--script", "s.txt", "--record", "rec.txt", "--seed", "1"}, x);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const int status = WaitForChild(program.pid, 30);
  ASSERT_NE(status, -1) << "the window run did not end after its frames";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // 140 frames at 70 Hz end at two seconds, not at 1.01.
  const std::string rec = ReadText(dir / "rec.txt");
  const size_t end = rec.rfind(" end");
  ASSERT_NE(end, std::string::npos) << rec;
  const double endMs = std::strtod(rec.c_str() + rec.rfind('\n', end) + 1, nullptr);
  EXPECT_NEAR(endMs, 2000, 30) << rec;
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// --stats in the window: the block counts the frames the run showed, and the window paces them by
// real time, so on average they come no faster than the refresh, less a catch-up after a late
// frame of at most 250 ms (then the pace starts anew). Only wide bands: the machine may be busy.
TEST(Window, StatsCountTheFramesAndTheirRealPace) {
  START_OWN_X_SERVER(x);
  const fs::path dir = UniqueDir("q7_window_stats");
  const WindowProgram program = StartWindowProgram(dir, {"--frames", "140", "--seed", "1", "--stats"}, x);
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const int status = WaitForChild(program.pid, 60);
  ASSERT_NE(status, -1) << "the window run did not end after its frames";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string err = ReadText(dir / "stderr.txt");
  const StatsBlock s = FindStatsBlock(err);
  EXPECT_EQ(err, s.text) << "nothing but the block on standard error";
  EXPECT_NE(s.text.find("q7: stats: window run\n"), std::string::npos) << s.text;
  EXPECT_EQ(s.Number("frames shown"), 140) << s.text;
  EXPECT_NE(s.text.find("q7: stats: frame interval, real time, ms: "), std::string::npos) << s.text;
  // 320x200 refreshes at 70.1 Hz (--modes).
  constexpr double kPeriodMs = 1000.0 / 70.1;
  EXPECT_GE(s.Interval("mean"), 0.8 * kPeriodMs) << s.text;
  EXPECT_GE(s.Interval("p50"), 0.5 * kPeriodMs) << s.text;
  EXPECT_LE(s.Interval("p50"), 3 * kPeriodMs) << s.text;
  EXPECT_LE(s.Interval("p50"), s.Interval("p95")) << s.text;
  EXPECT_LE(s.Interval("p99"), s.Interval("max")) << s.text;
  // The real time of the run holds the 139 intervals between its frames.
  EXPECT_GE(s.Number("real time") * 1e3, 139 * 0.8 * kPeriodMs) << s.text;
  EXPECT_GE(s.Number("late frames"), 0) << s.text;
  EXPECT_GE(s.Number("frames presented more than once"), 0) << s.text;
  EXPECT_GE(s.Number("presenting"), 0) << s.text;
  EXPECT_GE(s.Number("processor time per frame, program's thread"), 0) << s.text;
  EXPECT_GE(s.Number("pace started anew after a stall"), 0) << s.text;
  // Xvfb tells no refresh rate: the timer paces every frame and none is left out.
  EXPECT_NE(s.text.find("q7: stats: display refresh: unknown, vsync off, frames paced by the timer\n"),
            std::string::npos)
      << s.text;
  EXPECT_EQ(s.Number("frames left out (the display could not show them)"), 0) << s.text;
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// --stats says how the window presents and why: on Xvfb, which offers no direct rendering, the
// software renderer with framebuffer acceleration off whatever the machine has; SDL_RENDER_DRIVER
// is the user's word. And when the first frame reached the screen.
TEST(Window, StatsSayHowTheWindowPresentsAndWhy) {
  struct Case {
    const char* renderDriver;  // nullptr: not set
    const char* said;
  } cases[] = {
      {nullptr, "software renderer, framebuffer acceleration off ("},
      {"software", "software renderer (SDL_RENDER_DRIVER=software)"},
  };
  // The sanitizer passes set these for every program they start.
  const char* keptDriver = std::getenv("SDL_RENDER_DRIVER");
  const std::string kept = keptDriver ? keptDriver : "";
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    START_OWN_X_SERVER(x);
    if (c.renderDriver)
      setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
    else
      unsetenv("SDL_RENDER_DRIVER");
    const fs::path dir = UniqueDir("q7_window_presenting");
    const WindowProgram program = StartWindowProgram(dir, {"--frames", "140", "--seed", "1", "--stats"}, x);
    ASSERT_GT(program.pid, 0);
    ASSERT_NE(program.window, 0u) << "no window appeared";
    const int status = WaitForChild(program.pid, 30);
    ASSERT_NE(status, -1) << "the window run did not end after its frames";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const StatsBlock s = FindStatsBlock(ReadText(dir / "stderr.txt"));
    EXPECT_EQ(s.Value("presenting by").rfind(c.said, 0), 0u) << s.text;
    EXPECT_GT(s.Number("first frame on the screen"), 0) << s.text;
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
  }
  if (keptDriver) setenv("SDL_RENDER_DRIVER", kept.c_str(), 1);
  else unsetenv("SDL_RENDER_DRIVER");
}

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

// Every way the window can go in the middle of a run ends it through its exit path with every
// output whole: closed by the window manager (code 0, nothing said), or the display lost under
// it (code 4 and one line): the window destroyed or killed by another program, or the X server
// killed. The recording ends and replays headless to the window's last picture, the WAV header
// counts its samples, the GIF ends with its trailer, the PNG is written.
TEST(Window, EveryWayTheWindowGoesEndsTheRunWithEveryOutputWhole) {
  enum class Way { Close, Destroy, Kill, ServerKilled };
  struct Case {
    const char* name;
    Way way;
    int exitCode;
    const char* said;
  } cases[] = {
      {"closed by the window manager", Way::Close, 0, ""},
      {"destroyed (xdotool windowclose)", Way::Destroy, 4, "q7: the display was lost; ending\n"},
      {"killed (xdotool windowkill)", Way::Kill, 4, "q7: the display was lost; ending\n"},
      {"the X server killed", Way::ServerKilled, 4, "q7: the display was lost; ending\n"},
  };
  if (!XServer::ToolsThere()) GTEST_SKIP() << "needs Xvfb and xdotool";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XServer x;
    ASSERT_TRUE(x.Start()) << "no X server of the test's own";
    const fs::path dir = UniqueDir("q7_window_gone");
    const WindowProgram program = StartWindowProgram(
        dir,
        {"--record", "session.txt", "--audio", "run.wav", "--capture", "run.gif", "--screenshot", "last.png"},
        x);
    ASSERT_GT(program.pid, 0);
    ASSERT_NE(program.window, 0u) << "no window appeared";
    // The run is under way once frames of the demo have reached the capture.
    EXPECT_TRUE(WaitFor([&] { return FileSize(dir / "run.gif") > 200000; }));
    const std::string window = std::to_string(program.window);
    switch (c.way) {
      case Way::Close:
        ASSERT_TRUE(SendWindowClose(x.Display(), program.window));
        break;
      case Way::Destroy:
        Command(x.Env() + "xdotool windowclose " + window);
        break;
      case Way::Kill:
        Command(x.Env() + "xdotool windowkill " + window);
        break;
      case Way::ServerKilled:
        x.Kill();
        break;
    }
    const int status = WaitForChild(program.pid, 30);
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": "
                                   << ReadText(dir / "stderr.txt");
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_EQ(ReadText(dir / "stderr.txt"), c.said);

    const std::string session = ReadText(dir / "session.txt");
    EXPECT_TRUE(session.size() > 5 && session.compare(session.size() - 5, 5, " end\n") == 0) << session;
    const ProgramRun replay = RunQ7({"--headless", "--script", (dir / "session.txt").string(), "--screenshot",
                                     (dir / "replay.png").string()},
                                    "2>/dev/null");
    EXPECT_EQ(replay.exitCode, 0);
    ASSERT_TRUE(WholePng(dir / "last.png")) << "no whole --screenshot";
    const RgbImage live = ReadPng((dir / "last.png").string());
    const RgbImage again = ReadPng((dir / "replay.png").string());
    EXPECT_EQ(live.width, 320);
    EXPECT_EQ(live.height, 200);
    EXPECT_TRUE(again.width == live.width && again.height == live.height && again.rgb == live.rgb)
        << "the headless replay shows another picture";

    const std::string wav = ReadText(dir / "run.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    EXPECT_EQ((wav.size() - 44) % 2, 0u) << "whole 16-bit samples";

    const std::string gifBytes = ReadText(dir / "run.gif");
    ASSERT_FALSE(gifBytes.empty());
    EXPECT_EQ(gifBytes.back(), '\x3B') << "the GIF's trailer";
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir / "run.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << error;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_GT(gif->ImageCount, 1);
    DGifCloseFile(gif, &error);
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
  }
}
