// The documentation's getting-started program, built from examples/getting-started, run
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
#include "modexkit/zfmx2/font.h"
#include "scratch_dir.h"

namespace {

// Colours of the video BIOS's default palette as the screenshot shows them: 6-bit components
// v widened to (v * 4) | (v / 16), so 2Ah is AAh, 15h is 55h and 3Fh is FFh.
constexpr uint32_t kBlue = 0x0000AA, kGreen = 0x00AA00, kRed = 0xAA0000;          // colours 1, 2, 4
constexpr uint32_t kLightBlue = 0x5555FF, kYellow = 0xFFFF55, kWhite = 0xFFFFFF;  // 9, 14, 15

constexpr int kBar = 10;         // red bar rows 0..9, level below
constexpr int kSpriteY = 105;    // the ball's row; it starts at column 160
constexpr int kLevelWidth = 32;  // the 2x2 map repeats every 2 blocks

// The plane at scroll position s: a checkerboard of 16x16 blocks, block 1 (blue, its top row
// light blue) where column + row is even, else block 2 (green).
uint32_t LevelColour(int s, int x, int y) {
  const int lx = (s + x) % kLevelWidth, ly = y - kBar;
  const bool block1 = (lx / 16 + ly / 16) % 2 == 0;
  return block1 ? (ly % 16 == 0 ? kLightBlue : kBlue) : kGreen;
}

int Distance2(int x, int y, int cx) { return (x - cx) * (x - cx) + (y - kSpriteY) * (y - kSpriteY); }

class GettingStarted : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ScratchDir("q7_getting_started"); }
  RgbImage Run(const std::string& options) { return HeadlessShot(GETTING_STARTED_PATH, dir_, options); }
  // The bar: "SCORE n" at (4, 1) in the kit's 8x8 font, white on red, the rest red.
  static void ExpectBar(const RgbImage& pic, const std::string& text) {
    const uint8_t* font = zfmx2::Font8x8();
    for (int y = 0; y < kBar; ++y)
      for (int x = 0; x < 320; ++x) {
        const int i = (x - 4) / 8;
        bool glyph = false;
        if (x >= 4 && y >= 1 && y < 9 && i < int(text.size()))
          glyph = (font[uint8_t(text[size_t(i)]) * 8 + (y - 1)] >> (7 - (x - 4) % 8)) & 1;
        ASSERT_EQ(pic.At(x, y), glyph ? kWhite : kRed) << "bar pixel " << x << "," << y;
      }
  }
  // The ball, twice its 16 pixels, around (cx, 105); the level at scroll s clear of it.
  static void ExpectBallAndLevel(const RgbImage& pic, int cx, int s) {
    for (int y = kBar; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        if (Distance2(x, y, cx) <= 12 * 12) {
          ASSERT_EQ(pic.At(x, y), kYellow) << "ball pixel " << x << "," << y;
        } else if (Distance2(x, y, cx) > 24 * 24) {
          ASSERT_EQ(pic.At(x, y), LevelColour(s, x, y)) << "level pixel " << x << "," << y;
        }
      }
  }
  std::string dir_;
};

// The last frame shown is number N - 1 when --frames N ends the run, so the level stands at
// scroll N - 1: whole cells, between cells, and many times round the map.
TEST_F(GettingStarted, ScreenshotShowsBarBallAndLevelAtTheScrollPosition) {
  for (int frames : {1, 17, 24, 330}) {
    SCOPED_TRACE("frames " + std::to_string(frames));
    const RgbImage pic = Run("--frames " + std::to_string(frames));
    ASSERT_EQ(pic.width, 320);
    ASSERT_EQ(pic.height, 200);
    ExpectBar(pic, "SCORE 0");
    ExpectBallAndLevel(pic, 160, frames - 1);
  }
}

// Space taps score one each, however short; Right held moves the ball 2 pixels a frame;
// Escape, a tap, ends the run before its 60th frame.
TEST_F(GettingStarted, SpaceScoresRightSteersAndEscapeEnds) {
  std::ofstream(dir_ + "keys.txt") << "100 key Space\n200 key Space\n300 down Right\n400 up Right\n"
                                      "500 key Escape\n";
  const RgbImage pic = Run("--frames 60 --script " + ShellQuote(dir_ + "keys.txt"));
  ASSERT_EQ(pic.width, 320);
  ExpectBar(pic, "SCORE 2");
  // 100 ms of Right at 70 frames a second: 7 frames or so, 14 pixels.
  int found = -1;
  for (int cx = 160; cx <= 300 && found < 0; cx += 2)
    if (pic.At(cx + 11, kSpriteY) == kYellow && pic.At(cx - 11, kSpriteY) == kYellow &&
        pic.At(cx - 18, kSpriteY) != kYellow && pic.At(cx + 18, kSpriteY) != kYellow)
      found = cx;
  ASSERT_GE(found, 162) << "ball at " << found;
  EXPECT_LE(found, 190) << "ball at " << found;
  int scroll = -1;
  for (int s = 0; s < kLevelWidth && scroll < 0; ++s) {
    bool ok = true;
    for (int x = 0; x < 320 && ok; ++x) ok = pic.At(x, 190) == LevelColour(s, x, 190);
    if (ok) scroll = s;
  }
  // Escape at 500 ms is frame 35 or so: the run ends well before frame 59 (scroll 59 % 32 = 27).
  EXPECT_GE(scroll, 0);
  EXPECT_NE(scroll, 27);
}

}  // namespace
