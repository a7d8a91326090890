// DrawText's row stores, one version per instruction set: the plain loops in video/text.cpp,
// 16 lanes of SSE2 (video/text_rows_sse2.cpp, WebAssembly SIMD128 too) and of SSE4.1 with SSSE3
// (video/text_rows_sse41.cpp), 32 of AVX2 and 64 of AVX-512 with masked stores
// (video/text_rows_avx2.cpp, video/text_rows_avx512.cpp). Text is drawn with the kit's vector
// path in use (cpu/cpu_internal.h), which tests and benchmarks may force.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cpu_internal.h"

namespace zfmx2::detail {

// Glyph pixels become `glyph` if `putGlyph`, the others `ground` if `putGround`; the rest stay.
struct RowColours {
  uint8_t glyph, ground;
  bool putGlyph, putGround;
};

// A box of text in the card's plain write state, one byte per pixel of the clipped box from
// a "column byte" whose bit gy is the pixel's glyph column in font row gy.
struct TextBox {
  uint8_t* planes[4];     // the card's planes
  const uint16_t* lines;  // line offsets from the box's first screen row on
  uint32_t rows;          // screen rows
  int32_t acc, vstep;     // screen row r shows font row (acc + r * vstep) >> 16; 8 is the ninth
  bool underline;         // the ninth row all glyph, else all background
  uint32_t page;          // the active page's offset
  int32_t x;              // the box's first screen column
  uint32_t width;         // its pixels across
  RowColours c;
  // Unchained: pass p's count[p] pixels x + p, x + p + 4, ... go to plane plane[p] from offset
  // (page + line + offset[p]) cut to 16 bits; their column bytes lie from columns + at[p].
  // Chain-4: pixel k's column byte is columns[k]; the map mask picks the planes.
  const uint8_t* columns;  // readable 256 bytes past every run shown
  uint32_t at[4], count[4];
  int32_t offset[4];
  uint8_t plane[4];
  uint8_t mapMask;
};

using DrawBoxFn = void (*)(const TextBox& box);
// `count` column bytes into out[0 ..], byte m glyphColumns[(at + m * step) >> 16]: the glyph
// columns readable 256 bytes past the last one picked, `out` 64 bytes past its last.
using PickColumnsFn = void (*)(const uint8_t* glyphColumns, int32_t at, int32_t step, uint32_t count,
                               uint8_t* out);
// The glyphs of text[0 .. n - 1] as columns, eight bytes a glyph from `out` on: byte c its
// column c from the left, bit gy of it the pixel in font row gy.
using GlyphColumnsFn = void (*)(const uint8_t* font, const char* text, uint32_t n, uint8_t* out);

struct TextKernels {
  DrawBoxFn planar, chained;
  PickColumnsFn pick;
  GlyphColumnsFn glyphColumns;  // null: the plain one
  // The largest step `pick` takes by vector from any start (0: none but a glyph column per
  // four pixels): a planar box stretched further first picks its row's columns at the text's
  // step, then each pass's from those.
  int32_t pickStep;
};

// The path's kernels, the plain ones filled in where it has none of its own.
TextKernels TextKernelsFor(modexkit::cpu::VectorPath path);
// Those of the kit's vector path in use, forced or not.
const TextKernels& ActiveTextKernels();

TextKernels TextKernelsSse2();
TextKernels TextKernelsSse41();
TextKernels TextKernelsAvx2();
TextKernels TextKernelsAvx512();
void PickColumnsPlain(const uint8_t* glyphColumns, int32_t at, int32_t step, uint32_t count, uint8_t* out);
#if defined(__x86_64__) || defined(__i386__)
// Needs GFNI besides AVX-512: asked apart, as some AVX-512 processors lack it.
void GlyphColumnsGfni(const uint8_t* font, const char* text, uint32_t n, uint8_t* out);
#endif

// The rest is the byte-by-byte fallback every path shares; internal to each file that uses it,
// as some of them are built for instruction sets the processor may lack.
namespace {

// Which bit of a column byte a screen row shows, and FFh where its pixels are all inverted:
// the ninth row tests no bit and is all glyph (inverted) when underlined.
struct RowBit {
  uint8_t bit, invert;
};
inline RowBit RowBitOf(int32_t acc, bool underline) {
  const int32_t gy = acc >> 16;
  if (gy < 8) return {uint8_t(1u << gy), 0};
  return {0, uint8_t(underline ? 0xFF : 0)};
}

inline uint8_t PixelOf(uint8_t column, RowBit rb, const RowColours& c, uint8_t old) {
  const bool glyph = ((column & rb.bit) != 0) != (rb.invert != 0);
  if (glyph) return c.putGlyph ? c.glyph : old;
  return c.putGround ? c.ground : old;
}

// `count` pixels from column bytes `columnStep` apart into plane offsets at, at + step, ...,
// each cut to 16 bits and then to `mask`: rows that wrap the 64 KB window, and row ends.
inline void PutBytes(uint8_t* plane, uint32_t at, uint32_t step, uint16_t mask, const uint8_t* columns,
                     uint32_t columnStep, uint32_t count, RowBit rb, const RowColours& c) {
  for (uint32_t m = 0; m < count; ++m) {
    uint8_t& d = plane[uint16_t(at + m * step) & mask];
    d = PixelOf(columns[m * columnStep], rb, c, d);
  }
}

}  // namespace

}  // namespace zfmx2::detail
