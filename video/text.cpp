// Strings in an 8×8 font, stretched or shrunk to fill a box, clipped to the clip window.
//
// With the card's write path in its plain state the text is stored straight into the planes:
// every pixel the box shows gets its glyph column as a byte once (bit gy its pixel in font row
// gy), and each screen row tests its font row's bit across them, a word or a vector at a time,
// every row of the box in one call of the path's row stores (video/text_rows*.cpp). Any other
// write state goes through the card pixel by pixel (video/text_general.cpp).
#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "cpu_internal.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"
#include "text_general.h"
#include "text_rows.h"

namespace zfmx2 {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Byte i of a word is the byte at p + i: the machines this runs on are little-endian.
static_assert(std::endian::native == std::endian::little);
inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
// What glyph and background pixels become: the colour written, and FFh in `keep` where the
// pixel is left alone (its colour then 0); eight copies, one per byte.
struct Colours {
  uint64_t glyph, glyphKeep, ground, groundKeep;
  explicit Colours(const detail::RowColours& c)
      : glyph(c.putGlyph ? c.glyph * kOnes : 0),
        glyphKeep(c.putGlyph ? 0 : ~uint64_t(0)),
        ground(c.putGround ? c.ground * kOnes : 0),
        groundKeep(c.putGround ? 0 : ~uint64_t(0)) {}
  // Eight pixels from their glyph masks, merged into what `old` holds.
  template <bool Opaque>
  uint64_t Pixels(uint64_t e, uint64_t old) const {
    const uint64_t c = (glyph & e) | (ground & ~e);
    return Opaque ? c : c | (old & ((glyphKeep & e) | (groundKeep & ~e)));
  }
};

// A screen row's test of eight column bytes: FFh in byte i where column byte i has the font
// row's bit; in the ninth row no bit, and all FFh where it is underlined.
struct RowTest {
  uint32_t shift;
  uint64_t ones, invert;
  explicit RowTest(detail::RowBit rb)
      : shift(rb.bit ? uint32_t(std::countr_zero(rb.bit)) : 0),
        ones(rb.bit ? kOnes : 0),
        invert(rb.invert * kOnes) {}
  uint64_t Glyph(uint64_t columns) const { return (((columns >> shift) & ones) * 0xFF) ^ invert; }
};

// Bytes 0..n-1 set, for 0 < n < 8.
inline uint64_t LowBytes(uint32_t n) { return (uint64_t(1) << (8 * n)) - 1; }

template <bool Opaque>
void PlanarPlain(const detail::TextBox& t) {
  const Colours c(t.c);
  for (uint32_t r = 0; r < t.rows; ++r) {
    const detail::RowBit rb = detail::RowBitOf(t.acc + int32_t(r) * t.vstep, t.underline);
    const RowTest test(rb);
    for (uint32_t p = 0; p < 4; ++p) {
      const uint32_t count = t.count[p];
      if (count == 0) continue;
      const uint32_t at = uint16_t(t.page + t.lines[r] + t.offset[p]);
      uint8_t* plane = t.planes[t.plane[p]];
      const uint8_t* col = t.columns + t.at[p];
      if (at + count > 0x10000u) {
        detail::PutBytes(plane, at, 1, 0xFFFF, col, 1, count, rb, t.c);
        continue;
      }
      uint8_t* __restrict d = plane + at;
      uint32_t m = 0;
      for (; m + 8 <= count; m += 8)
        Store8(d + m, c.Pixels<Opaque>(test.Glyph(Load8(col + m)), Opaque ? 0 : Load8(d + m)));
      if (m == count) continue;
      if (at + m + 8 <= 0x10000u) {
        // Room in the plane for a whole word: the bytes past the row go back as they were.
        const uint64_t old = Load8(d + m), mine = LowBytes(count - m);
        Store8(d + m, (c.Pixels<false>(test.Glyph(Load8(col + m)), old) & mine) | (old & ~mine));
      } else {
        detail::PutBytes(plane, at + m, 1, 0xFFFF, col + m, 1, count - m, rb, t.c);
      }
    }
  }
}

// Chain-4: a CPU write at offset o goes to plane o & 3 at o & FFFCh, if the map mask enables
// it, so plane q takes every fourth pixel of a row, one plane byte in four.
//
// Eight of them at a time from four words of a plane, bytes 0 and 4 of each: gathered into one
// word (byte 0 of word j to byte j, byte 4 to byte 4 + j), worked on, and put back. The column
// bytes lie one to a pixel, four apart from a plane's first, so Gather takes them alike.
constexpr uint64_t kPairs = 0x000000FF000000FFull;
inline uint64_t Gather(const uint8_t* p) {
  return (Load8(p) & kPairs) | (Load8(p + 8) & kPairs) << 8 | (Load8(p + 16) & kPairs) << 16 |
         (Load8(p + 24) & kPairs) << 24;
}
// Gather's bytes back where they came from, a byte store each: no plane word is read again.
inline void Scatter(uint8_t* p, uint64_t v) {
  for (int j = 0; j < 4; ++j, p += 8) {
    p[0] = uint8_t(v >> (8 * j));
    p[4] = uint8_t(v >> (8 * j + 32));
  }
}

template <bool Opaque>
void ChainedPlain(const detail::TextBox& t) {
  const Colours c(t.c);
  for (uint32_t r = 0; r < t.rows; ++r) {
    const detail::RowBit rb = detail::RowBitOf(t.acc + int32_t(r) * t.vstep, t.underline);
    const RowTest test(rb);
    const uint32_t row = uint32_t(uint16_t(t.page + t.lines[r])) + uint32_t(t.x);
    for (uint32_t q = 0; q < 4; ++q) {
      const uint32_t first = (q - row) & 3;
      if (!(t.mapMask & (1u << q)) || first >= t.width) continue;
      const uint32_t count = (t.width - first + 3) / 4, at = uint16_t(row + first) & 0xFFFCu;
      const uint8_t* col = t.columns + first;
      if (at + 4 * (count - 1) > 0xFFFFu) {
        detail::PutBytes(t.planes[q], row + first, 4, 0xFFFC, col, 4, count, rb, t.c);
        continue;
      }
      uint8_t* d = t.planes[q] + at;
      uint32_t m = 0;
      for (; m + 8 <= count && at + 4 * m + 32 <= 0x10000u; m += 8)
        Scatter(d + 4 * m, c.Pixels<Opaque>(test.Glyph(Gather(col + 4 * m)), Opaque ? 0 : Gather(d + 4 * m)));
      if (m < count) detail::PutBytes(t.planes[q], at + 4 * m, 4, 0xFFFC, col + 4 * m, 4, count - m, rb, t.c);
    }
  }
}

void ChainedPlainAny(const detail::TextBox& t) {
  (t.c.putGlyph && t.c.putGround ? ChainedPlain<true> : ChainedPlain<false>)(t);
}

void PlanarPlainAny(const detail::TextBox& t) {
  (t.c.putGlyph && t.c.putGround ? PlanarPlain<true> : PlanarPlain<false>)(t);
}

// An 8 x 8 bit matrix, row r in byte r and column k in bit k, transposed.
inline uint64_t Transpose(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

void GlyphColumns(const uint8_t* font, const char* text, uint32_t n, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i, out += 8)
    Store8(out, __builtin_bswap64(Transpose(Load8(font + uint32_t(uint8_t(text[i])) * 8))));
}

// The kernels of the path in use, chosen again at the first text after a test or benchmark
// forces another one; none before the first text.
modexkit::cpu::VectorPath gTextPath = modexkit::cpu::VectorPath(modexkit::cpu::detail::kUnchosen);
detail::TextKernels gTextKernels;

// Sized for the largest box, so that no call asks: 255 glyphs of eight columns, and a column
// byte per pixel of a box at most 64 K pixels wide (the passes' and, for a planar box picked in
// two steps, the row's), each with room for the vector reads past it.
alignas(64) uint8_t gGlyphColumns[255 * 8 + 512];
alignas(64) uint8_t gColumns[65536 + 1024];
alignas(64) uint8_t gRowColumns[65536 + 1024];

}  // namespace

namespace detail {

TextKernels TextKernelsFor(modexkit::cpu::VectorPath path) {
  using modexkit::cpu::VectorPath;
  TextKernels k{PlanarPlainAny, ChainedPlainAny, PickColumnsPlain, GlyphColumns, 0};
  switch (path) {
    case VectorPath::Plain:
      break;
    case VectorPath::Sse2:
      k = TextKernelsSse2();
      break;
    case VectorPath::Sse41:
      k = TextKernelsSse41();
      break;
    case VectorPath::Avx2:
      k = TextKernelsAvx2();
      break;
    case VectorPath::Avx512:
      k = TextKernelsAvx512();
      break;
  }
  if (!k.glyphColumns) k.glyphColumns = GlyphColumns;
  return k;
}

const TextKernels& ActiveTextKernels() {
  if (const modexkit::cpu::VectorPath now = modexkit::cpu::ActiveVectorPath(); now != gTextPath)
      [[unlikely]] {
    gTextKernels = TextKernelsFor(now);
    gTextPath = now;
  }
  return gTextKernels;
}

void PickColumnsPlain(const uint8_t* glyphColumns, int32_t at, int32_t step, uint32_t count, uint8_t* out) {
  for (uint32_t m = 0; m < count; ++m, at += step) out[m] = glyphColumns[at >> 16];
}

}  // namespace detail

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags, const uint8_t* font,
              uint16_t colour, uint16_t background, std::string_view text) {
  // Unchained planes or chain-4, each with the plain write: the bytes land unchanged in the
  // planes the map mask enables, so they are stored there directly.
  platform::vga::VgaState& card = platform::vga::State();
  const bool chain4 = (card.seq[4] & 0x08) != 0;
  // The planar passes set the map mask through the ports; only the card's own are foreseeable.
  const platform::vga::SequencerPorts ports =
      chain4 ? platform::vga::SequencerPorts::Plain : platform::vga::SequencerPortsState();
  if (!platform::vga::SimpleWrite(card) || chain4 == (VideoState.PlanarLayout != 0) ||
      ports == platform::vga::SequencerPorts::Elsewhere) {
    detail::DrawTextGeneral(x, y, width, height, flags, font, colour, background, text);
    return;
  }
  detail::CheckDrawing("zfmx2::DrawText");
  text = text.substr(0, 255);
  if (VideoState.CurrentMode == 0 || VideoState.CurrentMode > VideoState.ModeCount || (flags & 3) == 0 ||
      text.empty() || width == 0 || height == 0)
    return;
  int32_t rows = 8;
  if (flags & kTextNinthRow) {
    height = uint16_t(height + height / 8);
    rows = 9;
    if (height == 0) return;  // the grown height wrapped to 0: nothing to divide by
  }
  const ClipRect& clip = VideoState.ClipWindow;
  if (x > clip.x2 || y > clip.y2 || int32_t(x) + width < clip.x1 || int32_t(y) + height < clip.y1) return;

  const int32_t hstep = int32_t(text.size() * 8 * 65536) / int32_t(width);
  const int32_t vstep = rows * 65536 / int32_t(height);
  const int32_t cx1 = std::max<int32_t>(x, clip.x1), cx2 = std::min<int32_t>(x + width - 1, clip.x2);
  int32_t cy1 = std::max<int32_t>(y, clip.y1), cy2 = std::min<int32_t>(y + height - 1, clip.y2);
  cy2 = std::min<int32_t>(cy2, kMaxLines - 1);  // the line table ends at row 599
  if (cx1 > cx2 || cy1 > cy2) return;
  const int32_t hstart = x < cx1 ? (cx1 - x) * hstep : 0;
  const int32_t vstart = y < cy1 ? (cy1 - y) * vstep : 0;

  const detail::TextKernels& kernels = detail::ActiveTextKernels();
  detail::TextBox box;
  box.lines = VideoState.LineOffsets + cy1;
  box.rows = uint32_t(cy2 - cy1 + 1);
  box.acc = vstart;
  box.vstep = vstep;
  box.underline = (flags & kTextUnderline) != 0;
  box.page = VideoState.ActivePageOffset;
  box.x = cx1;
  box.width = uint32_t(cx2 - cx1 + 1);
  box.c = {uint8_t(colour), uint8_t(background), (flags & kTextGlyph) != 0, (flags & kTextBackground) != 0};
  for (int q = 0; q < 4; ++q) box.planes[q] = card.planes[q];

  // Each glyph column the box shows as one byte, bit gy its pixel in font row gy: a glyph's
  // eight rows turned into its eight columns at once (bit 7 of a font row is its left column).
  const int32_t gxFirst = hstart >> 16, gxLast = (hstart + int32_t(box.width - 1) * hstep) >> 16;
  const int32_t base = gxFirst & ~7;
  kernels.glyphColumns(font, text.data() + (gxFirst >> 3), uint32_t((gxLast >> 3) - (gxFirst >> 3) + 1),
                       gGlyphColumns);
  const int32_t start = hstart - (base << 16);

  if (chain4) {
    box.mapMask = card.seq[2];
    if (hstep == 65536 && (start & 0xFFFF) == 0) {
      box.columns = gGlyphColumns + (start >> 16);  // a glyph column a pixel, as they stand
    } else {
      kernels.pick(gGlyphColumns, start, hstep, box.width, gColumns);
      box.columns = gColumns;
    }
    kernels.chained(box);
    return;
  }
  // Pass p holds the box's columns p, p + 4, ...: one VGA plane's bytes, the map mask set for
  // each by the port writes the pixel-by-pixel drawing makes. Where nothing but the card sees
  // them, only their end state is set.
  if (ports == platform::vga::SequencerPorts::Plain) {
    card.seqIndex = 2;
    card.seq[2] = PlaneMasks[(uint32_t(cx1) + 3) & 3];
  } else {
    for (uint32_t p = 0; p < 4; ++p) {
      platform::OutB(0x3C4, 2);
      platform::OutB(0x3C5, PlaneMasks[(uint32_t(cx1) + p) & 3]);
    }
  }
  for (uint32_t p = 0, at = 0; p < 4; ++p) {
    box.count[p] = (box.width + 3 - p) / 4;
    box.at[p] = at;
    at += (box.count[p] + 63) & ~63u;
    box.offset[p] = (cx1 + int32_t(p)) / 4;
    box.plane[p] = uint8_t((uint32_t(cx1) + p) & 3);
  }
  box.columns = gColumns;
  const bool columnPerPixel = hstep == 65536 && (start & 0xFFFF) == 0;
  if (!columnPerPixel && hstep <= kernels.pickStep && 4 * int64_t(hstep) > kernels.pickStep) {
    // Too far apart for the path's vector pick at four pixels a step, near enough at one.
    kernels.pick(gGlyphColumns, start, hstep, box.width, gRowColumns);
    for (uint32_t p = 0; p < 4; ++p)
      kernels.pick(gRowColumns, int32_t(p) << 16, 4 * 65536, box.count[p], gColumns + box.at[p]);
  } else {
    for (uint32_t p = 0; p < 4; ++p)
      kernels.pick(gGlyphColumns, start + int32_t(p) * hstep, 4 * hstep, box.count[p], gColumns + box.at[p]);
  }
  kernels.planar(box);
  VideoState.WritePlane = uint16_t((cx1 + 3) & 3);
}

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags, platform::FarPtr font,
              uint16_t colour, uint16_t background, std::string_view text) {
  DrawText(x, y, width, height, flags, platform::MemAt(font), colour, background, text);
}

}  // namespace zfmx2
