// The layer for games: the units' start-up, frames, the level's cells, boxes and a beep, made
// only of the units' public calls.
#include "modexkit/game.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modexkit/platform/interrupts.h"
#include "modexkit/program.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"

namespace modexkit::game {

namespace {

bool solid[256] = {};
uint32_t frames = 0;
bool beeping = false;
uint32_t beepStart = 0;   // BIOS ticks when the beep began
uint32_t beepLength = 0;  // its length in milliseconds

uint8_t* At(uint16_t segment, uint16_t offset = 0) {
  return platform::MemAt(platform::FarPtr(segment, offset));
}

uint32_t BiosTicks() { return platform::Peek32(platform::FarPtr(0x40, 0x6C)); }

bool Allocate(platform::FarPtr owner, int32_t size, uint8_t kind) {
  return zfmem1::AllocBlock(owner, size, kind, false) == size;
}

void ForgetPlaneCache() { zfmx2::VideoState.WritePlane = zfmx2::VideoState.ReadPlane = zfmx2::kNoPlane; }

bool HasMap(int plane) {
  return plane >= 0 && plane < torvel09::kLevelPlanes && torvel09::MapWidth[plane] != 0 &&
         torvel09::MapHeight[plane] != 0;
}

uint16_t CellOffset(int plane, Cell cell) {
  const uint16_t c = uint16_t(cell.Column % torvel09::MapWidth[plane]);
  const uint16_t r = uint16_t(cell.Row % torvel09::MapHeight[plane]);
  return uint16_t(torvel09::MapOffset[plane] + c * torvel09::MapHeight[plane] + r);
}

// The cell index along one axis under window pixel `d` (0 at the window's edge), for a plane
// position `pos` (16 bits) and `count` cells of `size` pixels: whole cells from the position's
// cell on, not the position plus d, which would wrap at 16 bits where the renderer does not.
uint16_t AxisCell(uint16_t pos, uint32_t d, uint32_t size, uint16_t count) {
  const uint32_t first = pos / size % count;
  return uint16_t((first + (pos % size + d) / size) % count);
}

}  // namespace

bool Start(const Setup& setup) {
  zfmem1::MemInit();  // the units start in this order, the engine after the driver
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfbios::InputInit();
  std::fill(std::begin(solid), std::end(solid), false);
  frames = 0;
  beeping = false;
  if (zfmem1::InitArena(setup.Arena) <= 0) return false;
  const int32_t shapes = int32_t(setup.Shapes) * torvel09::kShapeRecordBytes;
  if (!Allocate(torvel09::MapMemory.Addr(), 65536, zfmem1::kOwnerSeg) ||
      !Allocate(torvel09::BlockMemory.Addr(), 65536, zfmem1::kOwnerSeg) ||
      (setup.SheetRows &&
       !Allocate(torvel09::ImageBanks[0].Addr(), int32_t(setup.SheetRows) * 256, zfmem1::kOwnerSeg)) ||
      (shapes && !Allocate(torvel09::ShapeTable.Addr(), shapes, zfmem1::kOwnerFarPtr)))
    return false;
  // Clear blocks and sheet draw nothing; an empty shape table draws nothing either.
  std::memset(At(torvel09::BlockMemory), torvel09::kTransparent, 65536);
  std::memset(At(torvel09::MapMemory), 0, 65536);
  if (setup.SheetRows)
    std::memset(At(torvel09::ImageBanks[0]), torvel09::kTransparent, setup.SheetRows * 256u);
  if (shapes) std::memset(platform::MemAt(torvel09::ShapeTable.Get()), 0, size_t(shapes));
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) torvel09::MapWidth[k] = torvel09::MapHeight[k] = 0;
  zfbios::SetKeyboardHandler(nullptr, 2);
  zfbios::MouseInit();
  const uint8_t mode = zfmx2::FindMode(setup.Width, setup.Height, setup.Planar);
  if (mode == 0) return false;
  zfmx2::SetMode(mode);
  zfbios::SetMouseRange(0, 0, int16_t(setup.Width - 1), int16_t(setup.Height - 1));
  torvel09::SpriteClip = {0, 0, uint16_t(setup.Width - 1), uint16_t(setup.Height - 1)};
  return true;
}

void Leave() {
  modexkit::EndOfRun();
  modexkit::NoTone();
  beeping = false;
  zfbios::SetKeyboardHandler(nullptr, 0);
  platform::Regs r;
  r.ax = 0x0003;  // the video BIOS's text mode
  platform::Intr(0x10, r);
  zfmem1::ReleaseArena();
}

uint16_t BeginFrame() {
  uint16_t page = uint16_t(zfmx2::VideoState.VisiblePage + 1);
  if (page >= zfmx2::VideoState.PageCount) page = 0;
  zfmx2::SetActivePage(page);
  ForgetPlaneCache();
  return page;
}

bool EndFrame() {
  zfmx2::ShowPage(zfmx2::VideoState.ActivePage);
  zfmx2::WaitRetrace();
  ++frames;
  // 65536 / 1193182 s a tick: elapsed ms = ticks * 65536000 / 1193182.
  if (beeping && uint64_t(BiosTicks() - beepStart) * 65536000u >= uint64_t(beepLength) * 1193182u) {
    modexkit::NoTone();
    beeping = false;
  }
  return !modexkit::FrameDone();
}

uint32_t FrameCount() { return frames; }

void DrawLevel(const View& v) {
  if (v.Wide)
    torvel09::DrawLevelNew(v.X1, v.Y1, v.X2, v.Y2, v.ScrollX, v.ScrollY, 0, 0);
  else
    torvel09::DrawLevelOld(v.X1, v.Y1, v.X2, v.Y2, v.ScrollX, v.ScrollY, 0, 0);
  ForgetPlaneCache();
}

uint8_t DrawSprite(const View& v, int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle,
                   uint8_t flags) {
  torvel09::SpriteClip = {v.X1, v.Y1, v.X2, v.Y2};
  const uint8_t drawn = torvel09::DrawSpriteNew(x, y, shape, size, angle, flags, 0);
  ForgetPlaneCache();
  return drawn;
}

uint8_t* Block(uint8_t block) { return At(torvel09::BlockMemory, uint16_t(block * torvel09::kBlockBytes)); }

uint8_t* SheetRow(uint16_t row) { return At(torvel09::ImageBanks[0], uint16_t(row * 256)); }

bool LoadMap(int plane, const uint8_t* cells, uint16_t columns, uint16_t rows) {
  if (plane < 0 || plane >= torvel09::kLevelPlanes || columns == 0 || rows == 0) return false;
  uint32_t offset = 0;  // behind every other plane's map
  for (int k = 0; k < torvel09::kLevelPlanes; ++k)
    if (k != plane && HasMap(k))
      offset = std::max(offset, uint32_t(torvel09::MapOffset[k]) +
                                    uint32_t(torvel09::MapWidth[k]) * torvel09::MapHeight[k]);
  if (offset + uint32_t(columns) * rows > 65536) return false;
  torvel09::MapOffset[plane] = uint16_t(offset);
  torvel09::MapWidth[plane] = columns;
  torvel09::MapHeight[plane] = rows;
  uint8_t* map = At(torvel09::MapMemory);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) map[uint16_t(offset + c * rows + r)] = cells[r * columns + c];
  if (platform::FromReal6(torvel09::ScrollFactor[plane]) == 0)
    torvel09::ScrollFactor[plane] = platform::Real6FromRatio(1, 1);
  return true;
}

uint8_t GetCell(int plane, Cell cell) {
  if (!HasMap(plane)) return 0;
  return At(torvel09::MapMemory)[CellOffset(plane, cell)];
}

void SetCell(int plane, Cell cell, uint8_t block) {
  if (HasMap(plane)) At(torvel09::MapMemory)[CellOffset(plane, cell)] = block;
}

Cell CellUnder(const View& v, int plane, uint16_t x, uint16_t y) {
  if (!HasMap(plane)) return {0, 0};
  const uint32_t size = v.Wide ? 32 : 16;
  return {AxisCell(torvel09::PlanePositionX(v.ScrollX, plane), uint32_t(x - v.X1), size,
                   torvel09::MapWidth[plane]),
          AxisCell(torvel09::PlanePositionY(v.ScrollY, plane), uint32_t(y - v.Y1), size,
                   torvel09::MapHeight[plane])};
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.X1 <= a.X2 && a.Y1 <= a.Y2 && b.X1 <= b.X2 && b.Y1 <= b.Y2 && a.X1 <= b.X2 && b.X1 <= a.X2 &&
         a.Y1 <= b.Y2 && b.Y1 <= a.Y2;
}

Rect SpriteBox(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle) {
  const torvel09::SpriteShape s = torvel09::ReadShape(torvel09::ShapeTable, shape);
  if (s.Width == 0 || s.Height == 0 || size == 0 || torvel09::VerticalScale == 0) return {0, 0, -1, -1};
  const int hx = torvel09::SignedHotSpots ? int8_t(s.HotX) : s.HotX;
  const int hy = torvel09::SignedHotSpots ? int8_t(s.HotY) : s.HotY;
  // The image's edges from the hot spot: a mirrored or turned image keeps its hot-spot pixel
  // under the anchor, a texel over. Then the turn, mirrored on the screen for a mirrored shape.
  const bool turned = (s.Flags & torvel09::kQuarterTurn) != 0;
  const int ea = ((s.Flags & torvel09::kShapeMirrorX) != 0) != turned,
            eb = (s.Flags & torvel09::kShapeMirrorY) != 0;
  uint8_t a = uint8_t(angle - (turned ? 64 : 0));
  bool mirrored = (s.Flags & torvel09::kShapeMirrorX) != 0;
  if (s.Flags & torvel09::kShapeMirrorY) {  // top to bottom is a half turn of the other mirror
    a = uint8_t(a + 128);
    mirrored = !mirrored;
  }
  if (mirrored) a = uint8_t(-a);
  const double t = a * (2 * 3.14159265358979323846 / 256), k = size / 256.0;
  const double ys = torvel09::VerticalScale / 256.0;
  double x1 = 1e9, x2 = -1e9, y1 = 1e9, y2 = -1e9;
  for (double u : {double(-(hx + ea)), double(s.Width - (hx + ea))})
    for (double w : {double(-(hy + eb)), double(s.Height - (hy + eb))}) {
      double sx = k * (u * std::cos(t) - w * std::sin(t));
      const double sy = ys * k * (u * std::sin(t) + w * std::cos(t));
      if (mirrored) sx = -sx;
      x1 = std::min(x1, sx);
      x2 = std::max(x2, sx);
      y1 = std::min(y1, sy);
      y2 = std::max(y2, sy);
    }
  auto clamp16 = [](double v) { return int16_t(std::clamp(v, -32768.0, 32767.0)); };
  return {clamp16(x + std::floor(x1)), clamp16(y + std::floor(y1)), clamp16(x + std::ceil(x2)),
          clamp16(y + std::ceil(y2))};
}

void SetSolid(uint8_t block, bool isSolid) { solid[block] = isSolid; }

bool IsSolid(uint8_t block) { return solid[block]; }

bool HitsSolid(const View& v, int plane, const Rect& box) {
  if (!HasMap(plane)) return false;
  const int x1 = std::max<int>(box.X1, v.X1), x2 = std::min<int>(box.X2, v.X2);
  const int y1 = std::max<int>(box.Y1, v.Y1), y2 = std::min<int>(box.Y2, v.Y2);
  if (x1 > x2 || y1 > y2) return false;
  const int size = v.Wide ? 32 : 16;
  const uint16_t px = torvel09::PlanePositionX(v.ScrollX, plane),
                 py = torvel09::PlanePositionY(v.ScrollY, plane);
  // One look per cell: step from each pixel to the first of the next cell.
  for (int y = y1; y <= y2; y += size - int((py % size + uint32_t(y - v.Y1)) % size))
    for (int x = x1; x <= x2; x += size - int((px % size + uint32_t(x - v.X1)) % size))
      if (solid[GetCell(plane, CellUnder(v, plane, uint16_t(x), uint16_t(y)))]) return true;
  return false;
}

bool MouseClicked(uint8_t button) { return modexkit::MousePresses(button) != 0; }

bool Beep(uint32_t hz, uint32_t ms) {
  if (!modexkit::Tone(hz)) return false;
  beeping = true;
  beepStart = BiosTicks();
  beepLength = ms;
  return true;
}

bool Beeping() { return beeping; }

}  // namespace modexkit::game
