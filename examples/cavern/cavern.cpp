// cavern: the kit's example game. Steer the spinning probe through a cave with the cursor keys
// and collect the gems; each one scores 100 and beeps. Escape quits.
//
// It shows the kit's parts working together: a Mode X screen mode and page flipping (ZFMX2),
// a level of two tile planes with parallax and a rotating, zooming sprite (TORVEL09), the
// keyboard and the speaker (ZFBIOS and the PC's ports), memory blocks for the engine's data
// (ZFMEM1), and modexkit::Run for the window or a headless run.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "font.h"
#include "modexkit/pc/interrupts.h"
#include "modexkit/pc/ports.h"
#include "modexkit/program.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"

namespace {

using platform::FarPtr;
using zfmx2::VideoState;

// The rules of the game; the test's checker derives its expected beep time from the same rules.
constexpr int kStartX = 40, kStartY = 104;  // the probe's centre in level pixels
constexpr int kSpeed = 2;                   // pixels a frame while a cursor key is held
constexpr int kTouch = 12;                  // probe and gem touch when both centre distances are below this
constexpr int kGemPoints = 100;
constexpr uint16_t kBeepCount = 1356;  // timer 2 divisor: 1193182 / 1356 = 880 Hz
constexpr int kBeepFrames = 6;         // about 86 ms at 70 frames a second

// Level: 16x16 blocks; plane 0 (front, factor 1) is the cave rock with the gems, plane 1
// (back, factor 1/2) the far wall. Planes 2 and 3 are one transparent block each.
constexpr int kColumns = 40, kRows = 12;
constexpr int kBackColumns = 20;
constexpr uint8_t kEmpty = 255, kRock = 1, kGem = 2, kWall = 3, kWallDark = 4;
constexpr int kGems[][2] = {{8, 6}, {17, 4}, {25, 8}, {33, 5}};  // column, row; the first is the test's

// Screen: a score bar on top, the level below it.
constexpr int kBarHeight = 10;
constexpr uint8_t kBarColour = 1, kTextColour = 14;

// Scan codes of the keys the game holds (cursor keys come after the E0h prefix: +128).
constexpr uint8_t kKeyUp = 0x48 + 128, kKeyDown = 0x50 + 128, kKeyLeft = 0x4B + 128, kKeyRight = 0x4D + 128;

int playerX, playerY, score, beepLeft;
uint8_t spin;
uint32_t frame;

uint8_t* At(uint16_t segment) { return platform::MemAt(FarPtr(segment, 0)); }

// Every block image and map lives in memory blocks that the engine's owner variables point at.
void AllocateLevel() {
  zfmem1::InitArena(0);
  zfmem1::AllocBlock(torvel09::MapMemory.Addr(), 65536, zfmem1::kOwnerSeg, false);
  zfmem1::AllocBlock(torvel09::BlockMemory.Addr(), 65536, zfmem1::kOwnerSeg, false);
  zfmem1::AllocBlock(torvel09::ShapeTable.Addr(), torvel09::kShapeRecordBytes, zfmem1::kOwnerFarPtr, false);
  zfmem1::AllocBlock(torvel09::ImageBanks[0].Addr(), 16 * 256, zfmem1::kOwnerSeg, false);
}

// Block images, 16 rows of 16 colours of the BIOS's default palette; 255 lets the plane behind show.
void MakeBlocks() {
  uint8_t* blocks = At(torvel09::BlockMemory);
  std::memset(blocks, kEmpty, 65536);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int i = y * 16 + x;
      blocks[kRock * 256 + i] = (x * 7 + y * 13) % 5 == 0 ? 8 : (y == 0 ? 42 : 6);
      const int d = (x > 7 ? x - 8 : 7 - x) + (y > 7 ? y - 8 : 7 - y);  // diamond: distance from the middle
      blocks[kGem * 256 + i] = d > 7 ? kEmpty : d > 5 ? 3 : (x < 6 && y < 6) ? 15 : 11;
      blocks[kWall * 256 + i] = (y % 8 == 0 || (x + (y / 8) * 8) % 16 == 0) ? 16 : 19;
      blocks[kWallDark * 256 + i] = (x == 4 && y == 11) ? 24 : 17;
    }
  }
}

// Maps are stored column by column: cell (c, r) of plane k at MapOffset[k] + c * MapHeight[k] + r.
void MakePlanes() {
  uint8_t* maps = At(torvel09::MapMemory);
  const uint16_t offsets[4] = {0, 8192, 16384, 16400};
  for (int c = 0; c < kColumns; ++c) {
    for (int r = 0; r < kRows; ++r) {
      const bool bump = (c % 7 == 3 && r == 2) || (c % 5 == 1 && r == 9);
      maps[offsets[0] + c * kRows + r] = (r < 2 || r > 9 || bump) ? kRock : kEmpty;
    }
  }
  for (const auto& g : kGems) maps[offsets[0] + g[0] * kRows + g[1]] = kGem;
  for (int c = 0; c < kBackColumns; ++c)
    for (int r = 0; r < kRows; ++r) maps[offsets[1] + c * kRows + r] = (c + r) % 3 == 0 ? kWallDark : kWall;
  maps[offsets[2]] = maps[offsets[3]] = kEmpty;

  const uint16_t widths[4] = {kColumns, kBackColumns, 1, 1}, heights[4] = {kRows, kRows, 1, 1};
  for (int k = 0; k < 4; ++k) {
    torvel09::MapOffset[k] = offsets[k];
    torvel09::MapWidth[k] = widths[k];
    torvel09::MapHeight[k] = heights[k];
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, k + 1);
  }
}

// The probe: a four-pointed star in a 16x16 image of the sheet's 256-byte rows, hot spot in the middle.
void MakeSprite() {
  torvel09::WriteShape(torvel09::ShapeTable.Get(), 0, {0, 16, 16, 8, 8, 0});
  uint8_t* sheet = At(torvel09::ImageBanks[0]);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int dx = x > 7 ? x - 8 : 7 - x, dy = y > 7 ? y - 8 : 7 - y;
      uint8_t c = torvel09::kTransparent;
      if (dx * dy < 3) c = 12;  // the four points
      if (dx + dy < 5) c = 14;  // the core
      if (dx + dy < 2) c = 15;
      sheet[y * 256 + x] = c;
    }
  }
}

void SpeakerTone(bool on) {
  if (on) {
    platform::OutB(0x43, 0xB6);  // channel 2, low then high byte, square wave
    platform::OutB(0x42, kBeepCount & 0xFF);
    platform::OutB(0x42, kBeepCount >> 8);
    platform::OutB(0x61, platform::InB(0x61) | 0x03);  // gate and speaker data on
  } else {
    platform::OutB(0x61, platform::InB(0x61) & ~0x03);
  }
}

// Moves the probe by the held cursor keys and collects the gem it touches.
void Update() {
  if (beepLeft > 0 && --beepLeft == 0) SpeakerTone(false);  // a beep lasts kBeepFrames frames

  const uint8_t* down = zfbios::KeyboardState.KeyDown;
  playerX += kSpeed * (down[kKeyRight] - down[kKeyLeft]);
  playerY += kSpeed * (down[kKeyDown] - down[kKeyUp]);
  if (playerX < 8) playerX = 8;
  if (playerX > kColumns * 16 - 8) playerX = kColumns * 16 - 8;
  if (playerY < 48) playerY = 48;
  if (playerY > 144) playerY = 144;

  uint8_t* front = At(torvel09::MapMemory);
  for (const auto& g : kGems) {
    uint8_t& cell = front[torvel09::MapOffset[0] + g[0] * kRows + g[1]];
    const int dx = playerX - (g[0] * 16 + 8), dy = playerY - (g[1] * 16 + 8);
    if (cell != kGem || dx <= -kTouch || dx >= kTouch || dy <= -kTouch || dy >= kTouch) continue;
    cell = kEmpty;  // the renderer shows the change from the next frame on
    score += kGemPoints;
    SpeakerTone(true);
    beepLeft = kBeepFrames;
  }
}

// One frame on the page after the visible one: level, probe, score bar; then flip at the retrace.
void DrawFrame() {
  uint16_t page = uint16_t(VideoState.VisiblePage + 1);
  if (page >= VideoState.PageCount) page = 0;
  zfmx2::SetActivePage(page);

  const int w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
  int scrollX = playerX - w / 2;  // the camera follows the probe inside the level
  if (scrollX < 0) scrollX = 0;
  if (scrollX > kColumns * 16 - w) scrollX = kColumns * 16 - w;
  torvel09::DrawLevelOld(0, kBarHeight, uint16_t(w - 1), uint16_t(h - 1), uint16_t(scrollX), 0, 1, 1);

  // Spinning a full turn every 128 frames, breathing between 1.1 and 1.6 times its size.
  torvel09::SpriteClip = {0, kBarHeight, uint16_t(w - 1), uint16_t(h - 1)};
  const int pulse = int(frame % 64) < 32 ? int(frame % 64) : 63 - int(frame % 64);
  torvel09::DrawSpriteNew(int16_t(playerX - scrollX), int16_t(playerY + kBarHeight), 0,
                          uint16_t(288 + 4 * pulse), spin, 0, 0);
  // The renderer and the sprite routine program the plane registers behind the driver's back.
  VideoState.WritePlane = VideoState.ReadPlane = zfmx2::kNoPlane;

  char text[32];
  std::snprintf(text, sizeof text, "SCORE %04d", score);
  zfmx2::FillRect(0, 0, int16_t(w - 1), kBarHeight - 1, kBarColour);
  zfmx2::DrawText(4, 1, uint16_t(8 * std::strlen(text)), 8, zfmx2::kTextGlyph, cavern::Font(), kTextColour,
                  kBarColour, text);
  zfmx2::DrawText(int16_t(w - 4 - 48), 1, 48, 8, zfmx2::kTextGlyph, cavern::Font(), 7, kBarColour, "CAVERN");

  zfmx2::ShowPage(page);
  zfmx2::WaitRetrace();
}

void Game() {
  zfmem1::MemInit();
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();

  AllocateLevel();
  MakeBlocks();
  MakePlanes();
  MakeSprite();
  zfmx2::SetModeBySize(320, 200, 1);
  // Sprites keep their proportions on a 4:3 monitor, where a pixel of 320x200 is 1.2 times taller than wide.
  torvel09::VerticalScale = uint16_t(256 * 200 * 4 / (320 * 3));
  // The unit's own keyboard handler keeps which keys are held; the BIOS still gets every key.
  zfbios::SetKeyboardHandler(nullptr, 2);

  playerX = kStartX;
  playerY = kStartY;
  score = beepLeft = 0;
  spin = 0;
  for (frame = 0;; ++frame) {
    DrawFrame();
    if (modexkit::FrameDone()) break;
    zfbios::ReadInput();  // one keystroke a frame from the BIOS buffer: only Escape matters
    if (zfbios::InputState.KeyCode == 27) break;
    Update();
    spin = uint8_t(spin + 2);
  }

  if (beepLeft > 0) SpeakerTone(false);
  modexkit::EndOfRun();  // the last frame is the run's final screenshot
  platform::Regs r;
  r.ax = 0x0003;  // back to the text mode
  platform::Intr(0x10, r);
  zfmem1::ReleaseArena();
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Game, "cavern"); }
