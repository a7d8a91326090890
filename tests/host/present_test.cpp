// How the window presents: the choice from what the machine has (a table over video drivers,
// render nodes and SDL_RENDER_DRIVER), the render nodes read from a folder made like /dev/dri
// and /sys/class/drm, the picture into a texture of every format the renderer may ask for, and
// the bars around the letterboxed picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sdl/present_choice.h"
#include "host/sdl/present_texture.h"
#include "scratch_dir.h"

namespace host = modexkit::host;

namespace {

namespace fs = std::filesystem;
using host::PresentPath;

TEST(Present, TheChoiceFollowsTheVideoDriverTheGpuAndTheUsersOverride) {
  const std::vector<std::string> none, intel{"i915"};
  struct Case {
    const char* env;
    const char* video;
    bool direct;
    std::vector<std::string> gpus;
    PresentPath path;
    const char* why;  // a part of the reason
  } cases[] = {
      // Xvfb on a machine without a GPU, and on one with a GPU (the server has no DRI3).
      {"", "x11", false, none, PresentPath::Software, "no GPU render node"},
      {"", "x11", false, intel, PresentPath::Software, "no direct rendering"},
      {"", "x11", true, intel, PresentPath::Hardware, "GPU i915"},
      {"", "x11", true, none, PresentPath::Software, "no GPU render node"},
      {"", "wayland", false, {"amdgpu", "nvidia"}, PresentPath::Hardware, "GPU amdgpu, nvidia"},
      {"", "wayland", false, none, PresentPath::Default, "Wayland"},
      {"", "kmsdrm", false, intel, PresentPath::Hardware, "GPU i915"},
      {"", "kmsdrm", false, none, PresentPath::Software, "no GPU render node"},
      {"", "offscreen", true, intel, PresentPath::Software, "offscreen"},
      {"", "dummy", false, none, PresentPath::Software, "dummy"},
      {"", "cocoa", false, none, PresentPath::Hardware, "cocoa"},
      // The user's word stands over every fact.
      {"opengl", "x11", false, none, PresentPath::Requested, "SDL_RENDER_DRIVER=opengl"},
      {"software", "x11", true, intel, PresentPath::Requested, "SDL_RENDER_DRIVER=software"},
      {"opengles2", "offscreen", false, none, PresentPath::Requested, "SDL_RENDER_DRIVER=opengles2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " env=" + c.env + " direct=" + (c.direct ? "1" : "0") +
                 " gpus=" + std::to_string(c.gpus.size()));
    host::PresentFacts f;
    f.renderDriverEnv = c.env;
    f.videoDriver = c.video;
    f.directRendering = c.direct;
    f.gpus = c.gpus;
    const host::PresentChoice choice = host::ChoosePresent(f);
    EXPECT_EQ(int(choice.path), int(c.path));
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
  }
}

// A render node counts when this user can open it and its kernel driver is a GPU's; cards,
// software drivers and nodes without a driver do not.
TEST(Present, GpuRenderNodesAreTheOpenableNodesOfHardwareDrivers) {
  const fs::path root = ScratchDir("q7_present_nodes");
  const fs::path dev = root / "dri", sys = root / "drm";
  struct Node {
    const char* name;
    const char* driver;  // "" for none
    mode_t mode;
  } nodes[] = {
      {"renderD128", "amdgpu", 0666}, {"renderD129", "vgem", 0666}, {"renderD130", "i915", 0666},
      {"renderD131", "", 0666},       {"card0", "i915", 0666},      {"renderD132", "nouveau", 0},
  };
  fs::create_directories(dev);
  for (const Node& n : nodes) {
    std::ofstream(dev / n.name).put('\0');
    chmod((dev / n.name).c_str(), n.mode);
    fs::create_directories(sys / n.name / "device");
    if (*n.driver)
      fs::create_symlink(fs::path("../../../bus/pci/drivers") / n.driver, sys / n.name / "device" / "driver");
  }
  std::vector<std::string> expected{"amdgpu", "i915"};
  // Root opens every node whatever its mode.
  if (geteuid() == 0) expected.push_back("nouveau");
  EXPECT_EQ(host::GpuRenderNodes(dev.string(), sys.string()), expected);
  EXPECT_TRUE(host::GpuRenderNodes((root / "none").string(), sys.string()).empty());
}

// Each format the window may make its texture in shows the picture's colours unchanged: a
// software renderer draws the texture onto a surface that is read back as RGB.
TEST(Present, ThePictureKeepsItsColoursInEveryTextureFormat) {
  constexpr int w = 3, h = 2;
  const std::vector<uint8_t> rgb{0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF,
                                 0x12, 0x34, 0x56, 0xFE, 0xDC, 0xBA, 0x01, 0x80, 0xFF};
  for (const uint32_t format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ARGB8888,
                                SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGB24}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(r, nullptr) << SDL_GetError();
    SDL_Texture* t = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_STREAMING, w, h);
    ASSERT_NE(t, nullptr) << SDL_GetError();
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    host::FillTexture(t, format, w, h, rgb.data());
    SDL_RenderCopy(r, t, nullptr, nullptr);
    std::vector<uint8_t> back(rgb.size());
    ASSERT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB24, back.data(), w * 3), 0);
    EXPECT_EQ(back, rgb);
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
  }
}

TEST(Present, TheBarsCoverWhatTheLetterboxedPictureLeaves) {
  struct Case {
    const char* name;
    int outW, outH;
    SDL_Rect picture;
    std::vector<SDL_Rect> bars;
  } cases[] = {
      {"wider than 4:3", 960, 480, {160, 0, 640, 480}, {{0, 0, 160, 480}, {800, 0, 160, 480}}},
      {"taller than 4:3", 480, 720, {0, 180, 480, 360}, {{0, 0, 480, 180}, {0, 540, 480, 180}}},
      {"exactly 4:3", 960, 720, {0, 0, 960, 720}, {}},
      {"an odd pixel left over", 961, 720, {0, 0, 960, 720}, {{960, 0, 1, 720}}},
      {"beyond the output", 100, 100, {-10, 20, 200, 50}, {{0, 0, 100, 20}, {0, 70, 100, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SDL_Rect> bars = host::LetterboxBars(c.outW, c.outH, c.picture);
    ASSERT_EQ(bars.size(), c.bars.size());
    for (size_t i = 0; i < bars.size(); ++i) {
      EXPECT_EQ(bars[i].x, c.bars[i].x) << i;
      EXPECT_EQ(bars[i].y, c.bars[i].y) << i;
      EXPECT_EQ(bars[i].w, c.bars[i].w) << i;
      EXPECT_EQ(bars[i].h, c.bars[i].h) << i;
    }
  }
}

}  // namespace
