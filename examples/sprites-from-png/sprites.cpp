// sprites-from-png: the kit's second example. Every picture comes from PNG art (art/tiles.png,
// art/ship.png) through modexkit-import, which the build runs to make art.h and art.cpp: the
// level's blocks, the ship's two animation frames on the sprite sheet, their shape records and
// the palette, with the sky colour as colour 0. Fly the ship with the cursor keys; Escape quits.
#include <cstdint>
#include <cstring>

#include "art.h"
#include "modexkit/images.h"
#include "modexkit/pc/interrupts.h"
#include "modexkit/program.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"

namespace {

using zfmx2::VideoState;

// Blocks of tiles.png, left to right; 255 is a block the loader leaves transparent.
constexpr uint8_t kBrick = 0, kGround = 1, kStone = 2, kCloud = 3, kSky = 255;
// Shapes of ship.png's frames: the flame short, then long, each shown for eight frames.
constexpr uint16_t kShipFrames = 2, kFramesPerShape = 8;

// The level fills the 320x200 screen: 20 columns of 13 rows (the last row half shown).
constexpr int kColumns = 20, kRows = 13;
constexpr int kStartX = 160, kStartY = 100;  // the ship's hot spot (its middle) at the start
constexpr int kSpeed = 2;

constexpr uint8_t kKeyUp = 0x48 + 128, kKeyDown = 0x50 + 128, kKeyLeft = 0x4B + 128, kKeyRight = 0x4D + 128;

// The map, column by column: brick walls left and right, clouds in the sky, grass on stone.
uint8_t Cell(int c, int r) {
  if (r >= 12) return kStone;
  if (r == 11) return kGround;
  if (c == 0 || c == kColumns - 1) return kBrick;
  if ((r == 2 && (c == 3 || c == 4 || c == 13)) || (r == 4 && c == 8)) return kCloud;
  return kSky;
}

bool SetUpLevel() {
  zfmem1::InitArena(0);
  // The imported blocks, sheet, shapes and palette; the mode is set first, as it loads the BIOS's colours.
  if (modexkit::InstallImages(art_images) != modexkit::kImagesOk) return false;
  if (zfmem1::AllocBlock(torvel09::MapMemory.Addr(), kColumns * kRows, zfmem1::kOwnerSeg, false) <
      kColumns * kRows)
    return false;
  uint8_t* map = platform::MemAt(platform::FarPtr(torvel09::MapMemory, 0));
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r) map[c * kRows + r] = Cell(c, r);
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) {
    torvel09::MapOffset[k] = 0;
    torvel09::MapWidth[k] = k == 0 ? kColumns : 0;  // one plane; the others have no map
    torvel09::MapHeight[k] = k == 0 ? kRows : 0;
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, 1);
  }
  return true;
}

void Game() {
  zfmem1::MemInit();
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();
  zfmx2::SetModeBySize(320, 200, 1);
  torvel09::VerticalScale = 256;  // the art's pixels 1:1
  if (!SetUpLevel()) return;
  zfbios::SetKeyboardHandler(nullptr, 2);

  int x = kStartX, y = kStartY;
  for (uint32_t frame = 0;; ++frame) {
    uint16_t page = uint16_t(VideoState.VisiblePage + 1);
    if (page >= VideoState.PageCount) page = 0;
    zfmx2::SetActivePage(page);
    torvel09::DrawLevelOld(0, 0, 319, 199, 0, 0, 0, 0);
    torvel09::SpriteClip = {0, 0, 319, 199};
    const uint16_t shape = uint16_t(frame / kFramesPerShape % kShipFrames);
    torvel09::DrawSpriteNew(int16_t(x), int16_t(y), shape, 256, 0, 0, 0);
    VideoState.WritePlane = VideoState.ReadPlane = zfmx2::kNoPlane;
    zfmx2::ShowPage(page);
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) break;

    zfbios::ReadInput();
    if (zfbios::InputState.KeyCode == 27) break;
    const uint8_t* down = zfbios::KeyboardState.KeyDown;
    x += kSpeed * (down[kKeyRight] - down[kKeyLeft]);
    y += kSpeed * (down[kKeyDown] - down[kKeyUp]);
    if (x < 24) x = 24;
    if (x > 296) x = 296;
    if (y < 8) y = 8;
    if (y > 168) y = 168;
  }

  modexkit::EndOfRun();
  platform::Regs r;
  r.ax = 0x0003;
  platform::Intr(0x10, r);
  zfmem1::ReleaseArena();
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Game, "sprites-from-png"); }
