// Key commands, mouse editing and the frame's own arithmetic, run in-process on the emulated
// machine after the program's real start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/content.h"
#include "app/q7.h"
#include "block_designs.h"
#include "demo_start.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/vga.h"

namespace {

using zfmx2::VideoState;

struct Mods {
  bool shift = false, anyShift = false, ctrl = false, alt = false;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override { StartDemo(); }
  void TearDown() override { StopDemo(); }
  static void Key(uint8_t code, Mods m = {}) {
    zfbios::InputStateRec& in = zfbios::InputState;
    in.KeyCode = code;
    in.Shift = m.shift || m.anyShift;
    in.AnyShift = m.anyShift;
    in.Ctrl = m.ctrl;
    in.Alt = m.alt;
    q7::RunCommand();
  }
  static uint8_t ShapeFlags(int n) { return platform::Peek8(torvel09::ShapeTable.Get() + n * 7 + 6); }
  static uint8_t* Maps() { return platform::MemAt(platform::FarPtr(torvel09::MapMemory, 0)); }
  static uint8_t* Blocks() { return platform::MemAt(platform::FarPtr(torvel09::BlockMemory, 0)); }
  static void Mouse(int x, int y, bool left, bool right) {
    zfbios::MouseX = uint16_t(x);
    zfbios::MouseY = uint16_t(y);
    zfbios::MouseLeft = left;
    zfbios::MouseRight = right;
    q7::MouseEdit();
  }
};

TEST_F(Program, CursorKeysChangeTheSpeedWithinLimitsAndReverse) {
  Key(1);
  EXPECT_EQ(q7::StepY, 0);
  for (int i = 0; i < 40; ++i) Key(3);
  EXPECT_EQ(q7::StepX, -32);
  q7::ReverseCursor = true;
  Key(1);  // Up acts as Down
  EXPECT_EQ(q7::StepY, 1);
  Key(4);  // Right acts as Left: already at the limit
  EXPECT_EQ(q7::StepX, -32);
  q7::ScrollX = 77;
  Key(8);  // End is not reversed: stop here
  EXPECT_EQ(q7::StepX, 0);
  EXPECT_EQ(q7::StepY, 0);
  EXPECT_EQ(q7::ScrollX, 77);
  Key(7);  // Home
  EXPECT_EQ(q7::ScrollX, 0);
}

TEST_F(Program, FunctionKeysWithModifiersToggleShapeFlagsInsteadOfTheMode) {
  const uint16_t mode = VideoState.CurrentMode;
  struct Case {
    uint8_t key;
    Mods mods;
    int shape;
    uint8_t mask;
  } cases[] = {
      {16, {.anyShift = true}, 2, 0x08},  // F3 + Shift: NoShade on shape 2
      {14, {.ctrl = true}, 0, 0x80},      // F1 + Ctrl: OwnPalette
      {19, {.alt = true}, 5, 0x01},       // F6 + Alt: NibblePixels on the pointer
      {21, {.ctrl = true}, -1, 0},        // F8 + Ctrl: nothing at all
  };
  for (const Case& c : cases) {
    uint8_t before[6];
    for (int n = 0; n < 6; ++n) before[n] = ShapeFlags(n);
    Key(c.key, c.mods);
    for (int n = 0; n < 6; ++n)
      EXPECT_EQ(ShapeFlags(n), before[n] ^ (n == c.shape ? c.mask : 0)) << int(c.key);
    EXPECT_EQ(zfbios::InputState.KeyCode, 0);
    EXPECT_EQ(VideoState.CurrentMode, mode);
  }
}

TEST_F(Program, ModeKeysChangeTheModeAndNameIt) {
  struct Case {
    uint8_t key;
    uint16_t w, h;
  } cases[] = {{23, 400, 300}, {15, 320, 240}, {20, 256, 200},
               {48, 128, 150}, {57, 256, 512}, {14, 320, 200}};
  for (const Case& c : cases) {
    Key(c.key);
    EXPECT_EQ(VideoState.ScreenWidth, c.w) << int(c.key);
    EXPECT_EQ(VideoState.ScreenHeight, c.h) << int(c.key);
    EXPECT_EQ(q7::Banner, std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(q7::BannerTicks, 30);
    EXPECT_EQ(VideoState.PlanarLayout, 1);
  }
  for (int i = 0; i < 20; ++i) {
    Key('M');
    EXPECT_EQ(VideoState.PlanarLayout, 1);
    EXPECT_GE(VideoState.PageCount, 2);
  }
}

TEST_F(Program, InsetStopsWhereTheViewIsEmpty) {
  for (int i = 0; i < 100; ++i) Key(6);
  EXPECT_EQ(q7::Inset, 80);
  const q7::ViewRect v = q7::ViewRectangle();
  EXPECT_LT(v.y2, v.y1);
  for (int i = 0; i < 100; ++i) Key(5);
  EXPECT_EQ(q7::Inset, 0);
  // A smaller mode limits a large inset.
  for (int i = 0; i < 70; ++i) Key(6);
  Key(48);  // 128 x 150: m = (110 div 2) - 1
  EXPECT_EQ(q7::Inset, 54);
}

// In every mode of the table: Page Down stops at half the smaller of the width and the height
// above the panel (rounded down), where the view has no pixels left or, for an odd size, one
// line; a mode change keeps the inset one below that, which always leaves a view.
TEST_F(Program, InsetLimitsFollowEveryModesSize) {
  auto viewSide = [] {
    const q7::ViewRect v = q7::ViewRectangle();
    return std::min(v.x2 - v.x1 + 1, v.y2 - v.y1 + 1);
  };
  for (uint16_t mode = 1; mode <= VideoState.ModeCount; ++mode) {
    zfmx2::SetMode(mode);
    q7::ModeChanged();
    const int w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
    const int side = std::min(w, h - 40), limit = side / 2;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    q7::Inset = 0;
    for (int i = 0; i < limit - 1; ++i) Key(6);
    EXPECT_EQ(q7::Inset, limit - 1);
    EXPECT_EQ(viewSide(), side % 2 + 2);
    Key(6);
    EXPECT_EQ(q7::Inset, limit);
    EXPECT_EQ(viewSide(), side % 2);
    Key(6);
    EXPECT_EQ(q7::Inset, limit);  // no further
    Key(5);
    EXPECT_EQ(q7::Inset, limit - 1);
    q7::Inset = 300;
    q7::ModeChanged();
    EXPECT_EQ(q7::Inset, limit - 1);
    q7::Inset = int16_t(limit - 1);
    q7::ModeChanged();
    EXPECT_EQ(q7::Inset, limit - 1);  // an inset that fits stays
  }
}

// The cursor keys move the speed one step a press, to 32 either way and no further.
TEST_F(Program, CursorSpeedsStepOneAPressUpToThirtyTwoEachWay) {
  const struct {
    uint8_t key;
    int16_t* speed;
    int delta;
  } keys[] = {{1, &q7::StepY, -1}, {2, &q7::StepY, 1}, {3, &q7::StepX, -1}, {4, &q7::StepX, 1}};
  for (const auto& k : keys) {
    for (int start : {-32, -31, -1, 0, 1, 31, 32}) {
      *k.speed = int16_t(start);
      Key(k.key);
      const int want = std::clamp(start + k.delta, -32, 32);
      EXPECT_EQ(*k.speed, want) << int(k.key) << " from " << start;
    }
  }
}

TEST_F(Program, ValueCommandsStepAndWrap) {
  struct Step {
    uint8_t key;
    bool shift;
    std::function<int()> value;
    int want;
  };
  const auto size = [] { return int(q7::SpriteSize); };
  const auto plane = [] { return int(q7::PlaneSelect); };
  const auto spin = [] { return int(q7::SpinSpeed); };
  const auto shape = [] { return int(q7::CentreShape); };
  const auto block = [] { return int(q7::ActualBlock); };
  const Step steps[] = {
      {'G', false, size, 256}, {'G', false, size, 0},   {'G', false, size, 0xFF00}, {'H', false, size, 0},
      {'H', false, size, 256}, {'H', false, size, 512}, {'G', true, size, 504},     {'G', false, size, 0},
      {'H', true, size, 8},    {'H', false, size, 256}, {42, false, plane, 0},      {47, false, plane, 4},
      {47, false, plane, 3},   {42, false, plane, 4},   {44, false, spin, 1},       {44, true, spin, -7},
      {46, true, spin, 1},     {46, false, spin, 2},    {'I', false, shape, 1},     {'I', false, shape, 2},
      {43, false, block, 16},  {43, true, block, 32},   {45, true, block, 16},      {45, false, block, 15},
  };
  for (const Step& s : steps) {
    Key(s.key, {.shift = s.shift});
    EXPECT_EQ(s.value(), s.want) << char(s.key) << (s.shift ? " with Shift" : "");
  }
  for (int i = 0; i < 4; ++i) Key('I');
  EXPECT_EQ(q7::CentreShape, 0);
  q7::ActualBlock = 250;
  Key(43, {.shift = true});
  EXPECT_EQ(q7::ActualBlock, 10);
  // Without a mouse the actual block stays.
  q7::MousePresent = false;
  Key(43);
  EXPECT_EQ(q7::ActualBlock, 10);
}

TEST_F(Program, TogglesFlagsAndBanners) {
  Key('S');
  EXPECT_EQ(torvel09::SpriteOptions, 1);
  EXPECT_EQ(q7::Banner, "Engine #2");
  Key('S');
  EXPECT_EQ(torvel09::SpriteOptions, 0);
  EXPECT_EQ(q7::Banner, "Engine #1");
  Key('N');
  EXPECT_EQ(q7::SpriteRoutine, 0);
  EXPECT_EQ(q7::Banner, "old sprite routine");
  Key('N');
  EXPECT_EQ(q7::Banner, "new sprite routine");
  EXPECT_EQ(q7::BannerTicks, 30);
  Key('Q');
  EXPECT_EQ(torvel09::ShadeThreshold, 255);
  Key('Q');
  EXPECT_EQ(torvel09::ShadeThreshold, 250);
  Key('E');
  Key('X');
  Key('Y');
  Key('Z');
  EXPECT_EQ(q7::SpriteFlags, 0xF0);
  Key('X');
  EXPECT_EQ(q7::SpriteFlags, 0xD0);
  Key('W');
  EXPECT_EQ(ShapeFlags(0), 0x40);
  Key('P');
  EXPECT_EQ(torvel09::DitherByPage, 1);
  Key('F');
  Key('L');
  Key('R');
  Key('V');
  Key(26);
  EXPECT_TRUE(q7::FixSprite);
  EXPECT_EQ(q7::PlaneRenderer, 1);
  EXPECT_TRUE(q7::ReverseCursor);
  EXPECT_FALSE(q7::RetraceWait);
  EXPECT_FALSE(q7::SpritesOn);
  Key('O');
  EXPECT_FALSE(q7::StatusOn);
  Key(225);
  EXPECT_EQ(zfbios::KeyCommands.View(), "F,,HHHHHHHHHH");
  Key(27);
  EXPECT_TRUE(q7::QuitRequested);
}

TEST_F(Program, KeysOneAndTwoEditBlocksAndThePlaneTwoMap) {
  uint8_t before[65536];
  std::memcpy(before, Blocks(), sizeof before);
  uint8_t maps[16384];
  std::memcpy(maps, Maps(), sizeof maps);
  Key('1');
  for (int i = 0; i < 65536; ++i) {
    const uint8_t b = before[i];
    const uint8_t want = i >= 255 * 256 ? b : b == 254 ? 255 : b == 255 ? 254 : b;
    ASSERT_EQ(Blocks()[i], want) << i;
  }
  Key('2');
  for (int i = 0; i < 16384; ++i) ASSERT_EQ(Maps()[i], i >= 8192 ? maps[i] ^ 0x80 : maps[i]) << i;
}

TEST_F(Program, KeyOneShowsTheChangedActualBlockOnEveryPage) {
  // A block with transparent or shade-254 pixels, so that key 1 changes its image.
  int b = 0;
  while (b < 255 &&
         std::count_if(Blocks() + b * 256, Blocks() + b * 256 + 256, [](uint8_t v) { return v >= 254; }) == 0)
    ++b;
  ASSERT_LT(b, 255);
  q7::ActualBlock = uint8_t(b);
  q7::ShowActualBlock(q7::ActualBlock);
  Key('1');
  const uint16_t h = VideoState.ScreenHeight;
  int bad = 0;
  for (uint16_t page = 0; page < VideoState.PageCount; ++page)
    for (uint16_t y = 0; y < 16; ++y)
      for (uint16_t x = 0; x < 16; ++x)
        bad += VideoState.GetPixelFromPage(x, uint16_t(h - 16 + y), page) != Blocks()[b * 256 + y * 16 + x];
  EXPECT_EQ(bad, 0);
}

TEST_F(Program, BlockDesignKeysWithShiftUseTheDoubledLayout) {
  Key('D');
  EXPECT_EQ(Blocks()[77 * 256 + 5], 77);
  // Design A block 9 doubled: row r of 8 bytes is design row r div 2, its even columns. The
  // second Shift+A builds the design anew before doubling, so it gives the same image.
  for (int round = 0; round < 2; ++round) {
    Key('A', {.shift = true});
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 8; ++c)
        ASSERT_EQ(Blocks()[9 * 256 + r * 8 + c], PictureByte(kDesignA9, 2 * c, r / 2))
            << "round " << round << " row " << r << " byte " << c;
  }
}

TEST_F(Program, MouseOnThePanelMovesTheScrollPositionAndTheActualBlock) {
  const int h = VideoState.ScreenHeight;
  q7::ScrollX = 100;
  q7::ScrollY = 50;
  Mouse(3 * 8 + 2, h - 40 + 9, true, false);  // left press on the right arrow
  EXPECT_EQ(q7::ScrollX, 116);
  EXPECT_EQ(q7::StepX, 0);
  EXPECT_EQ(q7::StepY, 0);
  Mouse(3 * 8 + 2, h - 40 + 9, true, false);  // held: repeats
  EXPECT_EQ(q7::ScrollX, 132);
  Mouse(0, h - 40 + 9, false, true);  // right press on the up arrow
  EXPECT_EQ(q7::ScrollY, 0);          // 50 - 64 is raised to 0
  Mouse(8, h - 40 + 9, true, true);   // both: home
  EXPECT_EQ(q7::ScrollX, 0);
  Mouse(0, 0, false, false);

  q7::ScrollX = 40;
  for (int i = 0; i < 4; ++i) Mouse(4 * 8, h - 39, false, true);  // right held on "x:": -17 a frame
  EXPECT_EQ(q7::ScrollX, 0);
  Mouse(8 * 8 + 3, h - 39, true, false);  // the separator does nothing
  EXPECT_EQ(q7::ScrollY, 0);
  Mouse(0, 0, false, false);
  Mouse(12 * 8, h - 39, true, false);  // "y:" part
  EXPECT_EQ(q7::ScrollY, 16);
  Mouse(0, 0, false, false);

  q7::ActualBlock = 10;
  Mouse(5, h - 10, true, false);
  EXPECT_EQ(q7::ActualBlock, 11);
  Mouse(5, h - 10, true, false);  // held: no repeat
  EXPECT_EQ(q7::ActualBlock, 11);
  Mouse(5, h - 10, false, true);
  EXPECT_EQ(q7::ActualBlock, 10);
  Mouse(5, h - 10, true, true);  // both: unchanged
  EXPECT_EQ(q7::ActualBlock, 10);
}

// One press on each part of the panel, at the edges of its cells, moves the scroll position by
// one step of its own (a held button repeats it each frame): the arrows 16 with the left button
// and 64 with the right, the status line's x and y parts +16 and -17. The panel's rows are
// counted from 40 lines above the bottom, the quotient toward zero, so the 7 lines above still
// count as the status line.
TEST_F(Program, EachPanelCellMovesTheScrollPositionByItsOwnStep) {
  const int h = VideoState.ScreenHeight;
  const struct {
    int x, y;  // y from the bottom of the screen
    bool left, right;
    int dx, dy;
  } cases[] = {
      {2, 32, true, false, 0, -16},  {2, 25, false, true, 0, -64},   {8, 32, true, false, 0, 16},
      {15, 25, false, true, 0, 64},  {16, 32, true, false, -16, 0},  {23, 25, false, true, -64, 0},
      {24, 32, true, false, 16, 0},  {31, 25, false, true, 64, 0},   {32, 32, true, false, 0, 0},
      {0, 40, true, false, 16, 0},   {0, 33, false, true, -17, 0},   {63, 40, false, true, -17, 0},
      {64, 40, true, false, 0, 0},   {71, 33, false, true, 0, 0},    {72, 40, true, false, 0, 16},
      {72, 33, false, true, 0, -17}, {135, 40, false, true, 0, -17}, {136, 40, true, false, 0, 0},
      {0, 47, true, false, 16, 0},   {135, 47, false, true, 0, -17}, {0, 48, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    for (int frames = 1; frames <= 2; ++frames) {
      q7::ScrollX = q7::ScrollY = 200;
      for (int f = 0; f < frames; ++f) Mouse(c.x, h - c.y, c.left, c.right);
      EXPECT_EQ(q7::ScrollX, 200 + frames * c.dx) << c.x << ", h - " << c.y << " frames " << frames;
      EXPECT_EQ(q7::ScrollY, 200 + frames * c.dy) << c.x << ", h - " << c.y << " frames " << frames;
      Mouse(0, 0, false, false);
    }
  }
}

TEST_F(Program, MouseInTheLevelSetsClearsAndPicksCells) {
  q7::ScrollX = q7::ScrollY = 0;
  // Plane 0, cell (10, 2) at pixel (165, 37): map byte 10 * 8 + 2.
  uint8_t& cell = Maps()[10 * 8 + 2];
  cell = 0;
  q7::ActualBlock = 33;
  Mouse(165, 37, true, false);
  EXPECT_EQ(cell, 33);
  Mouse(165, 37, false, false);
  Mouse(165, 37, true, false);
  EXPECT_EQ(cell, 0);  // a second press on the actual block clears it
  Mouse(165, 37, false, false);
  Mouse(165, 37, false, true);  // a right press on 0 keeps the actual block
  EXPECT_EQ(q7::ActualBlock, 33);
  Mouse(165, 37, false, false);
  cell = 77;
  Mouse(165, 37, false, true);
  EXPECT_EQ(q7::ActualBlock, 77);
  Mouse(0, 0, false, false);
  // Both buttons held: every frame the pick and then the set run, so the cell alternates.
  for (uint8_t want : {0, 77, 0, 77}) {
    Mouse(165, 37, true, true);
    EXPECT_EQ(cell, want);
    EXPECT_EQ(q7::ActualBlock, 77);
  }
}

TEST_F(Program, StatusTextAndScrollReflection) {
  q7::ScrollX = 1234;
  q7::ScrollY = 5;
  const std::string s = q7::StatusText();
  EXPECT_EQ(s, std::string("x:  1234") + char(179) + "y:     5");
  q7::RetraceWait = false;
  EXPECT_EQ(q7::StatusText(), "x:  1234|y:     5");
  q7::ScrollX = 32765;
  q7::StepX = 4;
  q7::ScrollY = 0;
  q7::StepY = -3;
  q7::RunFrame();
  EXPECT_EQ(q7::ScrollX, 32765);
  EXPECT_EQ(q7::StepX, -4);
  EXPECT_EQ(q7::ScrollY, 0);  // -3 is negative: the step turns and the position comes back
  EXPECT_EQ(q7::StepY, 3);
  EXPECT_EQ(torvel09::VerticalScale, 213);
  EXPECT_EQ(q7::PointerScale, 256);
}

TEST_F(Program, FrameTimeMovesTheMiddleSpriteAndCountsTheBannerDown) {
  q7::RetraceWait = false;
  platform::Poke32(platform::BiosData(platform::bda::kTicks), 64);
  q7::LastTick = 64;
  q7::BannerTicks = 5;
  q7::RunFrame();
  EXPECT_EQ(q7::SpriteX, 320 / 2 + 63);
  EXPECT_EQ(q7::SpriteY, (0 + 159) / 2);
  EXPECT_EQ(q7::BannerTicks, 5);  // no tick elapsed: the banner is not shortened
  platform::Poke32(platform::BiosData(platform::bda::kTicks), 70);
  q7::RunFrame();
  EXPECT_TRUE(q7::Banner.empty());  // 5 - 6 < 0
  q7::FixSprite = true;
  q7::SpinSpeed = 20;
  q7::RunFrame();
  EXPECT_EQ(q7::SpriteX, 160);
  EXPECT_EQ(q7::SpinSpeed, 8);
}

}  // namespace

// The pointer's background: saved and restored byte for byte on the page, and the save leaves the
// latches as its last read does (plane 3's right-most column, bottom row), for rectangles at
// every column phase.
TEST_F(Program, PointerBackgroundRoundTripsAndLeavesTheLastReadInTheLatches) {
  namespace vga = platform::vga;
  const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  std::mt19937 rng(3);
  for (int x1 = 10; x1 < 14; ++x1) {
    const int y1 = 20, x2 = x1 + 13, y2 = 35;
    for (auto& plane : vga::State().planes)
      for (uint8_t& b : plane) b = uint8_t(rng());
    auto before = std::make_unique<vga::VgaState>(vga::State());
    q7::SavePointerArea(1, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
    // Plane 3's columns run from the first x = 3 (mod 4) at or after x1 rounded down to 4.
    const int columns = (x2 - ((x1 & ~3) + 3)) / 4 + 1;
    const uint16_t last =
        uint16_t(vs.PageOffsets[1] + vs.LineOffsets[y1] + x1 / 4 + columns - 1 + (y2 - y1) * vs.BytesPerLine);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(vga::State().latch[p], before->planes[p][last]) << x1 << " plane " << p;
    for (auto& plane : vga::State().planes)
      for (uint8_t& b : plane) b = uint8_t(rng());
    q7::RestorePointerArea(1);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const uint16_t at = uint16_t(vs.PageOffsets[1] + vs.LineOffsets[y] + x / 4);
        ASSERT_EQ(vga::State().planes[x & 3][at], before->planes[x & 3][at]) << x << "," << y;
      }
  }
}
