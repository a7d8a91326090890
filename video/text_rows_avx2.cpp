// DrawText's row stores on 32 lanes of AVX2. This file alone is compiled for AVX2 and only run
// where the processor has it.
#include "video/text_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "video/text_rows_vec.h"

namespace zfmx2::detail {
namespace {

struct Avx2 {
  using R = __m256i;
  static constexpr uint32_t N = 32;
  static R Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static R Set1(uint8_t b) { return _mm256_set1_epi8(char(b)); }
  static R Zero() { return _mm256_setzero_si256(); }
  static R And(R a, R b) { return _mm256_and_si256(a, b); }
  static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
  static R Or(R a, R b) { return _mm256_or_si256(a, b); }
  static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  static R Eq(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
  static R EveryFourth() { return _mm256_set1_epi32(0xFF); }
  // Within each 16-byte half: the bytes a lane needs never cross one.
  template <int S>
  static R ShiftDown(R a) { return _mm256_srli_si256(a, S); }
  static R Tail(uint32_t n) { return Load(kTailBytes + 32 - n); }
};

}  // namespace

TextKernels TextKernelsAvx2() { return {PlanarVecAny<Avx2>, ChainedVecAny<Avx2>, PickColumnsSse2, nullptr}; }

}  // namespace zfmx2::detail

#else

namespace zfmx2::detail {
TextKernels TextKernelsAvx2() { return {}; }
}  // namespace zfmx2::detail

#endif
