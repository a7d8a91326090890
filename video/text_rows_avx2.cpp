// DrawText's row stores on 32 lanes of AVX2. This file alone is compiled for AVX2 and only run
// where the processor has it.
#include "text_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "text_rows_vec_impl.h"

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
  static R ShiftDown(R a) {
    return _mm256_srli_si256(a, S);
  }
  static R Tail(uint32_t n) { return Load(kTailBytes + 32 - n); }
  // The blend reads the top bit of each mask byte.
  static R Blend(R m, R a, R b) { return _mm256_blendv_epi8(b, a, m); }
  template <int S>
  static R Spread(R a) {
    constexpr char Z = char(0x80);
    return _mm256_shuffle_epi8(
        a, _mm256_setr_epi8(S, Z, Z, Z, 4 + S, Z, Z, Z, 8 + S, Z, Z, Z, 12 + S, Z, Z, Z, S, Z, Z, Z, 4 + S, Z,
                            Z, Z, 8 + S, Z, Z, Z, 12 + S, Z, Z, Z));
  }
  static R Set64(uint64_t w) { return _mm256_set1_epi64x(int64_t(w)); }
  static R Words(const uint64_t* w) {
    return _mm256_set_epi64x(int64_t(w[3]), int64_t(w[2]), int64_t(w[1]), int64_t(w[0]));
  }
  template <int K>
  static R Srl64(R a) {
    return _mm256_srli_epi64(a, K);
  }
  template <int K>
  static R Sll64(R a) {
    return _mm256_slli_epi64(a, K);
  }
  static R ByteSwap64(R a) {
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                                   5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
  }
};

__m128i Shuffle(__m128i table, __m128i index) { return _mm_shuffle_epi8(table, index); }

}  // namespace

TextKernels TextKernelsAvx2() {
  return {PlanarVecAny<Avx2>, ChainedVecAny<Avx2>, PickColumnsShuffled<Shuffle>, GlyphColumnsVec<Avx2>,
          65536};
}

}  // namespace zfmx2::detail

#else

namespace zfmx2::detail {
TextKernels TextKernelsAvx2() { return {}; }
}  // namespace zfmx2::detail

#endif
