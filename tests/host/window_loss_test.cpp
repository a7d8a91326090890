// The window host when its window is destroyed or killed by another program, or its X server
// killed: it marks the display lost, asks the program to quit, says so in one line, and makes
// no further call to the display. Each case runs the
// window in a process of its own (SDL's video does not come back after it was shut down) on an
// X server of the test's own, while this process acts on it; that process also checks the
// window's 4:3 layout in a wide and in a tall window first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/sdl/window_host.h"
#include "messages_internal.h"
#include "host/core/quit.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "quadrants.h"
#include "x_commands.h"
#include "x_server.h"

namespace {

namespace fs = std::filesystem;
using namespace modexkit;
using Clock = std::chrono::steady_clock;

constexpr const char* kWay = "Q7_WINDOW_LOSS_WAY";
constexpr const char* kReady = "Q7_WINDOW_LOSS_READY";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The window's side, in the process the test below starts.
TEST(WindowLoss, TheWindowsSide) {
  if (!std::getenv(kWay)) GTEST_SKIP() << "runs in the processes of the test below";
  host::WindowHost window;
  platform::ResetRuntime();
  platform::SetHostLink(&window);
  platform::PowerOn();
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  zfmx2::DriverInit();
  DrawQuadrants(1);  // 320x200
  std::string error;
  ASSERT_TRUE(window.Open(&error)) << error;

  // The largest 4:3 rectangle of the window, centred.
  struct Shape {
    int w, h;
    host::ViewGeometry view;
  } shapes[] = {{960, 480, {160, 0, 640, 480}}, {480, 720, {0, 180, 480, 360}}, {640, 480, {0, 0, 640, 480}}};
  for (const Shape& s : shapes) {
    SDL_SetWindowSize(window.Window(), s.w, s.h);
    window.Present();
    const host::ViewGeometry v = window.Geometry();
    EXPECT_EQ(v.x, s.view.x) << s.w << "x" << s.h;
    EXPECT_EQ(v.y, s.view.y) << s.w << "x" << s.h;
    EXPECT_EQ(v.w, s.view.w) << s.w << "x" << s.h;
    EXPECT_EQ(v.h, s.view.h) << s.w << "x" << s.h;
  }

  host::ResetQuitRequest();
  testing::internal::CaptureStderr();
  std::ofstream(std::getenv(kReady)) << "up\n";
  const bool ended = WaitFor([&] {
    window.Poll();
    return host::QuitRequested();
  });
  // Whatever the program still does on its way out reaches no display.
  for (int i = 0; i < 5; ++i) {
    window.Poll();
    window.Present();
    window.FrameShown();
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended) << "no quit was asked for";
  EXPECT_TRUE(window.DisplayLost());
  EXPECT_EQ(said, std::string(host::ProgramName()) + ": the display was lost; ending\n");
  host::ResetQuitRequest();
  platform::SetHostLink(nullptr);
}

TEST(WindowLoss, ADestroyedOrKilledWindowOrAKilledServerIsALostDisplayAndAQuit) {
  if (std::getenv(kWay)) GTEST_SKIP() << "this is that process";
  if (!XServer::ToolsThere()) GTEST_SKIP() << "needs Xvfb and xdotool";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string dir = ::testing::TempDir() + "q7_window_loss_" + std::to_string(getpid());
  fs::create_directories(dir);
  for (const char* way : {"destroy", "kill", "server"}) {
    SCOPED_TRACE(way);
    XServer x;
    ASSERT_TRUE(x.Start()) << "no X server of the test's own";
    const std::string ready = dir + "/ready-" + way, out = dir + "/out-" + way;
    fs::remove(ready);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!freopen(out.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(127);
      setenv(kWay, way, 1);
      setenv(kReady, ready.c_str(), 1);
      setenv("DISPLAY", x.Display().c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the display libraries keep allocations to the end
      execl(self, self, "--gtest_filter=WindowLoss.TheWindowsSide", static_cast<char*>(nullptr));
      _exit(127);
    }
    auto ended = [&] {
      siginfo_t info{};
      return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    EXPECT_TRUE(WaitFor([&] { return fs::exists(ready) || ended(); })) << "the window did not come up";
    const std::string window = Command(x.Env() + "timeout 10 xdotool search --sync --onlyvisible --pid " +
                                       std::to_string(pid) + " 2>/dev/null");
    EXPECT_NE(std::strtoul(window.c_str(), nullptr, 10), 0ul) << "no window of the process";
    const std::string id = std::to_string(std::strtoul(window.c_str(), nullptr, 10));
    const std::string w = way;
    if (w == "destroy") Command(x.Env() + "xdotool windowclose " + id);
    if (w == "kill") Command(x.Env() + "xdotool windowkill " + id);
    if (w == "server") x.Kill();
    int status = -1;
    const bool done =
        WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30));
    if (!done) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    const std::string text = ReadText(out);
    ASSERT_TRUE(done) << "the window's process did not end: " << text;
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  }
  fs::remove_all(dir);
}

}  // namespace
