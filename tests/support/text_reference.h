// The slow twin of zfmx2::DrawText: the same plane bytes, port writes and driver state, every
// pixel's glyph bit looked up in the font on its own and written through the card's CPU path.
#pragma once
#include <cstdint>
#include <string_view>

namespace zfmx2::reference {

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags, const uint8_t* font,
              uint16_t colour, uint16_t background, std::string_view text);

}  // namespace zfmx2::reference
