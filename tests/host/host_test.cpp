/*
 * Exercises the host layer around an emulated PC: PNG files, the headless and windowed hosts, and
 * the finished executable. The in-process tests start a machine on a host link, draw through the
 * driver, and compare what the host wrote, showed or timed with the emulated scan-out. That
 * machine, its driver state and the link are global, so StartMachine must run before any drawing,
 * and the tests detach the link before their local host object is destroyed. The Program tests
 * share none of this: they run the executable through a shell and judge its exit code and output.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/headless_host.h"
#include "host/sdl/window_host.h"
#include "host/core/png.h"
#include "host/core/quit.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "devices.h"
#include "quadrants.h"
#include "resident.h"

namespace host = modexkit::host;

namespace {

namespace fs = std::filesystem;
namespace scanout = platform::scanout;
using namespace zfmx2;

// A fresh machine with the driver started, on `link`.
void StartMachine(platform::HostLink* link) {
  // The order matters: old runtime state goes first, the link is in place before power-on, and
  // VideoState is cleared so that DriverInit does not start from the previous test's values. The
  // link is kept as a pointer to the caller's object, which must outlive its use.
  platform::ResetRuntime();
  platform::SetHostLink(link);
  platform::PowerOn();
  VideoState = VideoStateRec{};
  DriverInit();
}

// Gives a test its own working directory, so relative names such as "shot.png" land there and not
// in the build tree. The process id in the name keeps test processes running at the same time
// apart.
class TempDir {
 public:
  TempDir() : old_(fs::current_path()) {
    path_ = fs::temp_directory_path() / ("q7-host-test-" + std::to_string(::getpid()));
    fs::create_directories(path_);
    fs::current_path(path_);
  }
  ~TempDir() {
    // The process must leave the directory before it is deleted, or the working directory would no
    // longer exist for the next test.
    fs::current_path(old_);
    fs::remove_all(path_);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path old_, path_;
};

TEST(Png, WritesAndReadsBackTheScanOut) {
  host::HeadlessHost clock;
  StartMachine(&clock);
  DrawQuadrants(53);
  TempDir dir;
  ASSERT_TRUE(host::WriteScreenshot("shot.png"));
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(host::ReadPng("shot.png", w, h, rgb));
  // Nothing is drawn between the screenshot and this scan-out, so the two must agree byte for
  // byte.
  const scanout::Picture pic = scanout::ScanOut();
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(rgb, pic.rgb);
  platform::SetHostLink(nullptr);
}

TEST(Png, AFailedWriteSaysWhyAndLeavesNoPictureBehind) {
  host::HeadlessHost clock;
  StartMachine(&clock);
  DrawQuadrants(53);
  TempDir dir;
  const scanout::Picture pic = scanout::ScanOut();
  // Each case pairs a path that cannot be written with the errno the caller must see. Opening
  // /dev/full succeeds and only writing fails, so that case covers errors reported late. The two
  // link cases expect CreateNew to count a symlink as an existing file, whether or not its target
  // exists.
  struct Case {
    const char* path;
    host::WriteMode mode;
    int error;
  } cases[] = {
      {"no-such-dir/x.png", host::WriteMode::Replace, ENOENT},
      {"/dev/full", host::WriteMode::Replace, ENOSPC},
      {"existing.png", host::WriteMode::CreateNew, EEXIST},
      {"link.png", host::WriteMode::CreateNew, EEXIST},
      {"dangling.png", host::WriteMode::CreateNew, EEXIST},
  };
  std::ofstream("existing.png") << "mine";
  std::ofstream("target.txt") << "mine";
  fs::create_symlink("target.txt", "link.png");
  fs::create_symlink("nowhere.txt", "dangling.png");
  devices::Cases deviceCases;
  for (const Case& c : cases) {
    if (!deviceCases.Usable(c.path)) continue;
    // Cleared each round, so an error left by an earlier case cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(host::WritePng(c.path, pic, c.mode)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
  }
  // A missing file reads as an empty string, so the comparisons with "mine" also catch a file that
  // was deleted.
  auto text = [](const char* path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(text("existing.png"), "mine");
  EXPECT_EQ(text("target.txt"), "mine");
  // Writing through dangling.png would have created this target.
  EXPECT_FALSE(fs::exists("nowhere.txt"));
  platform::SetHostLink(nullptr);
}

TEST(WindowHost, F12PicturesAreNewFilesNeverWrittenThroughALink) {
  host::HeadlessHost clock;
  StartMachine(&clock);
  DrawQuadrants(53);
  TempDir dir;
  std::ofstream("victim.txt") << "precious";
  fs::create_symlink("victim.txt", "q7-shot-000.png");
  // A check that follows links would find this name free, because its target is missing. Names 000
  // to 002 are all taken, so the first picture must get 003.
  fs::create_symlink("gone.txt", "q7-shot-001.png");
  std::ofstream("q7-shot-002.png") << "an older picture";
  host::WindowHost window;  // never opened: the screenshot needs only the emulated VGA
  EXPECT_EQ(window.Screenshot(), "q7-shot-003.png");
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  EXPECT_TRUE(host::ReadPng("q7-shot-003.png", w, h, rgb));
  EXPECT_EQ(w, 400);
  std::ifstream victim("victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()),
            "precious");
  EXPECT_FALSE(fs::exists("gone.txt"));
  // Looks at the link itself, so replacing it with a regular file would be noticed even though
  // victim.txt stayed intact.
  EXPECT_TRUE(fs::is_symlink("q7-shot-000.png"));
  platform::SetHostLink(nullptr);
}

TEST(HeadlessHost, TimeMovesOnlyAtFlipsAndRetraceWaits) {
  host::HeadlessHost clock;
  StartMachine(&clock);
  SetMode(53);
  const uint64_t frame = scanout::CurrentTiming().FrameMicros();
  FillRect(0, 0, 100, 100, 3);
  ClearPage(1, 2);
  // Setting a mode, filling and clearing cost no emulated time, so the clock still stands at its
  // start.
  EXPECT_EQ(clock.NowMicros(), 0u);
  for (int i = 0; i < 10; ++i) ShowPage(uint16_t(i & 1));
  // The tolerance leaves one microsecond of rounding for each of the ten flips.
  EXPECT_NEAR(double(clock.NowMicros()), 10.0 * frame, 10.0);
  EXPECT_EQ(clock.FramesShown(), 10u);
  const uint64_t before = clock.NowMicros();
  WaitRetrace();
  EXPECT_GT(clock.NowMicros(), before);
  EXPECT_LT(clock.NowMicros(), before + frame);
  platform::SetHostLink(nullptr);
}

// An empty DISPLAY counts as none, just like an unset one.
bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

TEST(WindowHost, ShowsThePictureAt4To3ItsScreenshotEqualsTheHeadlessPngAndItsClockMovesByFrames) {
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
  host::WindowHost window;
  StartMachine(&window);
  DrawQuadrants(60);  // 128 × 150: far from 4:3 in pixels, shown at 4:3 all the same
  std::string error;
  ASSERT_TRUE(window.Open(&error)) << error;
  // The title stays empty until the first Present, which fills in the mode's figures.
  EXPECT_EQ(window.Title(), "");
  // A 2:1 window is wider than 4:3, so the picture takes the full height with bars left and right.
  // At 1000 by 500 it is about 667 wide and starts near x = 166. The checks use the size read
  // back, not the size asked for.
  SDL_SetWindowSize(window.Window(), 1000, 500);
  window.Present(true);
  EXPECT_EQ(window.Title(), "128x150 planar, 13 pages, 104.6 Hz");

  int ww = 0, wh = 0;
  const std::vector<uint8_t>& px = window.LastWindowPixels(ww, wh);
  ASSERT_GT(ww, 0);
  const host::ViewGeometry v = window.Geometry();
  EXPECT_EQ(v.h, wh);
  EXPECT_NEAR(double(v.w) / v.h, 4.0 / 3.0, 0.01);
  EXPECT_EQ(v.x, (ww - v.w) / 2);
  EXPECT_EQ(v.srcW, 128);
  EXPECT_EQ(v.srcH, 150);
  // Rows are packed without padding at three bytes a pixel: in a window 1000 wide, pixel (2, 1)
  // starts at byte (1 * 1000 + 2) * 3 = 3006.
  auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * size_t(ww) + size_t(x)) * 3;
    return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
  };
  using C = std::array<int, 3>;
  EXPECT_EQ(at(v.x / 2, wh / 2), (C{0, 0, 0})) << "letterbox bar";
  // The samples sit in the middle of each quadrant, far from the edges where scaling could mix
  // neighbouring colours.
  EXPECT_EQ(at(v.x + v.w / 4, v.y + v.h / 4), (C{0xAA, 0, 0}));
  EXPECT_EQ(at(v.x + 3 * v.w / 4, v.y + v.h / 4), (C{0, 0xAA, 0}));
  EXPECT_EQ(at(v.x + v.w / 4, v.y + 3 * v.h / 4), (C{0, 0, 0xAA}));
  EXPECT_EQ(at(v.x + 3 * v.w / 4, v.y + 3 * v.h / 4), (C{0xFF, 0xFF, 0x55}));

  // The directory starts out empty, so the F12 picture gets number 000.
  TempDir dir;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_F12;
  key.key.keysym.scancode = SDL_SCANCODE_F12;
  SDL_PushEvent(&key);
  SDL_Delay(5);
  window.Poll();
  ASSERT_TRUE(fs::exists("q7-shot-000.png"));
  ASSERT_TRUE(host::WriteScreenshot("headless.png"));
  int w1, h1, w2, h2;
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(host::ReadPng("q7-shot-000.png", w1, h1, a));
  ASSERT_TRUE(host::ReadPng("headless.png", w2, h2, b));
  EXPECT_EQ(w1, 128);
  EXPECT_EQ(h1, 150);
  EXPECT_EQ(std::make_pair(w1, h1), std::make_pair(w2, h2));
  EXPECT_EQ(a, b);

  // The window's emulated clock moves frame by frame as the headless one: drawing takes no
  // emulated time however long it took, ten flips are ten frames, and a retrace wait reaches
  // the retrace of this frame, never a whole frame later. (One window per process: SDL's video
  // does not always come back after it was shut down.)
  SetMode(53);
  const uint64_t frame = scanout::CurrentTiming().FrameMicros();
  // Presenting and polling came before this, so the checks measure from here and not from zero. If
  // this moment lies inside a frame, the first flip takes less than a whole one, hence the lower
  // bound of nine frames.
  const uint64_t start = window.NowMicros();
  FillRect(0, 0, 100, 100, 3);
  EXPECT_EQ(window.NowMicros(), start);
  for (int i = 0; i < 10; ++i) ShowPage(uint16_t(i & 1));
  EXPECT_GT(window.NowMicros(), start + 9 * frame);
  EXPECT_LE(window.NowMicros(), start + 10 * frame + 10);
  const uint64_t before = window.NowMicros();
  WaitRetrace();
  EXPECT_GT(window.NowMicros(), before);
  EXPECT_LT(window.NowMicros(), before + frame);
  ShowPage(0);
  WaitRetrace();
  // One flip and two retrace waits after the earlier reading must still fit within two frames.
  EXPECT_LT(window.NowMicros(), before + 2 * frame);

  // A flipped frame is presented once. A screen that is not flipped is looked at while the
  // program polls, and presented again only once it changed, never while it stays as it was.
  auto pollUntil = [&](auto done) {
    // Polls before testing the condition and gives up after ten seconds of real time, so a window
    // that never reacts fails the test instead of hanging it.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end;) {
      window.Poll();
      if (done()) return true;
      SDL_Delay(2);
    }
    return false;
  };
  // Waits for that many further looks at the screen, counted from the moment of the call. This
  // proves the window had the chance to present again before a test claims it did not.
  auto looked = [&](int times) {
    const long from = window.Counts().looks;
    return pollUntil([&] { return window.Counts().looks >= from + times; });
  };
  ASSERT_TRUE(looked(2));  // events still on their way (the resize above) are handled by now
  // A copy taken as the baseline: all later counts are compared with it, so they add up. The
  // changed screen brings presents to +1, and the flip after it to +2.
  const host::WindowHost::PresentCounts still = window.Counts();
  ASSERT_TRUE(looked(3));
  EXPECT_EQ(window.Counts().presents, still.presents) << "a screen that stayed as it was, presented again";
  const scanout::Picture unchanged = scanout::ScanOut();
  FillRect(0, 0, 20, 20, 5);
  ASSERT_NE(scanout::ScanOut().rgb, unchanged.rgb) << "the test should draw on the visible page";
  ASSERT_TRUE(pollUntil([&] { return window.Counts().presents > still.presents; }));
  // Three more looks after the change was shown, to catch a second presentation of the same
  // picture.
  ASSERT_TRUE(looked(3));
  EXPECT_EQ(window.Counts().presents, still.presents + 1);
  EXPECT_EQ(window.Counts().stills, still.stills + 1);
  EXPECT_EQ(window.Counts().again, still.again);
  ShowPage(0);
  ASSERT_TRUE(looked(3));
  EXPECT_EQ(window.Counts().flips, still.flips + 1);
  EXPECT_EQ(window.Counts().presents, still.presents + 2) << "a flipped frame presented again";

  // The first quit event asks the program to end after its frame; a second one ends it at
  // once through Halt with exit code 0.
  host::ResetQuitRequest();
  // Stays -1 while Poll returns normally, so the first round expects -1 and the second the 0
  // carried by Terminated.
  int code = -1;
  for (int i = 0; i < 2; ++i) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    SDL_Delay(5);
    try {
      window.Poll();
    } catch (const platform::Terminated& t) {
      code = t.code;
    }
    EXPECT_TRUE(host::QuitRequested());
    EXPECT_EQ(code, i == 0 ? -1 : 0);
  }
  host::ResetQuitRequest();
  platform::SetHostLink(nullptr);
  KeepLoadedObjectsResident();  // before the window's end shuts SDL's video down
}

TEST(WindowHost, WithoutADisplayTheProgramSaysSoAndStops) {
  const char* saved = std::getenv("DISPLAY");
  // The text is copied because unsetenv may invalidate the pointer. Afterwards the pointer only
  // tells whether there was a value to restore.
  const std::string keep = saved ? saved : "";
  ::unsetenv("DISPLAY");
  host::WindowHost window;
  StartMachine(&window);
  window.Poll();  // text mode only: no window wanted yet
  SetMode(2);
  // Capture starts right before the poll that should stop the program, so the count of one line
  // covers that message alone.
  testing::internal::CaptureStderr();
  int code = 0;
  try {
    window.Poll();
  } catch (const platform::Terminated& t) {
    code = t.code;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // Restored before the checks, since later tests and the commands they start inherit this
  // environment.
  if (saved) ::setenv("DISPLAY", keep.c_str(), 1);
  EXPECT_NE(code, 0);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  platform::SetHostLink(nullptr);
}

// Runs the command through the shell and returns its standard output; standard error is included
// only if the command redirects it. The code is the exit status, or -1 when the command did not
// exit normally, for example after a signal.
std::string RunCommand(const std::string& cmd, int& code) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(Program, ModesListsTheTableWithWhatTheVgaScansOut) {
  int code = -1;
  const std::string out = RunCommand(std::string("'") + Q7_EXE_PATH + "' --modes", code);
  EXPECT_EQ(code, 0);
  std::istringstream in(out);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    std::istringstream f(line);
    int index, w, h, pages;
    std::string layout, scanned;
    double hz;
    // Fields are split at blanks: the row for mode 53 reads as 53, 400, 300, planar, 2, 400x300,
    // 73.0. The scanned size must equal the one rebuilt from width and height, and the index must
    // count up from 1 without gaps.
    ASSERT_TRUE(f >> index >> w >> h >> layout >> pages >> scanned >> hz) << line;
    EXPECT_EQ(index, lines);
    EXPECT_EQ(scanned, std::to_string(w) + "x" + std::to_string(h)) << line;
    EXPECT_TRUE(layout == "planar" || layout == "linear") << line;
    EXPECT_GE(pages, 1);
    EXPECT_GT(hz, 30.0);
    EXPECT_LT(hz, 120.0);
  }
  EXPECT_EQ(lines, 172);
  // Matches one row literally, so the column spacing is checked too, which the parsing above
  // ignores.
  EXPECT_NE(out.find(" 53  400  300 planar  2  400x300    73.0"), std::string::npos);
}

TEST(Program, ADisplayThatAnswersNobodyEndsAtOnceWithOneLine) {
  // No server at :59, an empty and a garbage DISPLAY: SDL would fall back to drivers that
  // show nothing, and the demo would run unseen for ever.
  ASSERT_TRUE(devices::Need(devices::kNull));
  for (const char* display : {"DISPLAY=:59", "DISPLAY=", "DISPLAY=garbage", "DISPLAY=nohost.invalid:0"}) {
    int code = -1;
    // The order of redirections matters: standard error goes to the pipe first, then standard
    // output is discarded, so only error text is counted. If the program hangs, timeout ends it
    // and returns 124, which fails the check for 1.
    const std::string out = RunCommand(std::string("env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY ") + display +
                                           " timeout 10 '" + Q7_EXE_PATH + "' 2>&1 >/dev/null </dev/null",
                                       code);
    EXPECT_EQ(code, 1) << display << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << display << ": " << out;
    EXPECT_NE(out.find("--headless"), std::string::npos) << display << ": " << out;
  }
}

TEST(Program, IdentifiesWithoutADisplay) {
  ASSERT_TRUE(devices::Need(devices::kNull));
  // The answer must be the same with and without the headless option. Both output streams are
  // captured, so it may appear on either.
  for (const char* opts : {"", "--headless "}) {
    int code = -1;
    const std::string out = RunCommand(
        std::string("env -u DISPLAY '") + Q7_EXE_PATH + "' " + opts + ":IDU: 2>&1 </dev/null", code);
    EXPECT_EQ(code, 0) << opts;
    EXPECT_NE(out.find("*U:ZFMX2___/v00.25:mode_x_work"), std::string::npos) << out;
  }
}

}  // namespace
