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

  // Sixty-four pixels into sixteen bytes of each pass: one byte permute sorts them by pass.
  static void SplitStore(const R* g, uint8_t* const dst[4], uint32_t m) {
    alignas(64) static constexpr uint8_t kOrder[64] = {
        0, 4, 8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 1, 5, 9,  13, 17, 21,
        25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46,
        50, 54, 58, 62, 3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63};
    const R v = _mm512_permutexvar_epi8(_mm512_load_si512(kOrder), g[0]);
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
