// DrawText's row stores on AVX-512: a glyph row's bits are a byte mask as they stand, so a
// pass row is one blend and one masked store per 64 pixels (16 in chain-4, spread one byte in
// four). This file alone is compiled for AVX-512 and only run where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#include "video/text_rows.h"

namespace zfmx2::detail {

namespace {

inline uint64_t LowBits(uint32_t n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

}  // namespace

void PutPassAvx512(uint8_t* const* planes, int planeCount, uint32_t base, const uint16_t* lineOffsets, uint32_t rows,
                   int32_t acc, int32_t vstep, const uint8_t* bits, size_t rowBits, uint32_t count,
                   const RowColours& c, WrapRowFn wrap) {
  const __m512i glyph = _mm512_set1_epi8(char(c.glyph)), ground = _mm512_set1_epi8(char(c.ground));
  const uint64_t glyphOn = c.putGlyph ? ~uint64_t(0) : 0, groundOn = c.putGround ? ~uint64_t(0) : 0;
  for (uint32_t r = 0; r < rows; ++r, acc += vstep) {
    const uint32_t at = uint16_t(base + lineOffsets[r]);
    const uint8_t* b = bits + size_t(acc >> 16) * rowBits;
    if (at + count > 0x10000u) {
      for (int q = 0; q < planeCount; ++q) wrap(planes[q], at, b, count, c);
      continue;
    }
    for (uint32_t m = 0; m < count; m += 64, b += 8) {
      uint64_t k;
      std::memcpy(&k, b, 8);
      const uint64_t put = ((k & glyphOn) | (~k & groundOn)) & LowBits(count - m);
      const __m512i v = _mm512_mask_blend_epi8(k, ground, glyph);
      for (int q = 0; q < planeCount; ++q) _mm512_mask_storeu_epi8(planes[q] + at + m, put, v);
    }
  }
}

void PutRowChainedAvx512(uint8_t* d, const uint8_t* bits, uint32_t count, const RowColours& c) {
  const __m512i glyph = _mm512_set1_epi8(char(c.glyph)), ground = _mm512_set1_epi8(char(c.ground));
  constexpr uint64_t kEveryFourth = 0x1111111111111111ull;
  const uint64_t glyphOn = c.putGlyph ? kEveryFourth : 0, groundOn = c.putGround ? kEveryFourth : 0;
  for (uint32_t m = 0; m < count; m += 16, bits += 2) {
    uint16_t b;
    std::memcpy(&b, bits, 2);
    const uint64_t k = _pdep_u64(b, kEveryFourth);
    const uint64_t put = ((k & glyphOn) | (~k & groundOn)) & _pdep_u64(LowBits(count - m), kEveryFourth);
    _mm512_mask_storeu_epi8(d + 4 * m, put, _mm512_mask_blend_epi8(k, ground, glyph));
  }
}

// The affine step's matrix is a glyph (rows reversed: its byte 7 - r is the matrix's row r) and
// its operand byte c the unit bit 7 - c: out bit r of byte c is then bit 7 - c of font row r.
__attribute__((target("gfni"))) void GlyphColumnsGfni(const uint8_t* font, const char* text, uint32_t n,
                                                       uint8_t* out) {
  const __m128i units = _mm_cvtsi64_si128(0x0102040810204080ll);
  for (uint32_t i = 0; i < n; ++i, out += 8) {
    uint64_t glyph;
    std::memcpy(&glyph, font + uint32_t(uint8_t(text[i])) * 8, 8);
    const __m128i m = _mm_cvtsi64_si128(int64_t(__builtin_bswap64(glyph)));
    const uint64_t columns = uint64_t(_mm_cvtsi128_si64(_mm_gf2p8affine_epi64_epi8(units, m, 0)));
    std::memcpy(out, &columns, 8);
  }
}

void PassBitsAvx512(const uint8_t* columns, int32_t at, int32_t step, uint32_t count, uint8_t* out, size_t pitch) {
  alignas(64) uint8_t picked[64] = {};
  for (uint32_t m = 0; m < count; m += 64, out += 8) {
    const uint32_t n = count - m < 64 ? count - m : 64;
    __m512i v;
    if (step == 4 << 16 && (at & 0xFFFF) == 0) {
      // One glyph column per pixel: every fourth byte of the next 256, three permutes.
      const uint8_t* src = columns + (at >> 16);
      const __m512i every4th = _mm512_set_epi8(
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124, 120,
          116, 112, 108, 104, 100, 96, 92, 88, 84, 80, 76, 72, 68, 64, 60, 56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16,
          12, 8, 4, 0);
      const __m512i lo = _mm512_permutex2var_epi8(_mm512_loadu_si512(src), every4th, _mm512_loadu_si512(src + 64));
      const __m512i hi =
          _mm512_permutex2var_epi8(_mm512_loadu_si512(src + 128), every4th, _mm512_loadu_si512(src + 192));
      v = _mm512_permutex2var_epi64(lo, _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11), hi);
      at += int32_t(n) * step;
    } else {
      for (uint32_t i = 0; i < n; ++i, at += step) picked[i] = columns[at >> 16];
      v = _mm512_load_si512(picked);
    }
    // The bytes this group owns, no more: the next pass's bits follow straight after.
    const __mmask16 own = __mmask16((1u << ((n + 7) / 8)) - 1);
    for (uint32_t gy = 0; gy < 8; ++gy) {
      const uint64_t k = _mm512_test_epi8_mask(v, _mm512_set1_epi8(char(1 << gy)));
      _mm_mask_storeu_epi8(out + gy * pitch, own, _mm_cvtsi64_si128(int64_t(k)));
    }
  }
}

}  // namespace zfmx2::detail
#endif
