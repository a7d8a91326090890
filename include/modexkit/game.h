/// \file
/// The layer for games, beside the units and made only of their public calls: start-up and
/// leaving in one call each, a frame begun and ended, map cells by column and row or under a
/// screen pixel, boxes for sprites and rectangles against solid cells, keys and mouse clicks
/// caught between frames, and a beep that ends by itself. A program may use as much of it as it
/// likes and the units directly beside it. See @ref getting_started.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modexkit/input.h"
#include "modexkit/tone.h"
#include "modexkit/torvel09.h"  // a game on the layer still draws and names shapes with the units
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"

/// The layer for games on top of the kit's units.
namespace modexkit::game {

/// What Start sets up. The defaults are what most games want: Mode X 320x200 with its pages.
struct Setup {
  uint16_t Width = 320;      ///< screen width in pixels
  uint16_t Height = 200;     ///< screen height in pixels
  uint16_t Planar = 1;       ///< 1 planar (Mode X, needed by the plane renderers and sprites), 0 linear
  int32_t Arena = 0;         ///< zfmem1::InitArena's size: 0 takes all free heap
  uint16_t Shapes = 256;     ///< shape records allocated for ShapeTable
  uint16_t SheetRows = 256;  ///< rows of 256 bytes allocated for the sprite sheet (ImageBanks[0])
};

/// Starts the units in their order (memory, driver, engine, input), creates the arena and
/// allocates the level's blocks (MapMemory and BlockMemory 64 KB each, filled with 255, the
/// shape table and the sheet), installs the unit's keyboard handler (so KeyPressed and KeyDown
/// work), resets the mouse, sets the mode and the sprite clip to the whole screen.
/// @param setup the mode, the arena and the sizes of the sprite tables
/// @return false when the arena or a block could not be had, or the mode is not in the table
bool Start(const Setup& setup = {});
/// Ends the run with the frame on the screen (modexkit::EndOfRun), silences the speaker, removes
/// the keyboard handler, goes back to the text mode and releases the arena.
void Leave();

/// Begins a frame: the page after the visible one becomes the active one (the only page in a
/// mode without pages), the driver's plane cache forgotten. Returns that page.
/// @return the page now drawn to
uint16_t BeginFrame();
/// Ends a frame: shows the active page, waits for the retrace, ends a beep whose time is over
/// and counts the frame for the host (modexkit::FrameDone).
/// @return true to go on, false when the host asks the program to end
bool EndFrame();
/// The frames ended so far since Start.
/// @return the number of EndFrame calls since Start
uint32_t FrameCount();

/// The window of the screen a level is drawn in and the scroll position it is drawn at.
struct View {
  uint16_t X1 = 0;       ///< left column of the window, inclusive
  uint16_t Y1 = 0;       ///< top row, inclusive
  uint16_t X2 = 319;     ///< right column, inclusive
  uint16_t Y2 = 199;     ///< bottom row, inclusive
  uint16_t ScrollX = 0;  ///< horizontal scroll position handed to the renderer
  uint16_t ScrollY = 0;  ///< vertical scroll position
  bool Wide = false;     ///< true: the new design's 32x32 cells (DrawLevelNew), else 16x16
};
/// Draws all four planes of the level into the view (DrawLevelOld, or DrawLevelNew when Wide)
/// and forgets the driver's plane cache, which the renderer leaves wrong.
/// @param view the window and scroll position
void DrawLevel(const View& view);
/// Draws a sprite (torvel09::DrawSpriteNew) clipped to the view's window, then forgets the
/// driver's plane cache.
/// @param view its window is the sprite clip
/// @param x screen column of the hot spot
/// @param y screen row of the hot spot
/// @param shape record number in ShapeTable
/// @param size 256 natural size
/// @param angle 256 a full turn, clockwise
/// @param flags sprite call flags (torvel09::kMirrorX ...)
/// @return DrawSpriteNew's result
uint8_t DrawSprite(const View& view, int16_t x, int16_t y, uint16_t shape, uint16_t size = 256,
                   uint8_t angle = 0, uint8_t flags = 0);

/// A block's 256 bytes (16 rows of 16 pixels) in BlockMemory, to draw it by hand.
/// @param block the block number
/// @return pixel (x, y) is at [y * 16 + x]
uint8_t* Block(uint8_t block);
/// Row `row` of the sprite sheet (ImageBanks[0]), 256 bytes.
/// @param row the sheet row
/// @return the row's first byte
uint8_t* SheetRow(uint16_t row);

/// A map cell by column and row.
struct Cell {
  uint16_t Column;  ///< column of the plane's map
  uint16_t Row;     ///< row of the plane's map
};
/// Places plane `plane`'s map behind the other planes' maps and fills it from `cells`, written
/// row by row (the first `columns` bytes are the top row); ScrollFactor 1 when it was 0.
/// @param plane 0..3
/// @param cells columns * rows block numbers, row by row
/// @param columns the map's width in cells
/// @param rows the map's height in cells
/// @return false when the plane is out of range, a size is 0 or the map does not fit MapMemory
bool LoadMap(int plane, const uint8_t* cells, uint16_t columns, uint16_t rows);
/// LoadMap from a two-dimensional array, its rows the map's rows.
/// @param plane 0..3
/// @param cells the map, cells[row][column]
/// @return as LoadMap
template <size_t Rows, size_t Columns>
bool LoadMap(int plane, const uint8_t (&cells)[Rows][Columns]) {
  return LoadMap(plane, &cells[0][0], uint16_t(Columns), uint16_t(Rows));
}
/// The block number in a map cell; column and row wrap around the map as the renderer does.
/// @param plane 0..3
/// @param cell column and row
/// @return the block number, 0 for a plane without a map
uint8_t GetCell(int plane, Cell cell);
/// Writes a map cell; column and row wrap around the map.
/// @param plane 0..3
/// @param cell column and row
/// @param block the block number
void SetCell(int plane, Cell cell, uint8_t block);
/// The cell of plane `plane` drawn at screen pixel (x, y) of the view, found as the renderer
/// finds it: the plane's position (scroll × its factor, truncated, plus the level origin, in 16
/// bits), then whole cells from there across the window, wrapping at the map's edges.
/// @param view the window and scroll position the level is drawn with
/// @param plane 0..3, with a map
/// @param x screen column, inside the window
/// @param y screen row, inside the window
/// @return the cell's column and row
Cell CellUnder(const View& view, int plane, uint16_t x, uint16_t y);

/// A rectangle of screen pixels, inclusive.
struct Rect {
  int16_t X1;  ///< left column
  int16_t Y1;  ///< top row
  int16_t X2;  ///< right column; less than X1 is empty
  int16_t Y2;  ///< bottom row; less than Y1 is empty
};
/// True when two rectangles share a pixel.
/// @param a one rectangle
/// @param b the other
/// @return whether they overlap
bool Overlap(const Rect& a, const Rect& b);
/// The box that holds every pixel DrawSpriteNew draws for the shape at (x, y) with `size` and
/// `angle` (and the VerticalScale in force): the turned, scaled outline of the image, so up to
/// two pixels larger on a side where the edge crosses no pixel centre.
/// @param x screen column of the hot spot
/// @param y screen row of the hot spot
/// @param shape record number in ShapeTable
/// @param size 256 natural size
/// @param angle 256 a full turn
/// @return the box; empty (X2 < X1) for an empty shape or size 0
Rect SpriteBox(int16_t x, int16_t y, uint16_t shape, uint16_t size = 256, uint8_t angle = 0);
/// Marks block `block` solid or not for HitsSolid; none is solid after Start.
/// @param block the block number
/// @param solid whether the block stops things
void SetSolid(uint8_t block, bool solid);
/// Whether block `block` is marked solid.
/// @param block the block number
/// @return the mark SetSolid gave it
bool IsSolid(uint8_t block);
/// True when a pixel of `box` (clipped to the view's window) shows a solid cell of `plane`.
/// @param view the window and scroll position the level is drawn with
/// @param plane 0..3, with a map
/// @param box screen pixels
/// @return whether any of them lies on a solid cell
bool HitsSolid(const View& view, int plane, const Rect& box);

/// Key codes by name, for KeyPressed and KeyDown.
using KeyCode = modexkit::Key;
/// True once for each press of `key` since the last call for it (modexkit::KeyPressed); Start
/// has installed the keyboard handler that keeps the presses.
/// @param key the key
/// @return whether it went down since the last look
inline bool KeyPressed(KeyCode key) { return modexkit::KeyPressed(key); }
/// True while `key` is held.
/// @param key the key
/// @return whether it is down now
inline bool KeyDown(KeyCode key) { return zfbios::KeyboardState.KeyDown[key] != 0; }
/// The key codes of ReadKey by name (zfbios::keycode): kEscape, kEnter, kLeft ...
namespace keycode = zfbios::keycode;
/// Takes at most one keystroke (zfbios::ReadInput), the way text and menus want keys.
/// @return its key code (a keycode name or the key cap's character), 0 when there was none
inline uint8_t ReadKey() { return zfbios::ReadInput(); }
/// True when mouse button `button` went down since the last call for it, however short the
/// press (modexkit::MousePresses).
/// @param button 0 left, 1 right, 2 middle
/// @return whether it was pressed since the last look
bool MouseClicked(uint8_t button);

/// Sounds `hz` on the PC speaker for about `ms` milliseconds of emulated time; EndFrame ends it
/// once that time has passed by the BIOS clock (55 ms steps). A new beep replaces the old one.
/// @param hz the pitch, modexkit::kToneMinHz .. kToneMaxHz
/// @param ms the length in milliseconds
/// @return false for a pitch the timer cannot make (nothing sounds)
bool Beep(uint32_t hz, uint32_t ms);
/// Whether a beep is sounding.
/// @return true until EndFrame ended it
bool Beeping();

}  // namespace modexkit::game
