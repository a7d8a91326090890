// The vector path the engine draws with when no test forces one. A guard that leaves a path
// out of the build would otherwise pass unseen: the twins of a missing path are only skipped.
#include <gtest/gtest.h>

#include "engine/simd.h"

namespace {

using torvel09::SimdPath;

#if defined(Q7_WEB_SIMD_PATH)
// A web build knows its path when it is built: SSE2 on SIMD128, or the plain loops.
TEST(SimdPath, WebBuildDrawsWithThePathItWasBuiltFor) {
  torvel09::ResetSimdPath();
  EXPECT_STREQ(torvel09::SimdPathName(torvel09::ActiveSimdPath()), Q7_WEB_SIMD_PATH);
  const SimdPath built = torvel09::ActiveSimdPath();
  EXPECT_EQ(torvel09::SimdPathSupported(SimdPath::Sse2), built == SimdPath::Sse2);
  for (SimdPath x86Only : {SimdPath::Avx2, SimdPath::Avx512}) {
    EXPECT_FALSE(torvel09::SimdPathSupported(x86Only)) << torvel09::SimdPathName(x86Only);
    EXPECT_FALSE(torvel09::ForceSimdPath(x86Only)) << torvel09::SimdPathName(x86Only);
    EXPECT_EQ(torvel09::ActiveSimdPath(), built) << "a refused path must leave the active one";
  }
  ASSERT_TRUE(torvel09::ForceSimdPath(SimdPath::Plain));
  torvel09::ResetSimdPath();
  EXPECT_EQ(torvel09::ActiveSimdPath(), built);
}
#elif defined(__x86_64__)
// Every x86-64 processor has SSE2: the path is always there natively.
TEST(SimdPath, X86_64AlwaysHasTheSse2Path) {
  EXPECT_TRUE(torvel09::SimdPathSupported(SimdPath::Sse2));
  EXPECT_NE(torvel09::ActiveSimdPath(), SimdPath::Plain);
}
#endif

}  // namespace
