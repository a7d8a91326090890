// DrawText's row stores on 16 lanes of SSE2, which every x86-64 processor has and which
// WebAssembly SIMD128 runs through emscripten's SSE2 headers.
#include "cpu_internal.h"
#include "text_rows.h"

#if defined(Q7_SIMD_SSE2)
#include "text_rows_sse2_impl.h"

namespace zfmx2::detail {

#if defined(__wasm_simd128__)
namespace {
__m128i Swizzle(__m128i table, __m128i index) { return wasm_i8x16_swizzle(table, index); }
}  // namespace
#endif

TextKernels TextKernelsSse2() {
#if defined(__wasm_simd128__)
  return {PlanarVecAny<Sse2>, ChainedVecAny<Sse2>, PickColumnsShuffled<Swizzle>, GlyphColumnsVec<Sse2>,
          65536};
#else
  return {PlanarVecAny<Sse2>, ChainedVecAny<Sse2>, PickColumnsSse2, GlyphColumnsVec<Sse2>, 0};
#endif
}

}  // namespace zfmx2::detail

#else

namespace zfmx2::detail {
// Never asked for where SSE2 is missing: the path is not supported there.
TextKernels TextKernelsSse2() { return {}; }
}  // namespace zfmx2::detail

#endif
