// Strings in an 8×8 font, stretched or shrunk to fill a box, clipped to the clip window.
//
// With the card's write path in its plain state the text is stored straight into the planes:
// each font row across the box is worked out once as bits, eight pass bytes to a bit byte, and
// every screen row turns its glyph row's bits into bytes eight at a time. Any other write state
// goes through the card pixel by pixel (video/text_reference.cpp). Where the processor has
// AVX-512 the rows are masked stores of the bits as they stand (video/text_rows_avx512.cpp).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "modexkit/pc/ports.h"
#include "modexkit/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform/vga/vga.h"
#include "video/checks.h"
#include "video/text_reference.h"
#include "video/text_rows.h"
#include "video/zfmx2_internal.h"

namespace zfmx2 {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Byte i is FFh where bit i of the index is set: eight glyph bits as eight byte masks.
constexpr std::array<uint64_t, 256> kBitBytes = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t i = 0; i < 8; ++i)
      if (b & (1u << i)) t[b] |= uint64_t(0xFF) << (8 * i);
  return t;
}();

// Byte i of a word is the byte at p + i: the machines this runs on are little-endian.
static_assert(std::endian::native == std::endian::little);
inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
// The first n < 8 bytes.
inline uint64_t LoadN(const uint8_t* p, uint32_t n) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}
inline void StoreN(uint8_t* p, uint64_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// What glyph and background pixels become: the colour written, and FFh in `keep` where the
// pixel is left alone (its colour then 0); eight copies, one per byte.
struct Colours {
  uint64_t glyph, glyphKeep, ground, groundKeep;
  bool opaque;  // both kinds written: nothing is kept
  // Eight pixels from their glyph masks, merged into what `old` holds.
  uint64_t Pixels(uint64_t e, uint64_t old) const {
    const uint64_t c = (glyph & e) | (ground & ~e);
    return opaque ? c : c | (old & ((glyphKeep & e) | (groundKeep & ~e)));
  }
};

// Bytes 0..n-1 set, for 0 < n < 8.
inline uint64_t LowBytes(uint32_t n) { return (uint64_t(1) << (8 * n)) - 1; }

// One pass's bytes of one screen row into plane bytes one apart, `bits` holding a glyph bit
// per byte. With `Padded`, the plane has room for the last group whole: the bytes past the
// row are stored back as they were.
template <bool Opaque, bool Padded>
void PutRow(uint8_t* __restrict d, const uint8_t* __restrict bits, uint32_t count, const Colours& c) {
  uint32_t m = 0;
  for (; m + 8 <= count; m += 8, ++bits) {
    const uint64_t e = kBitBytes[*bits];
    Store8(d + m, c.Pixels(e, Opaque ? 0 : Load8(d + m)));
  }
  if (m == count) return;
  const uint32_t n = count - m;
  if constexpr (Padded) {
    const uint64_t old = Load8(d + m), mine = LowBytes(n);
    Store8(d + m, (c.Pixels(kBitBytes[*bits], old) & mine) | (old & ~mine));
  } else {
    StoreN(d + m, c.Pixels(kBitBytes[*bits], Opaque ? 0 : LoadN(d + m, n)), n);
  }
}

// The same into every fourth plane byte from d on: chain-4's share of a pass.
template <bool Opaque>
void PutRowChained(uint8_t* __restrict d, const uint8_t* __restrict bits, uint32_t count, const Colours& c) {
  for (uint32_t m = 0; m < count; m += 8, ++bits, d += 32) {
    const uint32_t n = std::min<uint32_t>(8, count - m);
    uint64_t old = 0;
    if constexpr (!Opaque) {
      for (uint32_t i = 0; i < n; ++i) old |= uint64_t(d[4 * i]) << (8 * i);
    }
    const uint64_t v = c.Pixels(kBitBytes[*bits], old);
    for (uint32_t i = 0; i < n; ++i) d[4 * i] = uint8_t(v >> (8 * i));
  }
}

// The same bytes at offsets at, at + step, ... of a plane, each offset cut to 16 bits and then
// to `mask`: rows that wrap the video window.
void PutBytes(uint8_t* plane, uint32_t at, uint32_t step, uint16_t mask, const uint8_t* bits, uint32_t count,
              const Colours& c) {
  for (uint32_t m = 0; m < count; m += 8, ++bits) {
    const uint64_t e = kBitBytes[*bits];
    const uint32_t n = std::min<uint32_t>(8, count - m);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t& d = plane[uint16_t(at + (m + i) * step) & mask];
      d = uint8_t(c.Pixels(e >> (8 * i), d));
    }
  }
}

// A wrapping row for the vector pass stores: byte by byte, each offset cut to 16 bits.
void WrapRow(uint8_t* plane, uint32_t at, const uint8_t* bits, uint32_t count, const detail::RowColours& rc) {
  const Colours c{rc.putGlyph ? rc.glyph * kOnes : 0, rc.putGlyph ? 0 : ~uint64_t(0),
                  rc.putGround ? rc.ground * kOnes : 0, rc.putGround ? 0 : ~uint64_t(0), rc.putGlyph && rc.putGround};
  PutBytes(plane, at, 1, 0xFFFF, bits, count, c);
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

// A pass's bit bytes for the eight font rows, row gy at out + gy * pitch: eight of its columns
// at a time (the glyph column bytes at `at`, `at` + step, ... in 16.16), byte i column i, turned
// into byte gy their pixels in font row gy.
void PassBits(const uint8_t* __restrict columns, int32_t at, int32_t step, uint32_t count, uint8_t* __restrict out,
              size_t pitch) {
  for (uint32_t m = 0; m < count; m += 8, ++out) {
    const uint32_t n = std::min<uint32_t>(8, count - m);
    uint64_t acc = 0;
    if (n == 8) {
      for (uint32_t i = 0; i < 8; ++i, at += step) acc |= uint64_t(columns[at >> 16]) << (8 * i);
    } else {
      for (uint32_t i = 0; i < n; ++i, at += step) acc |= uint64_t(columns[at >> 16]) << (8 * i);
    }
    acc = Transpose(acc);
    for (uint32_t gy = 0; gy < 8; ++gy) out[gy * pitch] = uint8_t(acc >> (8 * gy));
  }
}

void GlyphColumns(const uint8_t* font, const char* text, uint32_t n, uint8_t* out) {
  for (uint32_t i = 0; i < n; ++i, out += 8)
    Store8(out, __builtin_bswap64(Transpose(Load8(font + uint32_t(uint8_t(text[i])) * 8))));
}

// A path's steps; where the stores are null the plain loops below choose their own per call.
struct RowPutters {
  detail::PutRowChainedFn chained;
  detail::PassBitsFn passBits;
  detail::GlyphColumnsFn glyphColumns;
  detail::PutPassFn pass;
};

RowPutters PuttersFor(detail::TextPath path) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == detail::TextPath::Avx512) {
    __builtin_cpu_init();
    return {detail::PutRowChainedAvx512, detail::PassBitsAvx512,
            __builtin_cpu_supports("gfni") ? detail::GlyphColumnsGfni : GlyphColumns, detail::PutPassAvx512};
  }
#endif
  (void)path;
  return {nullptr, PassBits, GlyphColumns, nullptr};
}

detail::TextPath BestTextPath() {
  return detail::TextPathSupported(detail::TextPath::Avx512) ? detail::TextPath::Avx512 : detail::TextPath::Plain;
}

// Written by ForceTextPath and ResetTextPath only: a machine property, not program state.
detail::TextPath& ActivePath() {
  static detail::TextPath path = BestTextPath();
  return path;
}
RowPutters& ActivePutters() {
  static RowPutters putters = PuttersFor(ActivePath());
  return putters;
}

struct Scratch {
  std::vector<uint8_t> columns;  // per glyph column shown, its eight pixels as bits
  std::vector<uint8_t> bits;     // per glyph row, the four passes' bit bytes one after the other
};

Scratch& Buffers() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

namespace detail {

const char* TextPathName(TextPath path) {
  switch (path) {
    case TextPath::Plain: return "plain";
    case TextPath::Sse2: return "sse2";
    case TextPath::Avx2: return "avx2";
    case TextPath::Avx512: return "avx512";
  }
  return "?";
}

bool TextPathSupported(TextPath path) {
  if (path == TextPath::Plain) return true;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return path == TextPath::Avx512 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

TextPath ActiveTextPath() { return ActivePath(); }

bool ForceTextPath(TextPath path) {
  if (!TextPathSupported(path)) return false;
  ActivePath() = path;
  ActivePutters() = PuttersFor(path);
  return true;
}

void ResetTextPath() { ForceTextPath(BestTextPath()); }

}  // namespace detail

void DrawText(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags,
              const uint8_t* font, uint16_t colour, uint16_t background, std::string_view text) {
  // Unchained planes or chain-4, each with the plain write: the bytes land unchanged in the
  // planes the map mask enables, so they are stored there directly.
  platform::vga::VgaState& card = platform::vga::State();
  const bool chain4 = (card.seq[4] & 0x08) != 0;
  if (!platform::vga::SimpleWrite(card) || chain4 == (VideoState.PlanarLayout != 0)) {
    reference::DrawText(x, y, width, height, flags, font, colour, background, text);
    return;
  }
  detail::CheckDrawing("zfmx2::DrawText");
  text = text.substr(0, 255);
  if (VideoState.CurrentMode == 0 || VideoState.CurrentMode > VideoState.ModeCount ||
      (flags & 3) == 0 || text.empty() || width == 0 || height == 0)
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

  // Pass p holds the box's columns p, p + 4, ...: a VGA plane's bytes in planar memory, and in
  // chain-4 memory too, where they lie four plane bytes apart.
  const uint32_t w = uint32_t(cx2 - cx1 + 1);
  uint32_t count[4], groups[4], passBits[5] = {0, 0, 0, 0, 0};
  for (uint32_t p = 0; p < 4; ++p) {
    count[p] = (w + 3 - p) / 4;
    groups[p] = (count[p] + 7) / 8;
    passBits[p + 1] = passBits[p] + groups[p];
  }
  const uint32_t rowBits = passBits[4];
  // The font rows, if some screen row shows one, and the ninth row, if one shows it.
  const int32_t gyFirst = vstart >> 16, gyLast = (vstart + (cy2 - cy1) * vstep) >> 16;
  std::vector<uint8_t>& bits = Buffers().bits;
  // Eight bytes past the last row: the vector stores read the bits a word at a time.
  if (bits.size() < 9 * size_t(rowBits) + 8) bits.resize(9 * size_t(rowBits) + 8);
  if (gyFirst < 8) {
    // Each glyph column the box shows as one byte, bit gy its pixel in font row gy: a glyph's
    // eight rows turned into its eight columns at once (bit 7 of a font row is its left column).
    const int32_t gxFirst = hstart >> 16, gxLast = (hstart + int32_t(w - 1) * hstep) >> 16;
    const int32_t base = gxFirst & ~7;
    std::vector<uint8_t>& columns = Buffers().columns;
    // 256 bytes to spare: the vector bit step reads up to four 64-byte words from a column on.
    if (columns.size() < size_t(gxLast - base + 8 + 256)) columns.resize(size_t(gxLast - base + 8 + 256));
    ActivePutters().glyphColumns(font, text.data() + (gxFirst >> 3), uint32_t((gxLast >> 3) - (gxFirst >> 3) + 1),
                                 columns.data());
    const detail::PassBitsFn passBitsOf = ActivePutters().passBits;
    for (uint32_t p = 0; p < 4; ++p)
      passBitsOf(columns.data(), hstart - (base << 16) + int32_t(p) * hstep, 4 * hstep, count[p],
               bits.data() + passBits[p], rowBits);
  }
  if (gyLast == 8) {
    // The ninth row: all glyph where the underline is on, else all background.
    const bool underline = (flags & kTextUnderline) != 0;
    std::memset(bits.data() + 8 * size_t(rowBits), underline ? 0xFF : 0x00, rowBits);
  }

  const Colours c{(flags & kTextGlyph) ? uint8_t(colour) * kOnes : 0,
                  (flags & kTextGlyph) ? 0 : ~uint64_t(0),
                  (flags & kTextBackground) ? uint8_t(background) * kOnes : 0,
                  (flags & kTextBackground) ? 0 : ~uint64_t(0), (flags & 3) == 3};
  const detail::RowColours rc{uint8_t(colour), uint8_t(background), (flags & kTextGlyph) != 0,
                              (flags & kTextBackground) != 0};
  const RowPutters putters = ActivePutters();
  const uint16_t page = VideoState.ActivePageOffset;
  if (chain4) {
    // A CPU write at offset o goes to plane o & 3 at o & FFFCh, if the map mask enables it.
    const uint8_t mask = card.seq[2];
    for (int32_t py = cy1, acc = vstart; py <= cy2; ++py, acc += vstep) {
      const uint8_t* rowOf = bits.data() + size_t(acc >> 16) * rowBits;
      const uint32_t row = uint32_t(uint16_t(page + VideoState.LineOffsets[py])) + uint32_t(cx1);
      for (uint32_t p = 0; p < 4 && p < w; ++p) {
        const uint32_t plane = (row + p) & 3;
        if (!(mask & (1u << plane))) continue;
        const uint32_t at = uint16_t(row + p) & 0xFFFCu;
        const uint8_t* b = rowOf + passBits[p];
        if (at + 4 * (count[p] - 1) > 0xFFFFu) {
          PutBytes(card.planes[plane], row + p, 4, 0xFFFC, b, count[p], c);
        } else if (putters.chained) {
          putters.chained(card.planes[plane] + at, b, count[p], rc);
        } else if (c.opaque) {
          PutRowChained<true>(card.planes[plane] + at, b, count[p], c);
        } else {
          PutRowChained<false>(card.planes[plane] + at, b, count[p], c);
        }
      }
    }
    return;
  }
  for (uint32_t p = 0; p < 4; ++p) {
    platform::OutB(0x3C4, 2);
    platform::OutB(0x3C5, PlaneMasks[(uint32_t(cx1) + p) & 3]);
    uint8_t* direct[4];
    int planes = 0;
    for (int q = 0; q < 4; ++q)
      if (card.seq[2] & (1u << q)) direct[planes++] = card.planes[q];
    if (count[p] == 0) continue;
    if (putters.pass) {
      putters.pass(direct, planes, uint32_t(page + (cx1 + int32_t(p)) / 4), VideoState.LineOffsets + cy1,
                   uint32_t(cy2 - cy1 + 1), vstart, vstep, bits.data() + passBits[p], rowBits, count[p], rc, WrapRow);
      continue;
    }
    for (int32_t py = cy1, acc = vstart; py <= cy2; ++py, acc += vstep) {
      const uint16_t at = uint16_t(page + VideoState.LineOffsets[py] + (cx1 + int32_t(p)) / 4);
      const uint8_t* b = bits.data() + size_t(acc >> 16) * rowBits + passBits[p];
      const bool padded = at + 8 * groups[p] <= 0x10000u;
      for (int q = 0; q < planes; ++q) {
        if (at + count[p] > 0x10000u) {
          PutBytes(direct[q], at, 1, 0xFFFF, b, count[p], c);
        } else if (padded) {
          (c.opaque ? PutRow<true, true> : PutRow<false, true>)(direct[q] + at, b, count[p], c);
        } else {
          (c.opaque ? PutRow<true, false> : PutRow<false, false>)(direct[q] + at, b, count[p], c);
        }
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
