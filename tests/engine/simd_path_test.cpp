// The vector path the engine draws with when no test forces one. A guard that leaves a path
// out of the build would otherwise pass unseen: the twins of a missing path are only skipped.
#include <gtest/gtest.h>

#include <string>

#include "torvel09_internal.h"
#include "vector_path_skip.h"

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

// Forcing a path makes it the one drawn with, whatever was active; a path this machine cannot
// run is refused and changes nothing; reset goes back to the best one it has (the paths rank
// plain, SSE2, AVX2, AVX-512).
TEST(SimdPath, ForcedPathIsTheOneDrawnWith) {
  SimdPath best = SimdPath::Plain;
  for (const SimdPath p : torvel09::kSimdPaths)
    if (torvel09::SimdPathSupported(p)) best = p;
  torvel09::ResetSimdPath();
  EXPECT_EQ(torvel09::ActiveSimdPath(), best);
  for (const SimdPath before : torvel09::kSimdPaths) {
    if (!torvel09::SimdPathSupported(before)) continue;
    for (const SimdPath path : torvel09::kSimdPaths) {
      ASSERT_TRUE(torvel09::ForceSimdPath(before));
      const bool supported = torvel09::SimdPathSupported(path);
      EXPECT_EQ(torvel09::ForceSimdPath(path), supported) << torvel09::SimdPathName(path);
      EXPECT_EQ(torvel09::ActiveSimdPath(), supported ? path : before)
          << torvel09::SimdPathName(before) << " then " << torvel09::SimdPathName(path);
    }
  }
  torvel09::ResetSimdPath();
  EXPECT_EQ(torvel09::ActiveSimdPath(), best);
}

// The tests of a path that does not run say so by its name; Q7_TEST_PATHS leaves out every path
// it does not name as a whole entry, and never lets one run that the processor does not have.
TEST(SimdPath, APathThatDoesNotRunIsSkippedByName) {
  const std::string absent = "the avx512 path is skipped: this processor does not have it";
  struct Case {
    const char* list;
    const char* name;
    bool supported;
    std::string why;
  } cases[] = {
      {nullptr, "avx512", true, ""},
      {nullptr, "avx512", false, absent},
      {"", "avx512", true, ""},
      {"", "avx512", false, absent},
      {"plain,sse2,avx2", "avx512", true, "the avx512 path is left out: Q7_TEST_PATHS=plain,sse2,avx2 does not name it"},
      {"plain,sse2,avx2", "avx2", true, ""},
      {"plain,sse2,avx2", "plain", true, ""},
      {"avx512,avx2", "avx512", false, absent},
      {"plain sse2", "sse2", true, ""},
      {"avx512,", "avx512", true, ""},
      {",,avx512", "avx512", true, ""},
      {"avx", "avx2", true, "the avx2 path is left out: Q7_TEST_PATHS=avx does not name it"},
      {"avx2", "avx", true, "the avx path is left out: Q7_TEST_PATHS=avx2 does not name it"},
      {"sse4.1", "sse4", true, "the sse4 path is left out: Q7_TEST_PATHS=sse4.1 does not name it"},
      {"plain,avx512", "sse4.1", false, "the sse4.1 path is left out: Q7_TEST_PATHS=plain,avx512 does not name it"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vector_paths::WhyNotRun(c.name, c.supported, c.list), c.why)
        << (c.list ? c.list : "(unset)") << " / " << c.name << (c.supported ? "" : " (absent)");
}

}  // namespace
