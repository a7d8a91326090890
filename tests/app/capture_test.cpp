// The whole program captured: every frame it showed is in the GIF, at the scan-out's pixels
// scaled to the capture size, for as long as the programmed refresh showed it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/q7.h"
#include "host/core/headless_host.h"
#include "host/core/capture.h"
#include "host/sdl/gif_capture.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "scripted_run.h"

namespace {

constexpr int kOutW = 640, kOutH = 480;

struct Shown {
  std::vector<uint8_t> index;  // the scan-out scaled to the capture size
  std::vector<uint8_t> rgb;
};
std::vector<Shown> shown;
size_t wanted = 0;

// After each frame: what the screen shows now (the loop changes no visible page after its flip).
void Observe() {
  const platform::scanout::Picture pic = platform::scanout::ScanOut();
  Shown s;
  s.index.resize(size_t(kOutW) * kOutH);
  s.rgb.resize(size_t(kOutW) * kOutH * 3);
  for (int y = 0; y < kOutH; ++y)
    for (int x = 0; x < kOutW; ++x) {
      const size_t src = size_t(y * pic.height / kOutH) * size_t(pic.width) + size_t(x * pic.width / kOutW);
      const size_t dst = size_t(y) * kOutW + size_t(x);
      s.index[dst] = pic.index[src];
      for (int c = 0; c < 3; ++c) s.rgb[dst * 3 + c] = pic.rgb[src * 3 + c];
    }
  shown.push_back(std::move(s));
  if (shown.size() == wanted) q7::HostQuit = true;
}

TEST(Capture, EveryFrameOfARunIsInTheGifForItsRefreshTime) {
  const std::string path = TestDir() + "run.gif";
  modexkit::host::HeadlessHost clock;
  platform::ResetRuntime();
  platform::SetHostLink(&clock);
  shown.clear();
  wanted = 140;
  ASSERT_TRUE(modexkit::host::StartCapture(path, kOutW, kOutH));
  q7::FrameHook = Observe;
  q7::EndHook = [] {
    modexkit::host::StopCapture(platform::scanout::NextFrameMicros(platform::NowMicros()));
  };
  q7::SeedFixed = true;
  q7::FixedSeed = 1;
  platform::SetCommandLine({});
  platform::PowerOn();
  EXPECT_EQ(platform::RunProgram(q7::Program), 0);
  q7::FrameHook = nullptr;
  q7::EndHook = nullptr;
  platform::SetHostLink(nullptr);
  ASSERT_EQ(shown.size(), 140u);

  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  ASSERT_NE(gif, nullptr) << error;
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, kOutW);
  EXPECT_EQ(gif->SHeight, kOutH);
  // 320x200 scrolls every frame: no two frames are equal, none is merged.
  ASSERT_EQ(gif->ImageCount, 140);
  std::vector<uint8_t> canvas(size_t(kOutW) * kOutH, 0);
  int total = 0, badFrames = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    DGifSavedExtensionToGCB(gif, i, &gcb);
    total += gcb.DelayTime;
    const GifImageDesc& d = img.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const uint8_t v = img.RasterBits[size_t(y) * d.Width + x];
        if (v != gcb.TransparentColor) canvas[size_t(d.Top + y) * kOutW + size_t(d.Left + x)] = v;
      }
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    int bad = 0;
    for (size_t p = 0; p < canvas.size(); ++p) {
      const GifColorType c = map->Colors[canvas[p]];
      bad += canvas[p] != shown[i].index[p] || c.Red != shown[i].rgb[p * 3] ||
             c.Green != shown[i].rgb[p * 3 + 1] || c.Blue != shown[i].rgb[p * 3 + 2];
    }
    badFrames += bad != 0;
    EXPECT_EQ(bad, 0) << "frame " << i;
    if (badFrames > 3) break;
  }
  EXPECT_EQ(total, 200) << "140 frames at 70 Hz last two seconds";
  DGifCloseFile(gif, &error);
}

}  // namespace
