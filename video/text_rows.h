// DrawText's row stores, one version per instruction set: the plain loops in video/text.cpp
// and, where the processor has AVX-512, masked byte stores (video/text_rows_avx512.cpp). The
// best one is taken at the first text drawn; tests and benchmarks may force any supported one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zfmx2::detail {

enum class TextPath : uint8_t { Plain, Sse2, Avx2, Avx512 };
constexpr TextPath kTextPaths[] = {TextPath::Plain, TextPath::Sse2, TextPath::Avx2, TextPath::Avx512};

const char* TextPathName(TextPath path);
bool TextPathSupported(TextPath path);
TextPath ActiveTextPath();
// Forces a supported path; false (and no change) for one this machine cannot run.
bool ForceTextPath(TextPath path);
void ResetTextPath();

// One screen row's pass: `count` bytes, one per pixel, from the bits at `bits` (pixel m in bit
// m % 8 of byte m / 8; at least eight bytes readable from every group on). Glyph pixels become
// `glyph` if `putGlyph`, the others `ground` if `putGround`; the rest stay as they are.
struct RowColours {
  uint8_t glyph, ground;
  bool putGlyph, putGround;
};
// Into every fourth plane byte d[0], d[4], ... d[4 (count - 1)]: chain-4's share of a pass.
using PutRowChainedFn = void (*)(uint8_t* d, const uint8_t* bits, uint32_t count, const RowColours& c);

// A pass's bits for the eight font rows, row gy at out + gy * pitch: pixel m shows glyph
// column byte columns[(at + m * step) >> 16], whose bit gy is its pixel in font row gy. The
// columns are readable 256 bytes past the last one shown.
using PassBitsFn = void (*)(const uint8_t* columns, int32_t at, int32_t step, uint32_t count, uint8_t* out,
                            size_t pitch);

// The glyphs of text[0 .. n - 1] as columns, eight bytes a glyph from `out` on: byte c its
// column c from the left, bit gy of it the pixel in font row gy.
using GlyphColumnsFn = void (*)(const uint8_t* font, const char* text, uint32_t n, uint8_t* out);

// One pass of the box in unchained planes, stored alike into the `planeCount` planes: screen
// row r at plane offset (base + lineOffsets[r]) cut to 16 bits, showing font row
// (acc + r * vstep) >> 16, whose bits lie at bits + that * rowBits. Rows that run past the end
// of the 64 KB window go to `wrap`, one call per plane.
using WrapRowFn = void (*)(uint8_t* plane, uint32_t at, const uint8_t* bits, uint32_t count, const RowColours& c);
using PutPassFn = void (*)(uint8_t* const* planes, int planeCount, uint32_t base, const uint16_t* lineOffsets,
                           uint32_t rows, int32_t acc, int32_t vstep, const uint8_t* bits, size_t rowBits,
                           uint32_t count, const RowColours& c, WrapRowFn wrap);

#if defined(__x86_64__) || defined(__i386__)
void PutPassAvx512(uint8_t* const* planes, int planeCount, uint32_t base, const uint16_t* lineOffsets, uint32_t rows,
                   int32_t acc, int32_t vstep, const uint8_t* bits, size_t rowBits, uint32_t count,
                   const RowColours& c, WrapRowFn wrap);
// Needs GFNI besides AVX-512: asked apart, as some AVX-512 processors lack it.
void GlyphColumnsGfni(const uint8_t* font, const char* text, uint32_t n, uint8_t* out);
void PassBitsAvx512(const uint8_t* columns, int32_t at, int32_t step, uint32_t count, uint8_t* out, size_t pitch);
void PutRowChainedAvx512(uint8_t* d, const uint8_t* bits, uint32_t count, const RowColours& c);
#endif

}  // namespace zfmx2::detail
