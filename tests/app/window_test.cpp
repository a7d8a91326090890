// The real window: the program starts, a key sent to it changes the mode (its own F12
// screenshot shows the new size), and closing the window ends it through its exit path with
// exit code 0.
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
#include <string>
#include <thread>
#include <vector>

#include "png_image.h"
#include "run_program.h"
#include "window_close.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFirstShot = 0;

std::string Command(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Waits for the window's next screenshot file and reads it.
RgbImage NextShot(const fs::path& dir, int& count) {
  char file[32];
  std::snprintf(file, sizeof file, "q7-shot-%03d.png", count + kFirstShot);
  const fs::path name = dir / file;
  for (int i = 0; i < 100 && !fs::exists(name); ++i) std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(200ms);  // let the writer finish
  ++count;
  return ReadPng(name.string());
}

// q7 started with `args` in a fresh folder `dir` (standard error into stderr.txt), and its
// window; window 0 when none appeared, and the program is then ended.
struct WindowProgram {
  pid_t pid = -1;
  unsigned long window = 0;
};
WindowProgram StartWindowProgram(const fs::path& dir, const std::vector<std::string>& args) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  WindowProgram p;
  p.pid = fork();
  if (p.pid < 0) return p;
  if (p.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("stderr.txt", "w", stderr)) _exit(127);
    // Under the sanitizers the display libraries (X11, D-Bus) keep allocations to the end,
    // which the leak checker would turn into a failing exit code.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv = {const_cast<char*>("q7")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Q7_EXE_PATH, argv.data());
    _exit(127);
  }
  const std::string ids = Command("timeout 20 xdotool search --sync --pid " + std::to_string(p.pid) + " 2>/dev/null");
  p.window = std::strtoul(ids.c_str(), nullptr, 10);
  if (p.window == 0) WaitForChild(p.pid, 0);
  return p;
}

TEST(Window, KeyChangesTheModeAndClosingEndsWithZero) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  const fs::path dir = fs::path(::testing::TempDir()) / "q7_window";
  const WindowProgram program = StartWindowProgram(dir, {"--screenshot", "last.png"});
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const pid_t pid = program.pid;
  const unsigned long window = program.window;
  const std::string w = std::to_string(window);
  std::this_thread::sleep_for(1s);
  // Keys go to the window itself, so another window taking the focus cannot steal them.
  const std::string key = "xdotool key --window " + w + " ";

  int shots = 0;
  Command(key + "F12");
  const RgbImage first = NextShot(dir, shots);
  EXPECT_EQ(first.width, 320);
  EXPECT_EQ(first.height, 200);

  Command(key + "F10");
  // F12 acts as soon as the window sees it, F10 only at the program's next frame: on a busy
  // machine both may arrive in one batch, so a picture of the old mode asks for another look.
  RgbImage second;
  for (int tries = 0; tries < 10 && second.width != 400; ++tries) {
    std::this_thread::sleep_for(1s);
    Command(key + "F12");
    second = NextShot(dir, shots);
  }
  EXPECT_EQ(second.width, 400);
  EXPECT_EQ(second.height, 300);

  ASSERT_TRUE(SendWindowClose(window));
  const int status = WaitForChild(pid, 10);
  if (status == -1) FAIL() << "the program did not end when its window was closed";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Closing went through the normal exit path, which writes the last frame shown.
  const RgbImage last = ReadPng((dir / "last.png").string());
  EXPECT_EQ(last.width, 400);
  EXPECT_EQ(last.height, 300);
}

TEST(Window, ARecordedWindowSessionReplaysHeadlessToTheSamePicture) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  const fs::path dir = fs::path(::testing::TempDir()) / "q7_window_record";
  const WindowProgram program = StartWindowProgram(dir, {"--record", "session.txt", "--screenshot", "window.png"});
  ASSERT_GT(program.pid, 0);
  ASSERT_NE(program.window, 0u) << "no window appeared";
  const pid_t pid = program.pid;
  const unsigned long window = program.window;
  const std::string w = std::to_string(window);
  std::this_thread::sleep_for(1s);
  auto send = [&](const std::string& what) {
    Command("xdotool " + what);
    std::this_thread::sleep_for(300ms);
  };
  // A mode change, Page Down, a sprite flag, a block click with Ctrl held (plane 2), a sprite
  // size change, then Escape. The window is 960x720 for a 400x300 picture after F10.
  send("key --window " + w + " F10");
  send("key --window " + w + " Next");
  // Held apart, so that the frame reading F3 still finds Shift down (xdotool's own shift+F3
  // lets go of Shift at once).
  send("keydown --window " + w + " shift");
  send("key --window " + w + " F3");
  send("keyup --window " + w + " shift");
  send("mousemove --window " + w + " 300 240");
  send("keydown --window " + w + " ctrl");
  send("mousedown --window " + w + " 1");
  send("mouseup --window " + w + " 1");
  send("keyup --window " + w + " ctrl");
  send("key --window " + w + " h");
  // Shift+F12 starts a capture into the next free q7-capture-NNN.gif and stops it again.
  send("key --window " + w + " shift+F12");
  std::this_thread::sleep_for(500ms);
  send("key --window " + w + " shift+F12");
  send("key --window " + w + " Escape");
  const int status = WaitForChild(pid, 10);
  ASSERT_NE(status, -1) << "Escape did not end the program";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string session = (dir / "session.txt").string();
  const ProgramRun replay =
      RunQ7({"--headless", "--script", session, "--screenshot", (dir / "replay.png").string()}, "2>/dev/null");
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
  GifFileType* gif = DGifOpenFileName((dir / "q7-capture-000.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << "no capture from Shift+F12";
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_GE(gif->ImageCount, 2) << "half a second of spinning sprites";
  DGifCloseFile(gif, &error);
}

}  // namespace

// The window's emulated clock moves as the headless one, so the same frames give the same
// --audio file; a run that never sounds opens no sound device and leaves nothing else behind.
TEST(Window, AudioFileMatchesTheHeadlessRunOfTheSameFrames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY";
  const fs::path dir = fs::path(::testing::TempDir()) / "q7_window_audio";
  const WindowProgram program = StartWindowProgram(dir, {"--frames", "70", "--seed", "1", "--audio", "run.wav"});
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
}
