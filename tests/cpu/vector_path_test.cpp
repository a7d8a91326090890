// The vector path the kit draws with when no test forces one. A guard that leaves a path out of
// the build would otherwise pass unseen: the twins of a missing path are only skipped.
#include <gtest/gtest.h>

#include <string>

#include "cpu_internal.h"
#include "vector_path_skip.h"

namespace {

using modexkit::cpu::VectorPath;
namespace cpu = modexkit::cpu;

#if defined(Q7_WEB_SIMD_PATH)
// A web build knows its path when it is built: SSE2 on SIMD128, or the plain loops.
TEST(VectorPath, WebBuildDrawsWithThePathItWasBuiltFor) {
  cpu::ResetVectorPath();
  EXPECT_STREQ(cpu::VectorPathName(cpu::ActiveVectorPath()), Q7_WEB_SIMD_PATH);
  const VectorPath built = cpu::ActiveVectorPath();
  EXPECT_EQ(cpu::VectorPathSupported(VectorPath::Sse2), built == VectorPath::Sse2);
  for (VectorPath x86Only : {VectorPath::Sse41, VectorPath::Avx2, VectorPath::Avx512}) {
    EXPECT_FALSE(cpu::VectorPathSupported(x86Only)) << cpu::VectorPathName(x86Only);
    EXPECT_FALSE(cpu::ForceVectorPath(x86Only)) << cpu::VectorPathName(x86Only);
    EXPECT_EQ(cpu::ActiveVectorPath(), built) << "a refused path must leave the active one";
  }
  EXPECT_FALSE(cpu::GfniSupported());
  ASSERT_TRUE(cpu::ForceVectorPath(VectorPath::Plain));
  cpu::ResetVectorPath();
  EXPECT_EQ(cpu::ActiveVectorPath(), built);
}
#elif defined(__x86_64__)
// Every x86-64 processor has SSE2: the path is always there natively.
TEST(VectorPath, X86_64AlwaysHasTheSse2Path) {
  EXPECT_TRUE(cpu::VectorPathSupported(VectorPath::Sse2));
  EXPECT_NE(cpu::ActiveVectorPath(), VectorPath::Plain);
}
#endif

// Forcing a path makes it the one drawn with, whatever was active; a path this machine cannot
// run is refused and changes nothing; reset goes back to the best one it has (the paths rank
// plain, SSE2, SSE4.1, AVX2, AVX-512).
TEST(VectorPath, ForcedPathIsTheOneDrawnWith) {
  VectorPath best = VectorPath::Plain;
  for (const VectorPath p : cpu::kVectorPaths)
    if (cpu::VectorPathSupported(p)) best = p;
  cpu::ResetVectorPath();
  EXPECT_EQ(cpu::ActiveVectorPath(), best);
  for (const VectorPath before : cpu::kVectorPaths) {
    if (!cpu::VectorPathSupported(before)) continue;
    for (const VectorPath path : cpu::kVectorPaths) {
      ASSERT_TRUE(cpu::ForceVectorPath(before));
      const bool supported = cpu::VectorPathSupported(path);
      EXPECT_EQ(cpu::ForceVectorPath(path), supported) << cpu::VectorPathName(path);
      EXPECT_EQ(cpu::ActiveVectorPath(), supported ? path : before)
          << cpu::VectorPathName(before) << " then " << cpu::VectorPathName(path);
    }
  }
  cpu::ResetVectorPath();
  EXPECT_EQ(cpu::ActiveVectorPath(), best);
}

// Each path has its own name, the one Q7_TEST_PATHS lists and the tests are named by.
TEST(VectorPath, EveryPathHasItsName) {
  const char* const names[] = {"plain", "sse2", "sse4.1", "avx2", "avx512"};
  ASSERT_EQ(std::size(cpu::kVectorPaths), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i)
    EXPECT_STREQ(cpu::VectorPathName(cpu::kVectorPaths[i]), names[i]);
}

// The tests of a path that does not run say so by its name; Q7_TEST_PATHS leaves out every path
// it does not name as a whole entry, and never lets one run that the processor does not have.
TEST(VectorPath, APathThatDoesNotRunIsSkippedByName) {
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
      {"plain,sse2,avx2", "avx512", true,
       "the avx512 path is left out: Q7_TEST_PATHS=plain,sse2,avx2 does not name it"},
      {"plain,sse2,avx2", "avx2", true, ""},
      {"plain,sse2,avx2", "plain", true, ""},
      {"avx512,avx2", "avx512", false, absent},
      {"plain sse2", "sse2", true, ""},
      {"avx512,", "avx512", true, ""},
      {",,avx512", "avx512", true, ""},
      {"avx", "avx2", true, "the avx2 path is left out: Q7_TEST_PATHS=avx does not name it"},
      {"avx2", "avx", true, "the avx path is left out: Q7_TEST_PATHS=avx2 does not name it"},
      {"sse4.1", "sse4", true, "the sse4 path is left out: Q7_TEST_PATHS=sse4.1 does not name it"},
      {"plain,avx512", "sse4.1", false,
       "the sse4.1 path is left out: Q7_TEST_PATHS=plain,avx512 does not name it"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vector_paths::WhyNotRun(c.name, c.supported, c.list), c.why)
        << (c.list ? c.list : "(unset)") << " / " << c.name << (c.supported ? "" : " (absent)");
}

}  // namespace
