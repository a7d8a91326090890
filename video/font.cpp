// The built-in font: the video BIOS ROM's table, and strings printed with it at its own size.
#include "modexkit/zfmx2/font.h"

#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace zfmx2 {

static_assert(kFontAddress == platform::video_bios::kFont8x8Rom,
              "the driver reads the font where the BIOS keeps it");

const uint8_t* Font8x8() { return platform::video_bios::kFont8x8; }

namespace {
void Print(int16_t x, int16_t y, std::string_view text, uint16_t flags, uint8_t colour, uint8_t background) {
  text = text.substr(0, 255);
  DrawText(x, y, uint16_t(8 * text.size()), 8, flags, kFontAddress, colour, background, text);
}
}  // namespace

void DrawString(int16_t x, int16_t y, std::string_view text, uint8_t colour) {
  Print(x, y, text, kTextGlyph, colour, 0);
}

void DrawString(int16_t x, int16_t y, std::string_view text, uint8_t colour, uint8_t background) {
  Print(x, y, text, kTextGlyph | kTextBackground, colour, background);
}

}  // namespace zfmx2
