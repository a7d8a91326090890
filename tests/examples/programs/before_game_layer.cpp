// getting-started: the smallest complete program on the kit. A text bar, one level plane of
// blocks scrolling to the left, and one sprite spinning in the middle, until Escape.
// The documentation's main page walks through it step by step.
#include <cstdint>

#include "modexkit/font.h"
#include "modexkit/pc/interrupts.h"
#include "modexkit/program.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"

namespace {

constexpr uint16_t kColumns = 20, kRows = 12;  // the plane's map, in 16x16 blocks
constexpr int16_t kBarHeight = 10;             // text bar at the top, level below it

uint8_t* At(uint16_t segment) { return platform::MemAt(platform::FarPtr(segment, 0)); }

// [blocks]
// Every engine table lives in a memory block that an engine variable owns. A block that did
// not fit comes back smaller (0 without an arena), so each size is checked.
bool AllocateBlocks() {
  if (zfmem1::InitArena(0) <= 0) return false;
  return zfmem1::AllocBlock(torvel09::MapMemory.Addr(), 65536, zfmem1::kOwnerSeg, false) == 65536 &&
         zfmem1::AllocBlock(torvel09::BlockMemory.Addr(), 65536, zfmem1::kOwnerSeg, false) == 65536 &&
         zfmem1::AllocBlock(torvel09::ImageBanks[0].Addr(), 16 * 256, zfmem1::kOwnerSeg, false) == 16 * 256 &&
         zfmem1::AllocBlock(torvel09::ShapeTable.Addr(), torvel09::kShapeRecordBytes, zfmem1::kOwnerFarPtr,
                            false) == torvel09::kShapeRecordBytes;
}
// [blocks]

// [plane]
// Two blocks, 16 rows of 16 bytes stored row by row: block 1 blue with a light blue top row,
// block 2 green. Plane 0's map, stored column by column, is a checkerboard of the two.
void MakePlane() {
  uint8_t* blocks = At(torvel09::BlockMemory);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      blocks[1 * 256 + y * 16 + x] = y == 0 ? 9 : 1;
      blocks[2 * 256 + y * 16 + x] = 2;
    }
  }
  uint8_t* map = At(torvel09::MapMemory);
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r) map[c * kRows + r] = (c + r) % 2 == 0 ? 1 : 2;
  torvel09::MapOffset[0] = 0;
  torvel09::MapWidth[0] = kColumns;
  torvel09::MapHeight[0] = kRows;
  torvel09::ScrollFactor[0] = platform::Real6FromRatio(1, 1);  // planes 1..3 have no map: see-through
}
// [plane]

// [sprite]
// One 16x16 sprite image, a yellow disc, at the start of the sheet (rows of 256 bytes); its
// shape record points there (paragraph 0) and puts the hot spot in the middle.
void MakeSprite() {
  uint8_t* sheet = At(torvel09::ImageBanks[0]);
  for (int v = 0; v < 16; ++v) {
    for (int u = 0; u < 16; ++u) {
      const int dx = 2 * u - 15, dy = 2 * v - 15;  // twice the distance from the middle
      sheet[v * 256 + u] = dx * dx + dy * dy < 256 ? 14 : torvel09::kTransparent;
    }
  }
  torvel09::WriteShape(torvel09::ShapeTable, 0, {0, 16, 16, 8, 8, 0});
}
// [sprite]

// [frame]
// One frame on the page that is not shown, then shown at the retrace.
void DrawFrame(uint32_t frame) {
  uint16_t page = uint16_t(zfmx2::VideoState.VisiblePage + 1);
  if (page >= zfmx2::VideoState.PageCount) page = 0;
  zfmx2::SetActivePage(page);

  torvel09::DrawLevelOld(0, kBarHeight, 319, 199, uint16_t(frame), 0, 0, 0);
  torvel09::SpriteClip = {0, kBarHeight, 319, 199};
  torvel09::DrawSpriteNew(160, 105, 0, 512, uint8_t(frame * 2), 0, 0);  // twice its size, turning
  // The renderer and the sprite set the VGA's planes themselves: the driver forgets its own.
  zfmx2::VideoState.WritePlane = zfmx2::VideoState.ReadPlane = zfmx2::kNoPlane;

  zfmx2::FillRect(0, 0, 319, kBarHeight - 1, 4);
  zfmx2::DrawString(4, 1, "HELLO", 15, 4);  // the kit's 8x8 font, white on red

  zfmx2::ShowPage(page);
  zfmx2::WaitRetrace();
}
// [frame]

// [game]
void Game() {
  zfmem1::MemInit();  // the units start in this order, the engine after the driver
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();
  if (!AllocateBlocks()) return;
  MakePlane();
  MakeSprite();
  zfmx2::SetModeBySize(320, 200, 1);  // Mode X: planar, with pages to flip

  for (uint32_t frame = 0;; ++frame) {
    DrawFrame(frame);
    if (modexkit::FrameDone()) break;      // the host asks to end: --frames, Ctrl+C, window closed
    if (zfbios::ReadInput() == 27) break;  // one keystroke a frame; 27 is Escape
  }

  modexkit::EndOfRun();  // the last frame is the final screenshot
  platform::Regs r;
  r.ax = 0x0003;  // the video BIOS's text mode
  platform::Intr(0x10, r);
  zfmem1::ReleaseArena();
}
// [game]

}  // namespace

// [main]
int main(int argc, char** argv) { return modexkit::Run(argc, argv, Game, "getting-started"); }
// [main]
