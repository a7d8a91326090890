// DrawText's row stores on AVX-512: a screen row's glyph pixels among 64 column bytes are one
// bit test, which is the byte mask of the blend and, with the pixels left alone taken out, of
// the masked store. This file alone is compiled for AVX-512 and only run where the processor
// has it.
#include "text_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

namespace zfmx2::detail {

namespace {

inline uint64_t LowBits(uint32_t n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// Which pixels are stored, by the flags: both kinds, the glyph's, the background's.
enum class Put { Both, Glyph, Ground };

template <Put kPut>
inline __mmask64 Stored(__mmask64 glyph, __mmask64 within) {
  if constexpr (kPut == Put::Both) return within;
  if constexpr (kPut == Put::Glyph) return _kand_mask64(glyph, within);
  return _kandn_mask64(glyph, within);
}

// The row's glyph pixels among 64 column bytes: its bit set, or inverted in the ninth row.
inline __mmask64 GlyphPixels(const uint8_t* columns, __m512i bit, __mmask64 invert) {
  return _kxor_mask64(_mm512_test_epi8_mask(_mm512_loadu_si512(columns), bit), invert);
}

template <Put kPut>
void PlanarAvx512(const TextBox& t) {
  const __m512i glyph = _mm512_set1_epi8(char(t.c.glyph)), ground = _mm512_set1_epi8(char(t.c.ground));
  for (uint32_t r = 0; r < t.rows; ++r) {
    const RowBit rb = RowBitOf(t.acc + int32_t(r) * t.vstep, t.underline);
    const __m512i bit = _mm512_set1_epi8(char(rb.bit));
    const __mmask64 invert = _cvtu64_mask64(rb.invert ? ~uint64_t(0) : 0);
    const uint32_t line = t.page + t.lines[r];
    for (uint32_t p = 0; p < 4; ++p) {
      const uint32_t count = t.count[p];
      if (count == 0) continue;
      const uint32_t at = uint16_t(line + uint32_t(t.offset[p]));
      uint8_t* plane = t.planes[t.plane[p]];
      const uint8_t* col = t.columns + t.at[p];
      if (at + count > 0x10000u) {
        PutBytes(plane, at, 1, 0xFFFF, col, 1, count, rb, t.c);
        continue;
      }
      for (uint32_t m = 0; m < count; m += 64) {
        const __mmask64 k = GlyphPixels(col + m, bit, invert);
        _mm512_mask_storeu_epi8(plane + at + m, Stored<kPut>(k, _cvtu64_mask64(LowBits(count - m))),
                                _mm512_mask_blend_epi8(k, ground, glyph));
      }
    }
  }
}

// Chain-4: plane q's byte at a (a multiple of 4) is the pixel at CPU offset a + q, so 64 bytes
// of the plane from a row's first such byte on line up with the row's column bytes from that
// pixel on, every fourth lane the plane's.
template <Put kPut>
void ChainedAvx512(const TextBox& t) {
  constexpr uint64_t kEveryFourth = 0x1111111111111111ull;
  const __m512i glyph = _mm512_set1_epi8(char(t.c.glyph)), ground = _mm512_set1_epi8(char(t.c.ground));
  // Each plane's share of a row, by where the row starts within four bytes: the same for every
  // row of most boxes, so worked out again only when that changes.
  struct Run {
    uint32_t first, span;  // its first pixel, and 4 x its pixels (0: none)
    uint32_t rest;         // the bytes from its last vector on
    __mmask64 last;        // the lanes of that vector the plane takes
  } runs[4];
  uint32_t phase = 4;
  for (uint32_t r = 0; r < t.rows; ++r) {
    const RowBit rb = RowBitOf(t.acc + int32_t(r) * t.vstep, t.underline);
    const __m512i bit = _mm512_set1_epi8(char(rb.bit));
    const __mmask64 invert = _cvtu64_mask64(rb.invert ? ~uint64_t(0) : 0);
    const uint32_t row = uint32_t(uint16_t(t.page + t.lines[r])) + uint32_t(t.x);
    if ((row & 3) != phase) {
      phase = row & 3;
      for (uint32_t q = 0; q < 4; ++q) {
        Run& run = runs[q];
        run.first = (q - phase) & 3;
        run.span = (t.mapMask & (1u << q)) && run.first < t.width ? 4 * ((t.width - run.first + 3) / 4) : 0;
        run.rest = run.span - 64 * ((run.span - 1) / 64);
        run.last = _cvtu64_mask64(kEveryFourth & LowBits(run.rest));
      }
    }
    for (uint32_t q = 0; q < 4; ++q) {
      const Run& run = runs[q];
      if (run.span == 0) continue;
      // Plane q's first byte of the row: the row's start rounded down to four bytes, or the
      // next four where the row starts past plane q's place in them.
      const uint32_t at = uint16_t(row + run.first) & 0xFFFCu;
      const uint8_t* col = t.columns + run.first;
      if (at + run.span - 4 > 0xFFFFu) {
        PutBytes(t.planes[q], row + run.first, 4, 0xFFFC, col, 4, run.span / 4, rb, t.c);
        continue;
      }
      uint8_t* d = t.planes[q] + at;
      const uint32_t whole = run.span - run.rest;
      for (uint32_t j = 0; j < whole; j += 64) {
        const __mmask64 k = GlyphPixels(col + j, bit, invert);
        _mm512_mask_storeu_epi8(d + j, Stored<kPut>(k, _cvtu64_mask64(kEveryFourth)),
                                _mm512_mask_blend_epi8(k, ground, glyph));
      }
      const __mmask64 k = GlyphPixels(col + whole, bit, invert);
      _mm512_mask_storeu_epi8(d + whole, Stored<kPut>(k, run.last), _mm512_mask_blend_epi8(k, ground, glyph));
    }
  }
}

void PlanarAny(const TextBox& t) {
  (t.c.putGlyph ? (t.c.putGround ? PlanarAvx512<Put::Both> : PlanarAvx512<Put::Glyph>)
                : PlanarAvx512<Put::Ground>)(t);
}
void ChainedAny(const TextBox& t) {
  (t.c.putGlyph ? (t.c.putGround ? ChainedAvx512<Put::Both> : ChainedAvx512<Put::Glyph>)
                : ChainedAvx512<Put::Ground>)(t);
}

// Column bytes by byte permutes over 128 glyph columns: where a pass's pixel is a glyph column
// (step 4, starting on a column) 64 of them are every fourth of 256 bytes, three permutes;
// otherwise 16 at a time, their indices worked out in 32 bits and narrowed to bytes, while 16
// steps span less than 128 columns.
void PickColumnsAvx512(const uint8_t* glyphColumns, int32_t at, int32_t step, uint32_t count, uint8_t* out) {
  if (step == 4 * 65536 && (at & 0xFFFF) == 0) {
    const __m512i every4th =
        _mm512_set_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 124, 120, 116, 112, 108, 104, 100, 96, 92, 88, 84, 80, 76, 72, 68, 64, 60,
                        56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0);
    const __m512i halves = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
    const uint8_t* src = glyphColumns + (at >> 16);
    for (uint32_t m = 0; m < count; m += 64, src += 256) {
      const __m512i lo =
          _mm512_permutex2var_epi8(_mm512_loadu_si512(src), every4th, _mm512_loadu_si512(src + 64));
      const __m512i hi =
          _mm512_permutex2var_epi8(_mm512_loadu_si512(src + 128), every4th, _mm512_loadu_si512(src + 192));
      _mm512_storeu_si512(out + m, _mm512_permutex2var_epi64(lo, halves, hi));
    }
    return;
  }
  if (step <= 0 || 15 * int64_t(step) >= 127 * 65536) {
    PickColumnsPlain(glyphColumns, at, step, count, out);
    return;
  }
  const __m512i steps = _mm512_mullo_epi32(
      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(step));
  for (uint32_t m = 0; m < count; m += 16, at += 16 * step) {
    const int32_t first = at >> 16;
    // The masked forms: GCC 12 warns of the unmasked ones' undefined upper lanes.
    const __m512i index =
        _mm512_sub_epi32(_mm512_maskz_srli_epi32(0xFFFF, _mm512_add_epi32(_mm512_set1_epi32(at), steps), 16),
                         _mm512_set1_epi32(first));
    const __m512i bytes = _mm512_zextsi128_si512(_mm512_maskz_cvtepi32_epi8(0xFFFF, index));
    const uint8_t* src = glyphColumns + first;
    const __m512i v = _mm512_permutex2var_epi8(_mm512_loadu_si512(src), bytes, _mm512_loadu_si512(src + 64));
    _mm512_mask_storeu_epi8(out + m, 0xFFFF, v);
  }
}

}  // namespace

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

TextKernels TextKernelsAvx512() {
  return {PlanarAny, ChainedAny, PickColumnsAvx512,
          modexkit::cpu::GfniSupported() ? GlyphColumnsGfni : nullptr, 127 * 65536 / 15};
}

}  // namespace zfmx2::detail

#else

namespace zfmx2::detail {
TextKernels TextKernelsAvx512() { return {}; }
}  // namespace zfmx2::detail

#endif
