// DrawText for any write state: the glyph rows worked out once per box as bytes, then every
// pixel through the card's write path (planar rows with a plain write as a masked byte copy).
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"
#include "text_general.h"

namespace zfmx2::detail {

namespace {

struct Sampler {
  const uint8_t* font;
  std::string_view text;  // at most 255 characters
  uint16_t flags;
  uint8_t colour, background;
  std::vector<uint16_t> glyphOffset;  // font offset of the glyph under every visible column
  std::vector<uint8_t> glyphShift;    // and the shift that brings its glyph column's bit to bit 0

  static constexpr uint64_t kOnes = 0x0101010101010101ull;
  // What a glyph pixel and a background pixel become: the colour to write, and FFh in `keep`
  // where the pixel is left alone (its colour then 0). Eight copies, one per byte.
  uint64_t GlyphColour() const { return (flags & kTextGlyph) ? colour * kOnes : 0; }
  uint64_t GlyphKeep() const { return (flags & kTextGlyph) ? 0 : ~uint64_t(0); }
  uint64_t GroundColour() const { return (flags & kTextBackground) ? background * kOnes : 0; }
  uint64_t GroundKeep() const { return (flags & kTextBackground) ? 0 : ~uint64_t(0); }

  // The eight font rows at the visible columns first, first + step, ...: `count` pixels of
  // each, row gy at colourOut + gy * pitch (keepOut likewise). A column's glyph is one 8-byte
  // read, its bit picked out of all eight rows together; without branches, as glyph and
  // background pixels alternate at random.
  void Rows(size_t first, size_t step, size_t count, size_t pitch, uint8_t* colourOut,
            uint8_t* keepOut) const {
    const uint64_t glyphColour = GlyphColour(), glyphKeep = GlyphKeep();
    const uint64_t groundColour = GroundColour(), groundKeep = GroundKeep();
    for (size_t m = 0, k = first; m < count; ++m, k += step) {
      const uint8_t* glyph = font + glyphOffset[k];
      uint64_t rows = 0;  // byte gy holds font row gy
      for (int gy = 0; gy < 8; ++gy) rows |= uint64_t(glyph[gy]) << (8 * gy);
      const uint64_t g = ((rows >> glyphShift[k]) & kOnes) * 0xFF;
      const uint64_t c = (glyphColour & g) | (groundColour & ~g), keep = (glyphKeep & g) | (groundKeep & ~g);
      for (size_t gy = 0; gy < 8; ++gy) {
        colourOut[gy * pitch + m] = uint8_t(c >> (8 * gy));
        keepOut[gy * pitch + m] = uint8_t(keep >> (8 * gy));
      }
    }
  }

  // The ninth row: all glyph where the underline is on, else all background.
  void NinthRow(size_t count, uint8_t* colourOut, uint8_t* keepOut) const {
    const bool underline = (flags & (kTextNinthRow | kTextUnderline)) == (kTextNinthRow | kTextUnderline);
    std::memset(colourOut, uint8_t(underline ? GlyphColour() : GroundColour()), count);
    std::memset(keepOut, uint8_t(underline ? GlyphKeep() : GroundKeep()), count);
  }
};

}  // namespace

void DrawTextGeneral(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
                     const uint8_t* font, uint16_t colour, uint16_t background, std::string_view text) {
  detail::CheckDrawing("zfmx2::DrawText");
  Sampler s{font, text.substr(0, 255), flags, uint8_t(colour), uint8_t(background), {}, {}};
  if (VideoState.CurrentMode == 0 || VideoState.CurrentMode > VideoState.ModeCount || (flags & 3) == 0 ||
      s.text.empty() || width == 0 || height == 0)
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

  s.glyphOffset.resize(size_t(cx2 - cx1 + 1));
  s.glyphShift.resize(size_t(cx2 - cx1 + 1));
  for (int32_t k = 0, acc = hstart; k <= cx2 - cx1; ++k, acc += hstep) {
    const int32_t gx = acc >> 16;
    s.glyphOffset[size_t(k)] = uint16_t(uint8_t(s.text[size_t(gx / 8)]) * 8);
    s.glyphShift[size_t(k)] = uint8_t(7 - gx % 8);  // bit 7 is the glyph's left column
  }

  // The glyph rows' pixels across the box are worked out once, however many screen rows show
  // them, and kept pass by pass: the colour to write and whether the pixel is left alone.
  const uint32_t w = uint32_t(cx2 - cx1 + 1);
  uint32_t passStart[5] = {0, 0, 0, 0, w};
  if (VideoState.PlanarLayout) {
    for (uint32_t p = 1; p < 4; ++p) passStart[p] = passStart[p - 1] + (w + 4 - p) / 4;
  }
  std::vector<uint8_t> rowColour(size_t(rows) * w), rowKeep(size_t(rows) * w);
  bool fontRowsDone = false, ninthRowDone = false;
  auto rowOf = [&](int32_t gy) -> size_t {
    const size_t base = size_t(gy) * w;
    if (gy < 8 && !fontRowsDone) {
      if (VideoState.PlanarLayout) {
        for (uint32_t p = 0; p < 4; ++p)
          s.Rows(p, 4, passStart[p + 1] - passStart[p], w, rowColour.data() + passStart[p],
                 rowKeep.data() + passStart[p]);
      } else {
        s.Rows(0, 1, w, w, rowColour.data(), rowKeep.data());
      }
      fontRowsDone = true;
    } else if (gy == 8 && !ninthRowDone) {
      s.NinthRow(w, rowColour.data() + base, rowKeep.data() + base);
      ninthRowDone = true;
    }
    return base;
  };

  const uint16_t page = VideoState.ActivePageOffset;
  if (!VideoState.PlanarLayout) {
    for (int32_t py = cy1, acc = vstart; py <= cy2; ++py, acc += vstep) {
      const uint16_t row = uint16_t(page + VideoState.LineOffsets[py]);
      const size_t base = rowOf(acc >> 16);
      for (uint32_t k = 0; k < w; ++k) {
        if (!rowKeep[base + k])
          platform::vga::WriteVideo(uint16_t(row + cx1 + int32_t(k)), rowColour[base + k]);
      }
    }
    return;
  }
  platform::vga::VgaState& card = platform::vga::State();
  for (uint32_t p = 0; p < 4; ++p) {
    platform::OutB(0x3C4, 2);
    platform::OutB(0x3C5, PlaneMasks[(uint32_t(cx1) + p) & 3]);
    // An unchained plain write stores the byte unchanged into the map mask's planes, so those
    // are written directly; any other register state goes through the card's write path.
    uint8_t* direct[4];
    int planes = 0;
    if (platform::vga::SimpleWrite(card) && (card.seq[4] & 0x08) == 0) {
      for (int q = 0; q < 4; ++q)
        if (card.seq[2] & (1u << q)) direct[planes++] = card.planes[q];
    } else {
      planes = -1;
    }
    const uint32_t count = passStart[p + 1] - passStart[p];
    for (int32_t py = cy1, acc = vstart; py <= cy2; ++py, acc += vstep) {
      const uint16_t at = uint16_t(page + VideoState.LineOffsets[py] + (cx1 + int32_t(p)) / 4);
      const size_t base = rowOf(acc >> 16) + passStart[p];
      const uint8_t* colour = rowColour.data() + base;
      const uint8_t* keep = rowKeep.data() + base;
      if (planes >= 0 && at + count <= 0x10000u) {
        for (int q = 0; q < planes; ++q) {
          uint8_t* __restrict d = direct[q] + at;
          const uint8_t* __restrict c = colour;
          const uint8_t* __restrict k = keep;
          for (uint32_t m = 0; m < count; ++m) d[m] = uint8_t((d[m] & k[m]) | c[m]);
        }
      } else {
        for (uint32_t m = 0; m < count; ++m) {
          if (keep[m]) continue;
          if (planes >= 0) {
            for (int q = 0; q < planes; ++q) direct[q][uint16_t(at + m)] = colour[m];
          } else {
            platform::vga::WriteVideo(uint16_t(at + m), colour[m]);
          }
        }
      }
    }
  }
  VideoState.WritePlane = uint16_t((cx1 + 3) & 3);
}

}  // namespace zfmx2::detail
