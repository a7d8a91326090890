// The plane kernels on 64 lanes of AVX-512 (BW for byte masks, VBMI for the byte permute);
// this file alone is compiled for them and only run where the processor has them.
#if defined(__x86_64__) || defined(__i386__)
// GCC 12 takes the deliberately undefined source of some AVX-512 intrinsics for an
// uninitialised variable.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "engine/plane_kernels_simd.h"

namespace torvel09::plane_kernels {
namespace {

struct Avx512 {
  using R = __m512i;
  static constexpr uint32_t N = 64;
  static constexpr uint32_t kSplitGroups = 1;
  static R Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint8_t* p, R v) { _mm512_storeu_si512(p, v); }
  static R Set1(uint8_t b) { return _mm512_set1_epi8(char(b)); }
  static R Add(R a, R b) { return _mm512_add_epi8(a, b); }
  static R Xor(R a, R b) { return _mm512_xor_si512(a, b); }
  static __mmask64 Eq(R a, R b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static __mmask64 GtS(R a, R b) { return _mm512_cmpgt_epi8_mask(a, b); }
  static R Select(__mmask64 m, R a, R b) { return _mm512_mask_blend_epi8(m, b, a); }
  static R KeepOr0(__mmask64 m, R a) { return _mm512_maskz_mov_epi8(m, a); }
  static uint64_t Bits(__mmask64 m) { return m; }

  // A 256-byte table looked up in registers: two two-source byte permutes of 128 entries
  // each, chosen by the index's top bit.
  static R Lookup(const uint8_t* table, R index) {
    const R lo = _mm512_permutex2var_epi8(Load(table), index, Load(table + 64));
    const R hi = _mm512_permutex2var_epi8(Load(table + 128), index, Load(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lo, hi);
  }

  // With few shade tables the whole composite stays in registers: the front-most opaque
  // colour (or 0), then the shade codes in front of it applied from the back forwards, each
  // code's table only where that code occurs.
  static constexpr uint32_t kMaxShadeTables = 8;
  static R ShadedGroup(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x,
                       const Shading& s) {
    const R v[4] = {Load(r0 + x), Load(r1 + x), Load(r2 + x), Load(r3 + x)};
    const R t = Set1(s.t), ff = Set1(255);
    __mmask64 opaque[4], shade[4];
    for (int k = 0; k < 4; ++k) {
      opaque[k] = _mm512_cmplt_epu8_mask(v[k], t);
      shade[k] = _mm512_cmpneq_epi8_mask(v[k], ff) & ~opaque[k];
    }
    R colour = _mm512_maskz_mov_epi8(opaque[3], v[3]);
    colour = _mm512_mask_mov_epi8(colour, opaque[2], v[2]);
    colour = _mm512_mask_mov_epi8(colour, opaque[1], v[1]);
    colour = _mm512_mask_mov_epi8(colour, opaque[0], v[0]);
    // Shade codes count only in front of the first opaque plane.
    __mmask64 infront = ~__mmask64(0), apply[4];
    for (int k = 0; k < 4; ++k) {
      apply[k] = shade[k] & infront;
      infront &= ~opaque[k];
    }
    if ((apply[0] | apply[1] | apply[2] | apply[3]) == 0) return colour;
    const uint32_t tables = 255u - s.t;
    for (int k = 3; k >= 0; --k) {
      for (uint32_t j = 0; j < tables && apply[k] != 0; ++j) {
        const __mmask64 here = apply[k] & _mm512_cmpeq_epi8_mask(v[k], Set1(uint8_t(s.t + j)));
        if (here == 0) continue;
        colour = _mm512_mask_mov_epi8(colour, here, Lookup(s.tables + (j << 8), colour));
        apply[k] &= ~here;
      }
    }
    return colour;
  }

  static void MaskedStore(uint8_t* p, R v, uint32_t n) { _mm512_mask_storeu_epi8(p, LowLanes(n), v); }

  // Four cells' rows per store.
  static void GatherRow16(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint8_t* out) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4, out += 64) {
      R v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells[i] + offset)));
      v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells[i + 1] + offset)), 1);
      v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells[i + 2] + offset)), 2);
      v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells[i + 3] + offset)), 3);
      Store(out, v);
    }
    for (; i < count; ++i, out += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells[i] + offset)));
  }

  static R ByPass(R g) {
    alignas(64) static constexpr uint8_t kOrder[64] = {
        0, 4, 8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 1, 5, 9,  13, 17, 21,
        25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46,
        50, 54, 58, 62, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63};
    return _mm512_permutexvar_epi8(_mm512_load_si512(kOrder), g);
  }
  static void MaskedSplitStore(const R* g, uint8_t* const dst[4], uint32_t m, const uint32_t* count) {
    const R v = ByPass(g[0]);
    const __m128i lane[4] = {_mm512_castsi512_si128(v), _mm512_extracti32x4_epi32(v, 1),
                             _mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3)};
    for (int i = 0; i < 4; ++i) {
      if (count[i] > m) _mm_mask_storeu_epi8(dst[i] + m, __mmask16(LowLanes(count[i] - m)), lane[i]);
    }
  }

  // Sixty-four pixels into sixteen bytes of each pass: one byte permute sorts them by pass.
  static void SplitStore(const R* g, uint8_t* const dst[4], uint32_t m) {
    const R v = ByPass(g[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + m), _mm512_castsi512_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + m), _mm512_extracti32x4_epi32(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + m), _mm512_extracti32x4_epi32(v, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[3] + m), _mm512_extracti32x4_epi32(v, 3));
  }
};

}  // namespace

const Kernels& Avx512Kernels() {
  static constexpr Kernels k = MakeKernels<Avx512>();
  return k;
}

}  // namespace torvel09::plane_kernels
#endif
