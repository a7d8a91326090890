/// \file
/// The kit's built-in 8×8 font (code page 437) and one-call text with it. The font lives in the
/// emulated video BIOS ROM from power-on, where DrawText reads it and where int 10h AX=1130h
/// (BH=03h, and BH=04h for characters 80h..FFh) points.
#pragma once
#include <cstdint>
#include <string_view>

#include "modexkit/platform/memory.h"

namespace zfmx2 {

/// Far address of the built-in font in emulated memory: 256 glyphs of 8 bytes, glyph c at 8·c,
/// one byte per row, bit 7 the leftmost pixel. Pass it as DrawText's `font`.
inline constexpr ::modexkit::platform::FarPtr kFontAddress{0xC000, 0x0800};

/// The built-in font's 2048 bytes as the kit ships them (the ROM holds the same bytes).
/// @return the first byte of the table: glyph c's rows are at 8·c .. 8·c + 7
const uint8_t* Font8x8();

/// Prints `text` in the built-in font, 8×8 pixels a character, left to right from (x, y) on the
/// active page, clipped to ClipWindow; background pixels are left as they are. Needs a mode
/// set, as all drawing does. `zfmx2::DrawString(8, 8, "SCORE " + std::to_string(score), 15)`.
/// @param x left edge of the first character
/// @param y top edge of the line
/// @param text the characters, code page 437; cut to 255 as DrawText cuts it
/// @param colour colour of the glyph pixels
void DrawString(int16_t x, int16_t y, std::string_view text, uint8_t colour);

/// DrawString on a filled background: every pixel of the characters' boxes is written, so a
/// number printed over an older one replaces it.
/// @param x left edge of the first character
/// @param y top edge of the line
/// @param text the characters, code page 437; cut to 255 as DrawText cuts it
/// @param colour colour of the glyph pixels
/// @param background colour of the other pixels of each 8×8 box
void DrawString(int16_t x, int16_t y, std::string_view text, uint8_t colour, uint8_t background);

}  // namespace zfmx2
