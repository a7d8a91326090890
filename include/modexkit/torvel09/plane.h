/// \file
/// The plane renderers: draw the level into a window of the active Mode X page for a scroll
/// position. The old design shows blocks 1:1 in 16x16 cells, the new one spreads each block
/// byte over four pixels of a row in 32x32 cells. DrawLevel* composite all four planes with
/// parallax, colour codes and shading; DrawPlane* copy one plane's bytes unscaled and "every
/// byte as a colour": a shade code is drawn as the colour of that number and 255 as colour 255,
/// nothing is transparent and no plane behind shows (see @ref level).
/// Afterwards the map mask selects all planes and read map select plane 0; the driver's plane
/// cache in VideoState is left as it was.
#pragma once
#include <cstdint>

namespace torvel09 {

/// Draws all four planes composited, in 16x16 cells, into the inclusive window x1..x2, y1..y2 at
/// scroll position (scrollX, scrollY); `reserved` and `plane` are unused.
/// @param x1 left column of the window, inclusive
/// @param y1 top row of the window, inclusive
/// @param x2 right column, inclusive; clamped to the screen's last column
/// @param y2 bottom row, inclusive; clamped to the screen's last row
/// @param scrollX horizontal scroll position; plane k is drawn from trunc(scrollX × ScrollFactor[k]) +
/// LevelOriginX
/// @param scrollY vertical scroll position, likewise
/// @param reserved not read
/// @param plane not read
void DrawLevelOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);
/// Copies plane `plane` (low byte), in 16x16 cells, into the inclusive window x1..x2, y1..y2 at
/// scroll position (scrollX, scrollY) without parallax, every byte as a colour; `reserved` is unused.
/// @param x1 left column of the window, inclusive
/// @param y1 top row of the window, inclusive
/// @param x2 right column, inclusive; clamped to the screen's last column
/// @param y2 bottom row, inclusive; clamped to the screen's last row
/// @param scrollX horizontal level position of the window's left column, less LevelOriginX
/// @param scrollY vertical level position of the window's top row, less LevelOriginY
/// @param reserved not read
/// @param plane the level plane to copy, 0..3 (low byte); its bytes are written unchanged,
///        shade codes and 255 included (no transparency: see @ref level)
void DrawPlaneOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);
/// Draws all four planes composited, in 32x32 cells, into the inclusive window x1..x2, y1..y2 at
/// scroll position (scrollX, scrollY); `reserved` and `plane` are unused.
/// @param x1 left column of the window, inclusive
/// @param y1 top row of the window, inclusive
/// @param x2 right column, inclusive; clamped to the screen's last column
/// @param y2 bottom row, inclusive; clamped to the screen's last row
/// @param scrollX horizontal scroll position; plane k is drawn from trunc(scrollX × ScrollFactor[k]) +
/// LevelOriginX
/// @param scrollY vertical scroll position, likewise
/// @param reserved not read
/// @param plane not read
void DrawLevelNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);
/// Copies plane `plane` (low byte), in 32x32 cells, into the inclusive window x1..x2, y1..y2 at
/// scroll position (scrollX, scrollY) without parallax, every byte as a colour; `reserved` is unused.
/// @param x1 left column of the window, inclusive
/// @param y1 top row of the window, inclusive
/// @param x2 right column, inclusive; clamped to the screen's last column
/// @param y2 bottom row, inclusive; clamped to the screen's last row
/// @param scrollX horizontal level position of the window's left column, less LevelOriginX
/// @param scrollY vertical level position of the window's top row, less LevelOriginY
/// @param reserved not read
/// @param plane the level plane to copy, 0..3 (low byte); its bytes are written unchanged,
///        shade codes and 255 included (no transparency: see @ref level)
void DrawPlaneNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t reserved, uint16_t plane);

}  // namespace torvel09
