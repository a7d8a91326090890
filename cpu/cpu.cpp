#include "cpu_internal.h"

#include <iterator>

namespace modexkit::cpu {

namespace {

VectorPath Best() {
  for (int i = int(std::size(kVectorPaths)) - 1; i > 0; --i) {
    if (VectorPathSupported(kVectorPaths[i])) return kVectorPaths[i];
  }
  return VectorPath::Plain;
}

}  // namespace

namespace detail {

// Written by ForceVectorPath, ResetVectorPath and the first ask only: a machine property, not
// program state.
std::atomic<uint8_t> gActive{kUnchosen};

VectorPath ChooseBest() {
  const VectorPath best = Best();
  gActive.store(uint8_t(best), std::memory_order_relaxed);
  return best;
}

}  // namespace detail

const char* VectorPathName(VectorPath path) {
  switch (path) {
    case VectorPath::Plain:
      return "plain";
    case VectorPath::Sse2:
      return "sse2";
    case VectorPath::Sse41:
      return "sse4.1";
    case VectorPath::Avx2:
      return "avx2";
    case VectorPath::Avx512:
      return "avx512";
  }
  return "?";
}

bool VectorPathSupported(VectorPath path) {
  if (path == VectorPath::Plain) return true;
#if defined(Q7_SIMD_X86)
  // The compiler's checks include the operating system's saving of the wider registers.
  __builtin_cpu_init();
  switch (path) {
    case VectorPath::Sse2:
      return __builtin_cpu_supports("sse2");
    case VectorPath::Sse41:
      return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
    case VectorPath::Avx2:
      return __builtin_cpu_supports("avx2");
    // Byte-wise compares, masks and blends (BW) and the byte permute (VBMI) are what the loops use.
    case VectorPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    default:
      return false;
  }
#elif defined(Q7_SIMD_SSE2)
  // A module built for SIMD128 does not load where it is missing: nothing to ask at run time.
  return path == VectorPath::Sse2;
#else
  return false;
#endif
}

bool ForceVectorPath(VectorPath path) {
  if (!VectorPathSupported(path)) return false;
  detail::gActive.store(uint8_t(path), std::memory_order_relaxed);
  return true;
}

void ResetVectorPath() { detail::ChooseBest(); }

bool GfniSupported() {
#if defined(Q7_SIMD_X86)
  __builtin_cpu_init();
  return __builtin_cpu_supports("gfni");
#else
  return false;
#endif
}

}  // namespace modexkit::cpu
