// The 16-lane operations of DrawText's row template on SSE2, for video/text_rows_sse2.cpp and,
// with SSE4.1's blend and SSSE3's byte shuffle in place of their SSE2 forms, for
// video/text_rows_sse41.cpp. Where the SSE2 headers run on WebAssembly, SIMD128's own select and
// byte shuffle stand in for those forms instead.
#pragma once
#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "text_rows_vec_impl.h"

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
  static R ShiftDown(R a) {
    return _mm_srli_si128(a, S);
  }
  static R Tail(uint32_t n) { return Load(kTailBytes + 32 - n); }
  static R Set64(uint64_t w) { return _mm_set1_epi64x(int64_t(w)); }
  static R Words(const uint64_t* w) { return _mm_set_epi64x(int64_t(w[1]), int64_t(w[0])); }
  template <int K>
  static R Srl64(R a) {
    return _mm_srli_epi64(a, K);
  }
  template <int K>
  static R Sll64(R a) {
    return _mm_slli_epi64(a, K);
  }
#if defined(__wasm_simd128__)
  // SIMD128 has the select and the byte shuffle that SSE2 lacks; an index past 15 gives 0.
  static R Blend(R m, R a, R b) { return wasm_v128_bitselect(a, b, m); }
  template <int S>
  static R Spread(R a) {
    return wasm_i8x16_swizzle(
        a, wasm_i8x16_const(S, 16, 16, 16, 4 + S, 16, 16, 16, 8 + S, 16, 16, 16, 12 + S, 16, 16, 16));
  }
  static R ByteSwap64(R a) {
    return wasm_i8x16_shuffle(a, a, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  }
#else
  static R Blend(R m, R a, R b) { return Or(And(m, a), AndNot(m, b)); }
  template <int S>
  static R Spread(R a) {
    return And(EveryFourth(), ShiftDown<S>(a));
  }
  static R ByteSwap64(R a) {
    const R words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0x1B), 0x1B);
    return Or(_mm_srli_epi16(words, 8), _mm_slli_epi16(words, 8));
  }
#endif
};

}  // namespace
}  // namespace zfmx2::detail
