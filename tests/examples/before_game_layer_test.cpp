// The getting-started program as written before the game layer (examples/programs), run
// headless: its screenshot must show what the program's text says it draws, pixel for pixel.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../app/png_image.h"
#include "../app/run_program.h"
#include "headless_shot.h"
#include "devices.h"
#include "scratch_dir.h"

namespace {

// Colours of the video BIOS's default palette as the screenshot shows them: 6-bit components
// v widened to (v * 4) | (v / 16), so 2Ah is AAh, 15h is 55h and 3Fh is FFh.
constexpr uint32_t kBlue = 0x0000AA, kGreen = 0x00AA00, kRed = 0xAA0000;          // colours 1, 2, 4
constexpr uint32_t kLightBlue = 0x5555FF, kYellow = 0xFFFF55, kWhite = 0xFFFFFF;  // 9, 14, 15

constexpr int kBar = 10;                       // text bar rows 0..9, level below
constexpr int kSpriteX = 160, kSpriteY = 105;  // the sprite's anchor
constexpr int kLevelWidth = 20 * 16;           // the map repeats every 20 blocks

// "HELLO" at (4, 1), 1:1, white on the red bar, in the kit's font (code page 437's 8x8 glyphs
// as VGA BIOSes draw them): H, E, L, L, O side by side.
constexpr const char* kHello[8] = {
    "XX...XX."
    "XXXXXXX."
    "XXXX...."
    "XXXX...."
    ".XXXXX..",
    "XX...XX."
    ".XX...X."
    ".XX....."
    ".XX....."
    "XX...XX.",
    "XX...XX."
    ".XX.X..."
    ".XX....."
    ".XX....."
    "XX...XX.",
    "XXXXXXX."
    ".XXXX..."
    ".XX....."
    ".XX....."
    "XX...XX.",
    "XX...XX."
    ".XX.X..."
    ".XX...X."
    ".XX...X."
    "XX...XX.",
    "XX...XX."
    ".XX...X."
    ".XX..XX."
    ".XX..XX."
    "XX...XX.",
    "XX...XX."
    "XXXXXXX."
    "XXXXXXX."
    "XXXXXXX."
    ".XXXXX..",
    "........"
    "........"
    "........"
    "........"
    "........",
};

int Distance2(int x, int y) { return (x - kSpriteX) * (x - kSpriteX) + (y - kSpriteY) * (y - kSpriteY); }

// The plane at scroll position s: a checkerboard of 16x16 blocks, map cell (c, r) block 1 when
// c + r is even (blue, its top row light blue), else block 2 (green).
uint32_t LevelColour(int s, int x, int y) {
  const int lx = (s + x) % kLevelWidth, ly = y - kBar;
  const bool block1 = (lx / 16 + ly / 16) % 2 == 0;
  return block1 ? (ly % 16 == 0 ? kLightBlue : kBlue) : kGreen;
}

// Pixels of the level outside the sprite's reach that differ from scroll position s.
int LevelMismatches(const RgbImage& pic, int s) {
  int bad = 0;
  for (int y = kBar; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (Distance2(x, y) > 24 * 24 && pic.At(x, y) != LevelColour(s, x, y)) ++bad;
  return bad;
}

class BeforeGameLayer : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDir("q7_getting_started"); }
  RgbImage Run(const std::string& options) { return HeadlessShot(BEFORE_GAME_LAYER_PATH, dir_, options); }
  void ExpectBarAndSprite(const RgbImage& pic) {
    for (int y = 0; y < kBar; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inText = x >= 4 && x < 4 + 40 && y >= 1 && y < 9;
        const uint32_t want = inText && kHello[y - 1][x - 4] == 'X' ? kWhite : kRed;
        ASSERT_EQ(pic.At(x, y), want) << "text bar pixel " << x << "," << y;
      }
    for (int y = kSpriteY - 12; y <= kSpriteY + 12; ++y)
      for (int x = kSpriteX - 12; x <= kSpriteX + 12; ++x)
        if (Distance2(x, y) <= 12 * 12) {
          ASSERT_EQ(pic.At(x, y), kYellow) << "sprite pixel " << x << "," << y;
        }
  }
  std::string dir_;
};

// The last frame shown is number N - 1 when --frames N ends the run (FrameDone's Nth call), so
// the plane stands at scroll position N - 1: whole cells, between cells, and past the map's end.
TEST_F(BeforeGameLayer, ScreenshotShowsBarPlaneAndSpriteAtTheScrollPosition) {
  for (int frames : {1, 17, 24, 330}) {
    SCOPED_TRACE("frames " + std::to_string(frames));
    const RgbImage pic = Run("--frames " + std::to_string(frames));
    ASSERT_EQ(pic.width, 320);
    ASSERT_EQ(pic.height, 200);
    ExpectBarAndSprite(pic);
    EXPECT_EQ(LevelMismatches(pic, frames - 1), 0);
  }
}

// Escape is a tap: pressed and released between two frames, it reaches the program only through
// ReadInput, which ends the loop at once; without it the run would go on to its 30th frame
// (scroll 29; the picture repeats every 32 pixels of scroll, so that is told apart).
TEST_F(BeforeGameLayer, EscapeEndsTheProgramThroughReadInput) {
  std::ofstream(dir_ + "escape.txt") << "100 key Escape\n";
  const RgbImage pic = Run("--frames 30 --script " + ShellQuote(dir_ + "escape.txt"));
  ASSERT_EQ(pic.width, 320);
  ExpectBarAndSprite(pic);
  // 100 ms is frame 7 at 70 Hz; the frame that reads the key is among the next few.
  int scroll = -1;
  for (int s = 0; s < kLevelWidth && scroll < 0; ++s)
    if (LevelMismatches(pic, s) == 0) scroll = s;
  EXPECT_GE(scroll, 6);
  EXPECT_LE(scroll, 10);
}

}  // namespace
