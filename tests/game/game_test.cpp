// The layer for games on a powered-on PC: its cells and boxes checked against the pictures the
// engine draws, its clicks against the mouse driver's events, its beep against emulated time.
#include "modexkit/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "host/core/key_input.h"
#include "host/core/script.h"
#include "host/core/script_input.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/real6.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/pc/mouse.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/vga.h"
#include "zfbios_internal.h"

namespace game = modexkit::game;

namespace {

constexpr uint16_t kColumns = 7, kRows = 5;  // 7 does not divide 4096: the 16-bit wrap shows

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHostLink(&clock);
    platform::ResetRuntime();
    platform::PowerOn();
    zfbios::ResetInputUnit();
    modexkit::host::ResetHostInput();
    ASSERT_TRUE(game::Start());
  }
  void TearDown() override {
    game::Leave();
    platform::SetHostLink(nullptr);
  }

  // Plane 0's map: cell (c, r) holds block 1 + c * kRows + r, and block b is all colour b, so a
  // pixel's colour names the cell drawn there.
  static void NumberedMap() {
    uint8_t cells[kRows][kColumns];
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) cells[r][c] = uint8_t(1 + c * kRows + r);
    ASSERT_TRUE(game::LoadMap(0, cells));
    for (int b = 1; b <= kColumns * kRows; ++b) std::fill_n(game::Block(uint8_t(b)), 256, uint8_t(b));
  }

  // Pixel (x, y) of the active page, as the VGA's planes hold it.
  static uint8_t ScreenPixel(int x, int y) {
    const auto& vs = zfmx2::VideoState;
    return platform::vga::State().planes[x & 3][uint16_t(vs.ActivePageOffset + vs.LineOffsets[y] + x / 4)];
  }

  platform::VirtualClock clock;
};

TEST_F(GameTest, LoadMapTakesRowsOfCellsAndPlacesPlanesApart) {
  const uint8_t cells[2][3] = {{1, 2, 3}, {4, 5, 6}};
  ASSERT_TRUE(game::LoadMap(1, cells));
  EXPECT_EQ(torvel09::MapWidth[1], 3);
  EXPECT_EQ(torvel09::MapHeight[1], 2);
  for (uint16_t r = 0; r < 2; ++r)
    for (uint16_t c = 0; c < 3; ++c) EXPECT_EQ(game::GetCell(1, {c, r}), cells[r][c]) << c << "," << r;
  // Stored column by column, as the engine reads it.
  const uint8_t* map = platform::MemAt(platform::FarPtr(torvel09::MapMemory, torvel09::MapOffset[1]));
  EXPECT_EQ(map[1], 4);
  EXPECT_EQ(map[2], 2);

  const uint8_t other[1][4] = {{9, 9, 9, 9}};
  ASSERT_TRUE(game::LoadMap(0, other));
  EXPECT_GE(torvel09::MapOffset[0], torvel09::MapOffset[1] + 6);  // behind plane 1's map
  EXPECT_EQ(game::GetCell(1, {2, 1}), 6);                         // plane 1 untouched

  game::SetCell(1, {3 + 1, 2 + 1}, 42);  // wraps round to (1, 1)
  EXPECT_EQ(game::GetCell(1, {1, 1}), 42);

  EXPECT_FALSE(game::LoadMap(4, cells));
  std::vector<uint8_t> huge(300 * 250, 1);
  EXPECT_FALSE(game::LoadMap(2, huge.data(), 300, 250));  // 75000 cells: more than MapMemory
}

// The cell under a pixel against the picture the renderer draws, at random scrolls, factors and
// origins, many of them across the 16-bit wrap of the plane's position, both cell sizes.
TEST_F(GameTest, CellUnderAPixelIsTheCellTheRendererDraws) {
  NumberedMap();
  std::mt19937 rng(7);
  const platform::Real6 factors[] = {platform::Real6FromRatio(1, 1), platform::Real6FromRatio(1, 2),
                                     platform::Real6FromRatio(3, 2), platform::Real6FromRatio(2, 3)};
  for (int round = 0; round < 60; ++round) {
    game::View view;
    view.Wide = round % 2 == 1;
    view.X1 = uint16_t(rng() % 40);
    view.Y1 = uint16_t(rng() % 30);
    view.X2 = uint16_t(view.X1 + 100 + rng() % 150);
    view.Y2 = uint16_t(view.Y1 + 80 + rng() % 80);
    const bool nearWrap = round % 3 != 0;
    view.ScrollX = uint16_t(nearWrap ? 65535 - rng() % 400 : rng());
    view.ScrollY = uint16_t(nearWrap ? 65535 - rng() % 300 : rng());
    torvel09::ScrollFactor[0] = factors[round % 4];
    torvel09::LevelOriginX = uint16_t(round % 4 == 3 ? rng() : 0);
    torvel09::LevelOriginY = uint16_t(round % 4 == 3 ? rng() : 0);
    game::BeginFrame();
    game::DrawLevel(view);
    SCOPED_TRACE("round " + std::to_string(round));
    for (int y = view.Y1; y <= view.Y2; ++y)
      for (int x = view.X1; x <= view.X2; ++x) {
        const game::Cell cell = game::CellUnder(view, 0, uint16_t(x), uint16_t(y));
        ASSERT_EQ(ScreenPixel(x, y), game::GetCell(0, cell)) << "pixel " << x << "," << y;
      }
  }
}

// A box against solid cells, against the picture: a hit exactly when a pixel of the box (inside
// the window) shows a solid block's colour.
TEST_F(GameTest, HitsSolidWhenTheBoxCoversASolidCellOnScreen) {
  NumberedMap();
  for (int b = 1; b <= kColumns * kRows; b += 4) game::SetSolid(uint8_t(b), true);
  EXPECT_TRUE(game::IsSolid(5));
  EXPECT_FALSE(game::IsSolid(6));
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    game::View view{10, 20, 300, 190, uint16_t(rng()), uint16_t(65535 - rng() % 200), round % 2 == 1};
    torvel09::ScrollFactor[0] = platform::Real6FromRatio(1, 1);
    game::BeginFrame();
    game::DrawLevel(view);
    const int x = int(rng() % 330) - 5, y = int(rng() % 210) - 5;
    const game::Rect box{int16_t(x), int16_t(y), int16_t(x + rng() % 20), int16_t(y + rng() % 20)};
    bool onScreen = false;
    for (int py = std::max<int>(box.Y1, view.Y1); py <= std::min<int>(box.Y2, view.Y2); ++py)
      for (int px = std::max<int>(box.X1, view.X1); px <= std::min<int>(box.X2, view.X2); ++px)
        onScreen = onScreen || game::IsSolid(ScreenPixel(px, py));
    ASSERT_EQ(game::HitsSolid(view, 0, box), onScreen) << "round " << round << " box " << x << "," << y;
  }
}

TEST_F(GameTest, RectanglesOverlapWhenTheyShareAPixel) {
  struct Case {
    game::Rect a, b;
    bool overlap;
  };
  const Case cases[] = {
      {{0, 0, 9, 9}, {9, 9, 20, 20}, true},   // one corner pixel
      {{0, 0, 9, 9}, {10, 0, 20, 9}, false},  // side by side
      {{0, 0, 9, 9}, {0, 10, 9, 20}, false},  // one above the other
      {{0, 0, 30, 30}, {5, 5, 6, 6}, true},   // inside
      {{-5, -5, 0, 0}, {0, 0, 0, 0}, true},   // negative corners
      {{0, 0, -1, 9}, {0, 0, 9, 9}, false},   // empty
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::Overlap(c.a, c.b), c.overlap)
        << c.a.X1 << "," << c.a.Y1 << " " << c.b.X1 << "," << c.b.Y1;
    EXPECT_EQ(game::Overlap(c.b, c.a), c.overlap);
  }
}

// A sprite's box holds every pixel the engine draws and is at most two pixels larger each side.
TEST_F(GameTest, SpriteBoxHoldsTheDrawnPixels) {
  std::mt19937 rng(3);
  int checked = 0;
  for (int round = 0; round < 200; ++round) {
    // At least 4 texels each way: a thinner image covers too few pixel centres to fill its box.
    const uint8_t w = uint8_t(4 + rng() % 37), h = uint8_t(4 + rng() % 37);
    const uint8_t hx = uint8_t(rng() % (w + 1)), hy = uint8_t(rng() % (h + 1));
    const uint8_t flags = uint8_t(round % 5 == 0   ? torvel09::kShapeMirrorX
                                  : round % 7 == 0 ? torvel09::kQuarterTurn
                                                   : 0);
    for (int v = 0; v < h; ++v) std::fill_n(game::SheetRow(uint16_t(v)), w, uint8_t(7));
    torvel09::WriteShape(torvel09::ShapeTable, 1, {0, w, h, hx, hy, flags});
    const uint16_t size = uint16_t(64 + rng() % 700);
    const uint8_t angle = uint8_t(rng());
    const int16_t x = int16_t(100 + rng() % 120), y = int16_t(60 + rng() % 80);
    game::BeginFrame();
    zfmx2::ClearPage(uint8_t(zfmx2::VideoState.ActivePage), 0);
    game::DrawSprite(game::View{}, x, y, 1, size, angle);
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    for (int py = 0; py < 200; ++py)
      for (int px = 0; px < 320; ++px)
        if (ScreenPixel(px, py) == 7) {
          x1 = std::min(x1, px), x2 = std::max(x2, px), y1 = std::min(y1, py), y2 = std::max(y2, py);
        }
    const game::Rect box = game::SpriteBox(x, y, 1, size, angle);
    if (box.X1 < 0 || box.Y1 < 0 || box.X2 > 319 || box.Y2 > 199) continue;  // clipped by the screen
    ++checked;
    SCOPED_TRACE("round " + std::to_string(round) + " size " + std::to_string(size) + " angle " +
                 std::to_string(angle) + " shape " + std::to_string(w) + "x" + std::to_string(h) + " hot " +
                 std::to_string(hx) + "," + std::to_string(hy) + " flags " + std::to_string(flags) + " at " +
                 std::to_string(x) + "," + std::to_string(y) + " drawn " + std::to_string(x1) + "," +
                 std::to_string(y1) + "-" + std::to_string(x2) + "," + std::to_string(y2) + " box " +
                 std::to_string(box.X1) + "," + std::to_string(box.Y1) + "-" + std::to_string(box.X2) + "," +
                 std::to_string(box.Y2));
    EXPECT_LE(box.X1, x1);
    EXPECT_LE(box.Y1, y1);
    EXPECT_GE(box.X2, x2);
    EXPECT_GE(box.Y2, y2);
    if (size < 256) continue;  // shrunk below its texels: few pixel centres, only the hold counts
    EXPECT_GE(box.X1, x1 - 2);
    EXPECT_GE(box.Y1, y1 - 2);
    EXPECT_LE(box.X2, x2 + 2);
    EXPECT_LE(box.Y2, y2 + 2);
  }
  EXPECT_GT(checked, 100);
  EXPECT_LT(game::SpriteBox(0, 0, 2).X2, game::SpriteBox(0, 0, 2).X1);  // an empty record
}

// A press and release between two looks reach the game once; a held button counts once.
TEST_F(GameTest, AClickInsideOneFrameIsNotLost) {
  namespace mouse = platform::mouse;
  mouse::HostButtons(1);
  mouse::HostButtons(0);
  clock.Advance(1000);
  platform::SafePoint();
  EXPECT_EQ(zfbios::MouseLeft, 0);  // the held state has forgotten it
  EXPECT_TRUE(game::MouseClicked(0));
  EXPECT_FALSE(game::MouseClicked(0));
  EXPECT_FALSE(game::MouseClicked(1));
  mouse::HostButtons(2);
  mouse::HostButtons(0);
  mouse::HostButtons(2);
  clock.Advance(1000);
  platform::SafePoint();
  EXPECT_EQ(modexkit::MousePresses(1), 2);
  EXPECT_EQ(modexkit::MousePresses(1), 0);  // still held: no new press
  EXPECT_EQ(modexkit::MousePresses(3), 0);
}

// A click that a recording holds inside one frame, handed to the devices as a replay hands
// them, is still there for the program after the frame.
TEST_F(GameTest, AClickReplayedFromARecordingIsNotLost) {
  const modexkit::host::ScriptParse replay =
      modexkit::host::ParseScript("2 mouse 40 30 left\n2.5 mouse 40 30 none\n");
  ASSERT_EQ(replay.error, "");
  ASSERT_EQ(replay.events.size(), 2u);
  game::BeginFrame();
  for (const modexkit::host::ScriptEvent& e : replay.events) {
    if (e.micros > clock.NowMicros()) clock.Advance(e.micros - clock.NowMicros());
    modexkit::host::DeliverEvent(e);
  }
  clock.Advance(5000);
  platform::SafePoint();
  game::EndFrame();
  EXPECT_EQ(zfbios::MouseLeft, 0);
  EXPECT_TRUE(game::MouseClicked(0));
  EXPECT_FALSE(game::MouseClicked(0));
  EXPECT_FALSE(game::MouseClicked(1));
}

TEST_F(GameTest, KeysWorkWithoutASetUpStep) {
  ASSERT_TRUE(modexkit::host::SendScriptKey("a", modexkit::host::KeyAction::Tap));
  clock.Advance(1000);
  platform::SafePoint();
  EXPECT_TRUE(game::KeyPressed(game::KeyCode::kKeyA));
  EXPECT_FALSE(game::KeyPressed(game::KeyCode::kKeyA));
  EXPECT_FALSE(game::KeyDown(game::KeyCode::kKeyA));
}

// The beep sounds from the call and stops at the first frame after its length of emulated time.
TEST_F(GameTest, BeepEndsByItselfAfterItsLength) {
  ASSERT_TRUE(game::Beep(880, 200));
  EXPECT_TRUE(zfbios::SpeakerOn);
  const uint64_t start = clock.NowMicros();
  uint64_t ended = 0;
  for (int frame = 0; frame < 100 && !ended; ++frame) {
    game::BeginFrame();
    clock.Advance(5000);  // the frame's drawing; the retrace is waited for on emulated time
    platform::SafePoint();
    game::EndFrame();
    if (!game::Beeping()) ended = clock.NowMicros() - start;
  }
  EXPECT_FALSE(zfbios::SpeakerOn);
  EXPECT_GE(ended, 200000u);
  EXPECT_LE(ended, 200000u + 55000u + 15000u);  // a BIOS tick and a frame late at most
  EXPECT_FALSE(game::Beep(5, 100));             // below the timer's lowest tone
}

}  // namespace
