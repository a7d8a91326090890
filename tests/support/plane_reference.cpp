/*
 * Draws level windows the slow way, as a yardstick for the plane renderers. The four public draw
 * functions only choose cell design and single plane or composite, then hand over to Draw, which
 * clips the window and walks its pixels. Each colour comes from PlaneByte, or from LevelColour,
 * which calls PlaneByte for the planes that have a map. Scroll origins, maps and blocks are read
 * from the level's shared state, so they must be set up before a call.
 */
#include "plane_reference.h"

#include <vector>

#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"

namespace torvel09::reference {

namespace {

using platform::FarPtr;
using zfmx2::VideoState;

bool PlaneDrawable(int k) { return MapWidth[k] != 0 && MapHeight[k] != 0; }

void Draw(bool newDesign, bool composite, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t sx,
          uint16_t sy, uint16_t planeArg) {
  const int plane = planeArg & 0xFF;
  if (!composite && (plane > 3 || !PlaneDrawable(plane))) return;
  const uint16_t width = VideoState.ScreenWidth;
  uint16_t height = VideoState.ScreenHeight;
  if (height > zfmx2::kMaxLines) height = zfmx2::kMaxLines;
  if (width == 0 || height == 0) return;
  if (x2 >= width) x2 = uint16_t(width - 1);
  if (y2 >= height) y2 = uint16_t(height - 1);
  if (x1 > x2 || y1 > y2) return;

  for (int pass = 0; pass < 4; ++pass) {
    // One pass serves one VGA plane, so the map mask is set only four times. With x1 = 5 the
    // passes start at x = 5, 6, 7, 8 and use planes 1, 2, 3, 0.
    const int p = (x1 + pass) & 3;
    platform::OutW(0x3C4, uint16_t((0x100 << p) | 0x02));
    platform::OutW(0x3CE, uint16_t((p << 8) | 0x04));
    for (uint32_t x = x1 + pass; x <= x2; x += 4) {
      for (uint32_t y = y1; y <= y2; ++y) {
        uint8_t colour;
        if (composite) {
          colour = LevelColour(newDesign, sx, sy, x - x1, y - y1);
        } else {
          // The scroll sum wraps at 16 bits before the window offset is added; the offset itself
          // may carry px past 65535.
          const uint32_t px = uint16_t(sx + LevelOriginX) + (x - x1);
          const uint32_t py = uint16_t(sy + LevelOriginY) + (y - y1);
          colour = PlaneByte(plane, newDesign, px, py);
        }
        platform::vga::WriteVideo(uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[y] + x / 4),
                                  colour);
      }
    }
  }
  // Leaves all four planes writable and plane 0 selected for reading.
  platform::OutW(0x3C4, 0x0F02);
  platform::OutW(0x3CE, 0x0004);
}

}  // namespace

uint8_t PlaneByte(int plane, bool newDesign, uint32_t px, uint32_t py) {
  const uint32_t d = newDesign ? 32 : 16;
  // Map sizes of zero would divide by zero here, so callers test PlaneDrawable first. Cells are
  // stored column by column.
  const uint32_t column = (px / d) % MapWidth[plane];
  const uint32_t row = (py / d) % MapHeight[plane];
  const uint8_t block =
      platform::Peek8(FarPtr(MapMemory, uint16_t(MapOffset[plane] + column * MapHeight[plane] + row)));
  const uint32_t u = px % d, v = py % d;
  // Both designs use 256 bytes a block. A new-design row has 8 bytes, each shown for four pixels:
  // u = 13, v = 2 gives byte 19.
  const uint32_t index = newDesign ? v * 8 + u / 4 : v * 16 + u;
  return platform::Peek8(FarPtr(BlockMemory, uint16_t(block * 256 + index)));
}

uint8_t LevelColour(bool newDesign, uint16_t sx, uint16_t sy, uint32_t i, uint32_t j) {
  const uint8_t t = ShadeThreshold;
  std::vector<uint8_t> shades;
  uint8_t colour = 0;
  for (int k = 0; k < kLevelPlanes; ++k) {
    if (!PlaneDrawable(k)) continue;
    const uint8_t v = PlaneByte(k, newDesign, PlanePositionX(sx, k) + i, PlanePositionY(sy, k) + j);
    if (KindOfColour(v, t) == ColourKind::Opaque) {
      colour = v;
      break;
    }
    if (KindOfColour(v, t) == ColourKind::Shade) shades.push_back(v);
  }
  // Shades were collected front to back and are applied from the rearmost forward, each
  // recolouring the result so far. With shades in planes 0 and 1 over an opaque plane 2, plane 1's
  // table comes first. Without an opaque plane the base is colour 0.
  while (!shades.empty()) {
    colour = platform::Peek8(FarPtr(ShadeTables, uint16_t(ShadeTableOffset(shades.back(), t) + colour)));
    shades.pop_back();
  }
  return colour;
}

void DrawLevelOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t) {
  Draw(false, true, x1, y1, x2, y2, scrollX, scrollY, 0);
}
void DrawPlaneOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t plane) {
  Draw(false, false, x1, y1, x2, y2, scrollX, scrollY, plane);
}
void DrawLevelNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t) {
  Draw(true, true, x1, y1, x2, y2, scrollX, scrollY, 0);
}
void DrawPlaneNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t plane) {
  Draw(true, false, x1, y1, x2, y2, scrollX, scrollY, plane);
}

}  // namespace torvel09::reference
