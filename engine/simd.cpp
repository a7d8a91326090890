#include "torvel09_internal.h"

namespace torvel09 {

namespace {

SimdPath Best() {
  for (int i = 3; i > 0; --i) {
    if (SimdPathSupported(kSimdPaths[i])) return kSimdPaths[i];
  }
  return SimdPath::Plain;
}

// Written by ForceSimdPath and ResetSimdPath only: a machine property, not program state.
SimdPath& Active() {
  static SimdPath path = Best();
  return path;
}

}  // namespace

const char* SimdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::Plain: return "plain";
    case SimdPath::Sse2: return "sse2";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Avx512: return "avx512";
  }
  return "?";
}

bool SimdPathSupported(SimdPath path) {
  if (path == SimdPath::Plain) return true;
#if defined(Q7_SIMD_X86)
  __builtin_cpu_init();
  switch (path) {
    case SimdPath::Sse2: return __builtin_cpu_supports("sse2");
    case SimdPath::Avx2: return __builtin_cpu_supports("avx2");
    // Byte-wise compares and masks (BW) and the byte permute (VBMI) are what the loops use.
    case SimdPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    default: return false;
  }
#elif defined(Q7_SIMD_SSE2)
  // A module built for SIMD128 does not load where it is missing: nothing to ask at run time.
  return path == SimdPath::Sse2;
#else
  return false;
#endif
}

SimdPath ActiveSimdPath() { return Active(); }

bool ForceSimdPath(SimdPath path) {
  if (!SimdPathSupported(path)) return false;
  Active() = path;
  return true;
}

void ResetSimdPath() { Active() = Best(); }

}  // namespace torvel09
