// Strings in an 8×8 font, stretched or shrunk to fill a box, clipped to the clip window.
#include <algorithm>
#include <string>
#include <vector>

#include "modexkit/pc/ports.h"
#include "modexkit/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform/vga/vga.h"

namespace zfmx2 {

namespace {

struct Sampler {
  const uint8_t* font;
  std::string text;
  uint16_t flags;
  uint8_t colour, background;
  std::vector<int32_t> glyphColumn;  // gx of every visible column, left to right

  // Colour to write for glyph row gy and visible column k, or -1 to leave the pixel alone.
  int Pixel(int32_t gy, size_t k) const {
    bool glyph;
    if (gy == 8) {
      glyph = (flags & (kTextNinthRow | kTextUnderline)) == (kTextNinthRow | kTextUnderline);
    } else {
      const int32_t gx = glyphColumn[k];
      const uint8_t ch = uint8_t(text[size_t(gx / 8)]);
      glyph = (font[ch * 8 + gy] & BitMasks[gx % 8]) != 0;
    }
    if (glyph) return (flags & kTextGlyph) ? colour : -1;
    return (flags & kTextBackground) ? background : -1;
  }
};

}  // namespace

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
              const uint8_t* font, uint16_t colour, uint16_t background, std::string_view text) {
  Sampler s{font, std::string(text.substr(0, 255)), flags, uint8_t(colour), uint8_t(background), {}};
  if (VideoState.CurrentMode == 0 || VideoState.CurrentMode > VideoState.ModeCount ||
      (flags & 3) == 0 || s.text.empty() || width == 0 || height == 0)
    return;
  int32_t rows = 8;
  if (flags & kTextNinthRow) {
    height = uint16_t(height + height / 8);
    rows = 9;
    if (height == 0) return;  // the grown height wrapped to 0: nothing to divide by
  }
  const ClipRect& c = VideoState.ClipWindow;
  if (x > c.x2 || y > c.y2 || int32_t(x) + width < c.x1 || int32_t(y) + height < c.y1) return;

  const int32_t hstep = int32_t(s.text.size() * 8 * 65536) / int32_t(width);
  const int32_t vstep = rows * 65536 / int32_t(height);
  const int32_t cx1 = std::max<int32_t>(x, c.x1), cx2 = std::min<int32_t>(x + width - 1, c.x2);
  int32_t cy1 = std::max<int32_t>(y, c.y1), cy2 = std::min<int32_t>(y + height - 1, c.y2);
  cy2 = std::min<int32_t>(cy2, kMaxLines - 1);  // the line table ends at row 599
  if (cx1 > cx2 || cy1 > cy2) return;
  const int32_t hstart = x < cx1 ? (cx1 - x) * hstep : 0;
  const int32_t vstart = y < cy1 ? (cy1 - y) * vstep : 0;

  s.glyphColumn.resize(size_t(cx2 - cx1 + 1));
  for (int32_t k = 0, acc = hstart; k <= cx2 - cx1; ++k, acc += hstep) s.glyphColumn[size_t(k)] = acc >> 16;

  const uint16_t page = VideoState.ActivePageOffset;
  if (!VideoState.PlanarLayout) {
    for (int32_t py = cy1, acc = vstart; py <= cy2; ++py, acc += vstep) {
      const uint16_t row = uint16_t(page + VideoState.LineOffsets[py]);
      for (int32_t px = cx1; px <= cx2; ++px) {
        const int v = s.Pixel(acc >> 16, size_t(px - cx1));
        if (v >= 0) platform::vga::WriteVideo(uint16_t(row + px), uint8_t(v));
      }
    }
    return;
  }
  for (int32_t p = 0; p < 4; ++p) {
    platform::OutB(0x3C4, 2);
    platform::OutB(0x3C5, PlaneMasks[(cx1 + p) & 3]);
    for (int32_t py = cy1, acc = vstart; py <= cy2; ++py, acc += vstep) {
      const uint16_t row = uint16_t(page + VideoState.LineOffsets[py]);
      for (int32_t px = cx1 + p; px <= cx2; px += 4) {
        const int v = s.Pixel(acc >> 16, size_t(px - cx1));
        if (v >= 0) platform::vga::WriteVideo(uint16_t(row + px / 4), uint8_t(v));
      }
    }
  }
  VideoState.WritePlane = uint16_t((cx1 + 3) & 3);
}

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
              platform::FarPtr font, uint16_t colour, uint16_t background, std::string_view text) {
  DrawText(x, y, width, height, flags, platform::MemAt(font), colour, background, text);
}

}  // namespace zfmx2
