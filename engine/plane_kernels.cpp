// The plain C++ plane kernels, for processors without a vector path and as the path that
// tests can force, and the choice among all versions.
#include "plane_kernels.h"

#include "plane_kernels_impl.h"

namespace torvel09::plane_kernels {

#if defined(Q7_SIMD_SSE2)
const Kernels& Sse2Kernels();
#endif
#if defined(Q7_SIMD_X86)
const Kernels& Avx2Kernels();
const Kernels& Avx512Kernels();
#endif

namespace {

// Opaque colours are the codes below t, so the first code at or above it settles the answer; an
// empty row gives false.
bool PlainAnyNotOpaque(const uint8_t* row, uint32_t n, uint8_t t) {
  for (uint32_t x = 0; x < n; ++x) {
    if (row[x] >= t) return true;
  }
  return false;
}

void PlainComposite(const uint8_t* const r[4][4], uint8_t* const out[4], const RowSplit& split,
                    const Shading& s, const RowWork&) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t* const* p = r[i];
    for (uint32_t x = 0; x < split.count[i]; ++x)
      out[i][x] = CompositePixel(p[0][x], p[1][x], p[2][x], p[3][x], s);
  }
}

void PlainCompositeSplit(const uint8_t* const r[4], uint32_t w, const RowSplit&, uint8_t* const dst[4],
                         const Shading& s, const RowWork&) {
  // Pixel x is byte x / 4 of pass x % 4, so pixel 6 lands in byte 1 of pass 2; w alone bounds the
  // writes.
  for (uint32_t x = 0; x < w; ++x) dst[x & 3][x >> 2] = CompositePixel(r[0][x], r[1][x], r[2][x], r[3][x], s);
}

void PlainSplit(const uint8_t* row, uint32_t w, const RowSplit&, uint8_t* const dst[4]) {
  for (uint32_t x = 0; x < w; ++x) dst[x & 3][x >> 2] = row[x];
}

constexpr Kernels kPlain{GatherRowsPlain, PlainAnyNotOpaque, PlainComposite, PlainCompositeSplit,
                         PlainSplit,      nullptr,           nullptr,        nullptr,
                         nullptr};

}  // namespace

const Kernels& KernelsFor(modexkit::cpu::VectorPath path) {
  using modexkit::cpu::VectorPath;
  switch (path) {
#if defined(Q7_SIMD_SSE2)
    // No SSE4.1 kernels: a processor with SSE4.1 and without AVX2 draws with the SSE2 ones.
    case VectorPath::Sse2:
    case VectorPath::Sse41:
      return Sse2Kernels();
#endif
#if defined(Q7_SIMD_X86)
    case VectorPath::Avx2:
      return Avx2Kernels();
    case VectorPath::Avx512:
      return Avx512Kernels();
#endif
    default:
      break;
  }
  return kPlain;
}

}  // namespace torvel09::plane_kernels
