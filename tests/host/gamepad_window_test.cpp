// The window's game controllers, through SDL's virtual controller: each button and direction
// presses its key on the emulated keyboard once and releases it once, the recording writes the
// keys, and such a recording replays headless (where no pad exists) to the same picture. On the
// test's display where there is one, else on SDL's dummy video driver.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/input_record.h"
#include "host/core/png.h"
#include "host/sdl/window_host.h"
#include "modexkit/gamepad.h"
#include "modexkit/platform/memory.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "quadrants.h"

namespace host = modexkit::host;

namespace {

namespace fs = std::filesystem;

void UseSomeDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 1);
}

std::vector<std::string>& Recorded() {
  static std::vector<std::string> actions;
  return actions;
}

// The scan codes new in the BIOS keyboard buffer; the buffer is left empty.
std::vector<int> TakeScanCodes() {
  auto bda16 = [](uint16_t ofs) { return platform::Peek16(platform::FarPtr(platform::kBiosDataSeg, ofs)); };
  std::vector<int> codes;
  uint16_t head = bda16(0x1A);
  while (head != bda16(0x1C)) {
    codes.push_back(bda16(head) >> 8);
    head = uint16_t(head + 2);
    if (head >= bda16(0x82)) head = bda16(0x80);
  }
  platform::Poke16(platform::FarPtr(platform::kBiosDataSeg, 0x1A), head);
  return codes;
}

TEST(WindowHost, GamepadThroughSdlsVirtualControllerPressesAndReleasesEachKeyOnce) {
  UseSomeDisplay();
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // no window manager gives the focus
  host::WindowHost window;
  platform::ResetRuntime();
  platform::SetHostLink(&window);
  platform::PowerOn();
  zfmx2::VideoState = zfmx2::VideoStateRec{};
  zfmx2::DriverInit();
  DrawQuadrants(1);
  std::string error;
  ASSERT_TRUE(window.Open(&error)) << error;
  modexkit::ResetGamepadKeys();
  Recorded().clear();
  // The keys only: on a display the pointer resting over the window is recorded too.
  host::SetInputRecorder([](const std::string& action) {
    if (action.rfind("down ", 0) == 0 || action.rfind("up ", 0) == 0) Recorded().push_back(action);
  });

  SDL_version v;
  SDL_GetVersion(&v);
  // Virtual controllers with buttons and axes by index came with SDL 2.26.
  if (SDL_VERSIONNUM(v.major, v.minor, v.patch) < SDL_VERSIONNUM(2, 26, 0))
    GTEST_SKIP() << "SDL " << int(v.major) << "." << int(v.minor) << " has no virtual controllers";
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();

  // A few safe points at new emulated moments, with the events pumped between them.
  auto frames = [&](int n = 3) {
    for (int i = 0; i < n; ++i) {
      window.WaitUntilMicros(window.NowMicros() + 14000);
      SDL_Delay(3);
      platform::SafePoint();
    }
  };
  auto button = [&](SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0);
    frames();
  };
  auto axis = [&](SDL_GameControllerAxis a, int value) {
    SDL_JoystickSetVirtualAxis(pad, a, int16_t(value));
    frames();
  };
  struct Expect {
    std::vector<std::string> recorded;
    std::vector<int> scanCodes;  // what the program gets in the BIOS buffer
  };
  auto check = [&](const char* what, const Expect& e) {
    EXPECT_EQ(Recorded(), e.recorded) << what;
    EXPECT_EQ(TakeScanCodes(), e.scanCodes) << what;
    Recorded().clear();
  };
  frames();  // the controller's arrival
  check("plugged in", {});

  button(SDL_CONTROLLER_BUTTON_A, true);
  check("A pressed", {{"down Space"}, {0x39}});
  button(SDL_CONTROLLER_BUTTON_A, true);
  axis(SDL_CONTROLLER_AXIS_RIGHTX, 30000);  // the right stick presses nothing
  check("A held", {});
  button(SDL_CONTROLLER_BUTTON_A, false);
  check("A released", {{"up Space"}, {}});

  button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  check("d-pad up", {{"down Up", "up Up"}, {0x48}});

  axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
  check("stick left", {{"down Left"}, {0x4B}});
  axis(SDL_CONTROLLER_AXIS_LEFTX, -10000);
  check("stick back, not past the release", {});
  axis(SDL_CONTROLLER_AXIS_LEFTX, -5000);
  check("stick in the dead zone", {{"up Left"}, {}});

  ASSERT_TRUE(modexkit::SetGamepadKey(modexkit::GamepadControl::B, "F1"));
  button(SDL_CONTROLLER_BUTTON_B, true);
  button(SDL_CONTROLLER_BUTTON_B, false);
  check("B set to F1", {{"down F1", "up F1"}, {0x3B}});

  // Unplugged with Start held: its key is let go.
  button(SDL_CONTROLLER_BUTTON_START, true);
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  frames();
  check("unplugged holding Start", {{"down Enter", "up Enter"}, {0x1C}});

  host::SetInputRecorder(nullptr);
  modexkit::ResetGamepadKeys();
  platform::SetHostLink(nullptr);
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowHost, GamepadRecordingReplaysHeadlessToTheSamePicture) {
  const fs::path dir = fs::temp_directory_path() / ("q7-pad-play-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string program = Q7_PAD_PLAY_PATH;
  const std::string in = "cd '" + dir.string() + "' && ";
  const std::string display = std::getenv("DISPLAY") && *std::getenv("DISPLAY") ? "" : "SDL_VIDEODRIVER=dummy ";
  ASSERT_EQ(std::system((in + display + "Q7_PAD_PLAY=1 '" + program +
                         "' --frames 70 --record rec.txt --screenshot live.png 2>err.txt")
                            .c_str()),
            0)
      << ReadText(dir / "err.txt");
  const std::string rec = ReadText(dir / "rec.txt");
  // The pad's presses are there as keys: the d-pad's and the stick's cursor keys, A's Space and
  // Start's Enter.
  for (const char* action : {"down Right", "up Right", "down Down", "up Down", "down Space", "down Enter"})
    EXPECT_NE(rec.find(action), std::string::npos) << action << " in\n" << rec;
  ASSERT_EQ(std::system((in + "env -u DISPLAY '" + program +
                         "' --headless --script rec.txt --screenshot replay.png 2>err.txt")
                            .c_str()),
            0)
      << ReadText(dir / "err.txt");
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  std::vector<uint8_t> live, replay, start;
  ASSERT_TRUE(host::ReadPng((dir / "live.png").string(), w1, h1, live));
  ASSERT_TRUE(host::ReadPng((dir / "replay.png").string(), w2, h2, replay));
  EXPECT_EQ(std::make_pair(w1, h1), std::make_pair(w2, h2));
  EXPECT_TRUE(live == replay) << "the replay's picture differs from the live run's";
  // And the pad moved the square at all: the run without it ends elsewhere.
  ASSERT_EQ(std::system((in + "env -u DISPLAY '" + program + "' --headless --frames 70 --screenshot still.png")
                            .c_str()),
            0);
  int w3 = 0, h3 = 0;
  ASSERT_TRUE(host::ReadPng((dir / "still.png").string(), w3, h3, start));
  EXPECT_FALSE(start == live) << "the pad changed nothing";
  fs::remove_all(dir);
}

}  // namespace
