// The vector instruction sets the engine's inner loops can use. The best one the processor
// offers is taken at the first draw; tests and benchmarks may force any supported one, the
// plain C++ loops included, to hold every path against the slow twins.
#pragma once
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

namespace torvel09 {

enum class SimdPath : uint8_t { Plain, Sse2, Avx2, Avx512 };
constexpr SimdPath kSimdPaths[] = {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512};

const char* SimdPathName(SimdPath path);
// Built into this program and offered by this processor (and its operating system).
bool SimdPathSupported(SimdPath path);
// The path in use; the best supported one unless forced.
SimdPath ActiveSimdPath();
// Forces a supported path; false (and no change) for one this machine cannot run.
bool ForceSimdPath(SimdPath path);
// Back to the best supported path.
void ResetSimdPath();

}  // namespace torvel09
