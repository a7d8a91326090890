/// \file
/// ZFMX2: the Mode X video driver. A table of 172 screen modes built at start-up, the VGA
/// register programming that sets them, pages and page flipping, clipping, pixels, filled
/// rectangles, scaled 8×8 text and the palette. Its public state is VideoState (video_state.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "modexkit/platform/memory.h"
#include "modexkit/zfmx2/video_state.h"

/// ZFMX2, the Mode X video driver.
namespace zfmx2 {

/// The driver's identification string.
constexpr const char* kUnitId = "*U:ZFMX2___/v00.25:mode_x_work";

/// Driver start-up: identification, status port, linear pixel operations, the mode table and
/// the exit hook.
void DriverInit();
/// Only unchains the exit hook: the text mode is the program's business.
void DriverExit();

// Mode table.
/// Rebuilds the table and ModeCount: with `standardOnly` only the standard sizes, with `sizeLimit`
/// nothing wider than 400 or taller than 512.
/// @param standardOnly true: only the standard sizes
/// @param sizeLimit true: no mode wider than 400 or taller than 512 pixels
void BuildModeTable(bool standardOnly, bool sizeLimit);
/// Sets mode `index` of the table: BIOS mode 13h, then the registers its layout and size need,
/// and the state of VideoState; 0 or an index above ModeCount does nothing.
/// @param index entry of the mode table, 1..VideoState.ModeCount
void SetMode(uint16_t index);
/// The first index whose width, height and planar flag (0 or 1) match, else 0.
/// @param width screen width in pixels
/// @param height screen height in pixels
/// @param planar 1 for a planar (unchained, Mode X) layout, 0 for a linear (chained) one
/// @return the mode table index, 0 when no mode matches
uint8_t FindMode(uint16_t width, uint16_t height, uint16_t planar);
/// SetMode(FindMode(...)): a size not in the table leaves the current mode in place.
/// @param width screen width in pixels
/// @param height screen height in pixels
/// @param planar 1 for a planar (unchained, Mode X) layout, 0 for a linear (chained) one; the
///        plane renderers and the sprite routines need a planar mode
void SetModeBySize(uint16_t width, uint16_t height, uint16_t planar);
/// Width in pixels of mode `index`, 0 for an invalid index.
/// @param index entry of the mode table
/// @return the width in pixels, 0 for an index outside 1..ModeCount
uint16_t ModeWidth(uint16_t index);
/// Height in pixels of mode `index`, 0 for an invalid index.
/// @param index entry of the mode table
/// @return the height in pixels, 0 for an index outside 1..ModeCount
uint16_t ModeHeight(uint16_t index);
/// Planar flag of mode `index`, -1 for an invalid index.
/// @param index entry of the mode table
/// @return 1 planar, 0 linear, -1 for an index outside 1..ModeCount
int16_t ModePlanar(uint16_t index);
/// Whole pages of mode `index` that fit in video memory, 0 for an invalid index.
/// @param index entry of the mode table
/// @return the number of pages, 0 for an index outside 1..ModeCount
uint16_t ModePageCount(uint16_t index);

// Pages and clipping.
/// Makes `page` the one drawing goes to and forgets the plane cache; an invalid page does nothing.
/// @param page 0..VideoState.PageCount - 1
void SetActivePage(uint16_t page);
/// Hands `page` to the CRT controller as the start address, without waiting for the retrace.
/// @param page 0..VideoState.PageCount - 1; an invalid page does nothing
void ShowPage(uint16_t page);
/// Returns when the vertical retrace is in progress; called during one, it returns at once.
void WaitRetrace();
/// Fills the whole of page `page` with `colour`; an invalid page does nothing.
/// @param page 0..VideoState.PageCount - 1
/// @param colour the colour every pixel of the page gets
void ClearPage(uint8_t page, uint8_t colour);
/// Sets ClipWindow limited to the screen; a window wholly off screen becomes empty (x1 255, x2 0).
/// @param x1 left column, inclusive
/// @param y1 top row, inclusive
/// @param x2 right column, inclusive
/// @param y2 bottom row, inclusive
void SetClipWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Drawing. The pixel operations are reached through VideoState.PutPixel and its siblings.
/// Fills the rectangle between the two corners (either order), clipped to ClipWindow, on the
/// active page.
/// @param x1 column of one corner
/// @param y1 row of one corner
/// @param x2 column of the opposite corner
/// @param y2 row of the opposite corner
/// @param colour the fill colour
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// Text flags.
constexpr uint16_t kTextGlyph = 1;       ///< draw glyph pixels in the colour
constexpr uint16_t kTextBackground = 2;  ///< draw background pixels in the background colour
constexpr uint16_t kTextNinthRow = 4;    ///< a ninth row below the glyph; the box grows by height div 8
constexpr uint16_t kTextUnderline = 8;   ///< with kTextNinthRow: the ninth row is a glyph row

/// Draws `text` stretched or shrunk to the `width` × `height` box at (x, y) of the active page,
/// clipped to ClipWindow, with the kText* `flags`. `font` is a Font8x8: 256 glyphs of 8 bytes,
/// one byte per row, bit 7 leftmost. The text is cut to 255 characters.
/// @param x left column of the box (may lie left of the clip window)
/// @param y top row of the box
/// @param width box width in pixels: 8 × the text's length draws the glyphs 1:1
/// @param height box height in pixels: 8 draws the glyphs 1:1
/// @param flags kTextGlyph, kTextBackground, kTextNinthRow, kTextUnderline; without kTextGlyph or
///        kTextBackground nothing is drawn
/// @param font 2048 bytes: glyph c at byte c × 8
/// @param colour colour of the glyph pixels (low byte)
/// @param background colour of the background pixels (low byte)
/// @param text the characters, each an index into the font
void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags, const uint8_t* font,
              uint16_t colour, uint16_t background, std::string_view text);
/// DrawText with the font at a far address in emulated memory.
/// @param x left column of the box
/// @param y top row of the box
/// @param width box width in pixels
/// @param height box height in pixels
/// @param flags kText* flags
/// @param font far address of the 2048-byte font
/// @param colour colour of the glyph pixels (low byte)
/// @param background colour of the background pixels (low byte)
/// @param text the characters, each an index into the font
void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
              ::modexkit::platform::FarPtr font, uint16_t colour, uint16_t background, std::string_view text);

// Palette tables: 768 bytes, red, green, blue of colours 0..255, components 0..255.
/// Loads all 256 DAC colours from a 768-byte table (components 0..255, kept to their top 6 bits).
/// @param palette 768 bytes: red, green, blue of colour 0, then colour 1, up to 255 (see @ref palettes)
void SetPalette(const uint8_t* palette);
/// SetPalette with the table at a far address in emulated memory.
/// @param palette far address of the 768-byte table
void SetPalette(::modexkit::platform::FarPtr palette);
/// Reads all 256 DAC colours into a 768-byte table, 6-bit components widened to 0..255.
/// @param palette receives 768 bytes: red, green, blue of colours 0..255, each 6-bit value v
///        widened to (v × 4) | (v ÷ 16)
void GetPalette(uint8_t* palette);
/// GetPalette into a table at a far address in emulated memory.
/// @param palette far address of the 768-byte table that receives the colours
void GetPalette(::modexkit::platform::FarPtr palette);

}  // namespace zfmx2
