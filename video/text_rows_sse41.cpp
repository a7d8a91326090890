// DrawText's row stores on 16 lanes with SSE4.1's byte blend and SSSE3's byte shuffle, for the
// processors that have those and not AVX2. This file alone is compiled for SSE4.1 and only run
// where the processor has it.
#include "text_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
#include <tmmintrin.h>

#include "text_rows_sse2_impl.h"

namespace zfmx2::detail {
namespace {

struct Sse41 : Sse2 {
  // The blend reads the top bit of each mask byte.
  static R Blend(R m, R a, R b) { return _mm_blendv_epi8(b, a, m); }
  template <int S>
  static R Spread(R a) {
    constexpr char Z = char(0x80);
    return _mm_shuffle_epi8(a, _mm_setr_epi8(S, Z, Z, Z, 4 + S, Z, Z, Z, 8 + S, Z, Z, Z, 12 + S, Z, Z, Z));
  }
  static R ByteSwap64(R a) {
    return _mm_shuffle_epi8(a, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
  }
};

__m128i Shuffle(__m128i table, __m128i index) { return _mm_shuffle_epi8(table, index); }

}  // namespace

TextKernels TextKernelsSse41() {
  return {PlanarVecAny<Sse41>, ChainedVecAny<Sse41>, PickColumnsShuffled<Shuffle>, GlyphColumnsVec<Sse41>,
          65536};
}

}  // namespace zfmx2::detail

#else

namespace zfmx2::detail {
TextKernels TextKernelsSse41() { return {}; }
}  // namespace zfmx2::detail

#endif
