// The plane kernels on 16 lanes of SSE2, which every x86-64 processor has and which WebAssembly
// SIMD128 runs through emscripten's SSE2 headers.
#include "cpu_internal.h"

#if defined(Q7_SIMD_SSE2)
#include <emmintrin.h>

#include "plane_kernels_vec_impl.h"

namespace torvel09::plane_kernels {
namespace {

struct Sse2 {
  using R = __m128i;
  static constexpr uint32_t N = 16;
  static constexpr uint32_t kSplitGroups = 4;
  static R Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static R Set1(uint8_t b) { return _mm_set1_epi8(char(b)); }
  static R Add(R a, R b) { return _mm_add_epi8(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  static R Eq(R a, R b) { return _mm_cmpeq_epi8(a, b); }
  static R GtS(R a, R b) { return _mm_cmpgt_epi8(a, b); }
  static R Select(R m, R a, R b) { return _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(a, b), m)); }
  static R KeepOr0(R m, R a) { return _mm_and_si128(m, a); }
  static uint64_t Bits(R m) { return uint32_t(_mm_movemask_epi8(m)); }

  // a, b, c, d := lo(a, c), hi(a, c), lo(b, d), hi(b, d), byte by byte.
  static void Round(R& a, R& b, R& c, R& d) {
    const R ac0 = _mm_unpacklo_epi8(a, c), ac1 = _mm_unpackhi_epi8(a, c);
    const R bd0 = _mm_unpacklo_epi8(b, d), bd1 = _mm_unpackhi_epi8(b, d);
    a = ac0;
    b = ac1;
    c = bd0;
    d = bd1;
  }
  // Sixty-four pixels into sixteen bytes of each pass: four rounds of byte interleaves undo
  // the four-way interleave.
  static void SplitStore(const R* g, uint8_t* const dst[4], uint32_t m) {
    R a = g[0], b = g[1], c = g[2], d = g[3];
    Round(a, b, c, d);
    Round(a, b, c, d);
    Round(a, b, c, d);
    Round(a, b, c, d);
    Store(dst[0] + m, a);
    Store(dst[1] + m, b);
    Store(dst[2] + m, c);
    Store(dst[3] + m, d);
  }
};

}  // namespace

const Kernels& Sse2Kernels() {
  static constexpr Kernels k = MakeKernels<Sse2>();
  return k;
}

}  // namespace torvel09::plane_kernels
#endif
