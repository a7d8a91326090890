// DrawText's row stores on 16 lanes of SSE2, which every x86-64 processor has and which
// WebAssembly SIMD128 runs through emscripten's SSE2 headers.
#include "engine/simd.h"
#include "video/text_rows.h"

#if defined(Q7_SIMD_SSE2)
#include <emmintrin.h>

#include "video/text_rows_vec.h"

namespace zfmx2::detail {
namespace {

struct Sse2 {
  using R = __m128i;
  static constexpr uint32_t N = 16;
  static R Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static R Set1(uint8_t b) { return _mm_set1_epi8(char(b)); }
  static R Zero() { return _mm_setzero_si128(); }
  static R And(R a, R b) { return _mm_and_si128(a, b); }
  static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }
  static R Or(R a, R b) { return _mm_or_si128(a, b); }
  static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
  static R Eq(R a, R b) { return _mm_cmpeq_epi8(a, b); }
  static R EveryFourth() { return _mm_set1_epi32(0xFF); }
  template <int S>
  static R ShiftDown(R a) { return _mm_srli_si128(a, S); }
  static R Tail(uint32_t n) { return Load(kTailBytes + 32 - n); }
};

}  // namespace

TextKernels TextKernelsSse2() { return {PlanarVecAny<Sse2>, ChainedVecAny<Sse2>, PickColumnsSse2, nullptr}; }

}  // namespace zfmx2::detail

#else

namespace zfmx2::detail {
// Never asked for where SSE2 is missing: TextPathSupported says no first.
TextKernels TextKernelsSse2() { return {}; }
}  // namespace zfmx2::detail

#endif
