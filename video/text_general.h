// DrawText for every write state of the card: the plain-write fast paths of video/text.cpp hand
// any other state (and a layout that does not match the chain-4 bit) to this one.
#pragma once
#include <cstdint>
#include <string_view>

namespace zfmx2::detail {

void DrawTextGeneral(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
                     const uint8_t* font, uint16_t colour, uint16_t background, std::string_view text);

}  // namespace zfmx2::detail
