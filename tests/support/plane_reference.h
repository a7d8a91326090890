// Slow, obviously correct twins of the plane renderers: every pixel is looked up straight from
// the cell formula and written through the VGA's CPU path. For tests and benchmarks only.
#pragma once
#include <cstdint>

namespace torvel09::reference {

// Block byte that plane `plane` shows at level pixel (px, py) with cell size 16 (old design)
// or 32 (new design).
uint8_t PlaneByte(int plane, bool newDesign, uint32_t px, uint32_t py);

// Colour of the composited level at window offset (i, j) for the scroll position (sx, sy).
uint8_t LevelColour(bool newDesign, uint16_t sx, uint16_t sy, uint32_t i, uint32_t j);

void DrawLevelOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);
void DrawPlaneOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);
void DrawLevelNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);
void DrawPlaneNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);

}  // namespace torvel09::reference
