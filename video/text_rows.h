// DrawText's row stores, one version per instruction set: the plain loops in video/text.cpp
// and, where the processor has AVX-512, masked byte stores (video/text_rows_avx512.cpp). The
// best one is taken at the first text drawn; tests and benchmarks may force any supported one.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zfmx2::detail {

enum class TextPath : uint8_t { Plain, Avx512 };
constexpr TextPath kTextPaths[] = {TextPath::Plain, TextPath::Avx512};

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
// Into the plane bytes d[0 .. count - 1].
using PutRowFn = void (*)(uint8_t* d, const uint8_t* bits, uint32_t count, const RowColours& c);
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

#if defined(__x86_64__) || defined(__i386__)
// Needs GFNI besides AVX-512: asked apart, as some AVX-512 processors lack it.
void GlyphColumnsGfni(const uint8_t* font, const char* text, uint32_t n, uint8_t* out);
void PassBitsAvx512(const uint8_t* columns, int32_t at, int32_t step, uint32_t count, uint8_t* out, size_t pitch);
void PutRowAvx512(uint8_t* d, const uint8_t* bits, uint32_t count, const RowColours& c);
void PutRowChainedAvx512(uint8_t* d, const uint8_t* bits, uint32_t count, const RowColours& c);
#endif

}  // namespace zfmx2::detail
