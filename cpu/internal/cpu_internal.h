// The vector instruction sets the kit's inner loops can use, found once for the engine and the
// driver alike. The best one the processor offers is taken at the first use; tests and
// benchmarks may force any supported one, the plain C++ loops included, to hold every path
// against the slow twins. Each user maps a path to the kernels it has.
#pragma once
#include <atomic>
#include <cstdint>

// The vector paths built into this program: on x86 all of them, picked by what the processor
// reports; on WebAssembly with SIMD128 the SSE2 one through the compiler's SSE2 headers, which
// every runtime that loads such a module has.
#if defined(__x86_64__) || defined(__i386__)
#define Q7_SIMD_X86 1
#define Q7_SIMD_SSE2 1
#elif defined(__wasm_simd128__) && defined(__SSE2__)
#define Q7_SIMD_SSE2 1
#endif

namespace modexkit::cpu {

// Ranked: each path is better than the ones before it. Sse41 brings SSSE3 with it; Avx512 is
// F, BW, VL and VBMI together.
enum class VectorPath : uint8_t { Plain, Sse2, Sse41, Avx2, Avx512 };
constexpr VectorPath kVectorPaths[] = {VectorPath::Plain, VectorPath::Sse2, VectorPath::Sse41,
                                       VectorPath::Avx2, VectorPath::Avx512};

// "plain", "sse2", "sse4.1", "avx2", "avx512".
const char* VectorPathName(VectorPath path);
// Built into this program and offered by this processor (and its operating system).
bool VectorPathSupported(VectorPath path);
namespace detail {
// The path in use, kUnchosen until the first ask: asked at every draw, so read inline.
constexpr uint8_t kUnchosen = 0xFF;
extern std::atomic<uint8_t> gActive;
VectorPath ChooseBest();
}  // namespace detail

// The path in use; the best supported one unless forced.
inline VectorPath ActiveVectorPath() {
  const uint8_t path = detail::gActive.load(std::memory_order_relaxed);
  return path != detail::kUnchosen ? VectorPath(path) : detail::ChooseBest();
}
// Forces a supported path; false (and no change) for one this machine cannot run.
bool ForceVectorPath(VectorPath path);
// Back to the best supported path.
void ResetVectorPath();

// GFNI's affine byte step, which some AVX-512 processors lack: asked apart from the paths.
bool GfniSupported();

}  // namespace modexkit::cpu
