// The plane kernels on 32 lanes of AVX2; this file alone is compiled for AVX2 and only run
// where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "plane_kernels_vec_impl.h"

namespace torvel09::plane_kernels {
namespace {

struct Avx2 {
  using R = __m256i;
  static constexpr uint32_t N = 32;
  static constexpr uint32_t kSplitGroups = 4;
  static R Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static R Set1(uint8_t b) { return _mm256_set1_epi8(char(b)); }
  static R Add(R a, R b) { return _mm256_add_epi8(a, b); }
  static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
  static R Eq(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
  static R GtS(R a, R b) { return _mm256_cmpgt_epi8(a, b); }
  static R Select(R m, R a, R b) { return _mm256_blendv_epi8(b, a, m); }
  static R KeepOr0(R m, R a) { return _mm256_and_si256(m, a); }
  static uint64_t Bits(R m) { return uint32_t(_mm256_movemask_epi8(m)); }

  static void GatherRows8(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                          uint8_t* out, uint32_t pitch) {
    GatherRows8Avx2(cells, count, offset, n, out, pitch);
  }
  static void GatherRows16(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                           uint8_t* out, uint32_t pitch) {
    GatherRows16Avx2(cells, count, offset, n, out, pitch);
  }

  static void Round(R& a, R& b, R& c, R& d) {
    const R ac0 = _mm256_unpacklo_epi8(a, c), ac1 = _mm256_unpackhi_epi8(a, c);
    const R bd0 = _mm256_unpacklo_epi8(b, d), bd1 = _mm256_unpackhi_epi8(b, d);
    a = ac0;
    b = ac1;
    c = bd0;
    d = bd1;
  }
  // 128 pixels into 32 bytes of each pass. The interleave rounds work within 128-bit halves,
  // so each half gathers every other run of four pass bytes; one dword permute orders them.
  static void SplitStore(const R* g, uint8_t* const dst[4], uint32_t m) {
    R a = g[0], b = g[1], c = g[2], d = g[3];
    Round(a, b, c, d);
    Round(a, b, c, d);
    Round(a, b, c, d);
    Round(a, b, c, d);
    const R order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    Store(dst[0] + m, _mm256_permutevar8x32_epi32(a, order));
    Store(dst[1] + m, _mm256_permutevar8x32_epi32(b, order));
    Store(dst[2] + m, _mm256_permutevar8x32_epi32(c, order));
    Store(dst[3] + m, _mm256_permutevar8x32_epi32(d, order));
  }
};

}  // namespace

const Kernels& Avx2Kernels() {
  static constexpr Kernels k = MakeKernels<Avx2>();
  return k;
}

}  // namespace torvel09::plane_kernels
#endif
