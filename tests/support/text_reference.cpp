// Written apart from both of the driver's ways (the row stores and the general path), so that it
// checks each: no bytes worked out ahead, no store past the card's write path.
#include "text_reference.h"

#include <algorithm>

#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform/vga/vga.h"

namespace zfmx2::reference {

namespace {

struct Box {
  const uint8_t* font;
  std::string_view text;
  uint16_t flags;
  int32_t hstart, hstep, vstart, vstep;

  // Whether the box's visible column k (from its first) in visible row r is a glyph pixel.
  bool Glyph(int32_t k, int32_t r) const {
    const int32_t gx = int32_t((int64_t(hstart) + int64_t(k) * hstep) >> 16);
    const int32_t gy = int32_t((int64_t(vstart) + int64_t(r) * vstep) >> 16);
    if (gy >= 8) return (flags & (kTextNinthRow | kTextUnderline)) == (kTextNinthRow | kTextUnderline);
    const uint8_t ch = uint8_t(text[size_t(gx / 8)]);
    return (font[ch * 8 + gy] >> (7 - gx % 8)) & 1;
  }
};

}  // namespace

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags, const uint8_t* font,
              uint16_t colour, uint16_t background, std::string_view text) {
  text = text.substr(0, 255);
  if (VideoState.CurrentMode == 0 || VideoState.CurrentMode > VideoState.ModeCount || (flags & 3) == 0 ||
      text.empty() || width == 0 || height == 0)
    return;
  int32_t rows = 8;
  if (flags & kTextNinthRow) {
    height = uint16_t(height + height / 8);
    rows = 9;
    if (height == 0) return;
  }
  const ClipRect& c = VideoState.ClipWindow;
  if (x > c.x2 || y > c.y2 || int32_t(x) + width < c.x1 || int32_t(y) + height < c.y1) return;
  const int32_t cx1 = std::max<int32_t>(x, c.x1), cx2 = std::min<int32_t>(x + width - 1, c.x2);
  const int32_t cy1 = std::max<int32_t>(y, c.y1);
  const int32_t cy2 = std::min<int32_t>({y + height - 1, c.y2, kMaxLines - 1});
  if (cx1 > cx2 || cy1 > cy2) return;
  Box box{font,
          text,
          flags,
          0,
          int32_t(text.size() * 8 * 65536) / int32_t(width),
          0,
          rows * 65536 / int32_t(height)};
  box.hstart = (cx1 - x) * box.hstep;
  box.vstart = (cy1 - y) * box.vstep;

  // A pixel left alone where its kind (glyph or background) is not drawn.
  auto put = [&](uint16_t ofs, int32_t k, int32_t r) {
    if (box.Glyph(k, r)) {
      if (flags & kTextGlyph) platform::vga::WriteVideo(ofs, uint8_t(colour));
    } else if (flags & kTextBackground) {
      platform::vga::WriteVideo(ofs, uint8_t(background));
    }
  };
  const uint16_t page = VideoState.ActivePageOffset;
  const int32_t w = cx2 - cx1 + 1;
  if (!VideoState.PlanarLayout) {
    for (int32_t py = cy1; py <= cy2; ++py)
      for (int32_t k = 0; k < w; ++k) put(uint16_t(page + VideoState.LineOffsets[py] + cx1 + k), k, py - cy1);
    return;
  }
  // One plane at a time, its map mask set through the ports, left to right in it.
  for (int32_t p = 0; p < 4; ++p) {
    platform::OutB(0x3C4, 2);
    platform::OutB(0x3C5, uint8_t(1u << ((cx1 + p) & 3)));
    for (int32_t py = cy1; py <= cy2; ++py) {
      const uint16_t at = uint16_t(page + VideoState.LineOffsets[py] + (cx1 + p) / 4);
      for (int32_t k = p, m = 0; k < w; k += 4, ++m) put(uint16_t(at + m), k, py - cy1);
    }
  }
  VideoState.WritePlane = uint16_t((cx1 + 3) & 3);
}

}  // namespace zfmx2::reference
