// DrawText's column kernels on every path this machine runs, against their definitions: the
// picked column bytes and the glyphs turned into columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cpu_internal.h"
#include "vector_path_skip.h"
#include "video/text_rows.h"

namespace {

using namespace zfmx2::detail;
using modexkit::cpu::VectorPath;
namespace cpu = modexkit::cpu;

// Steps around each path's limits: a column per pixel, just over it, a column per four pixels
// (each pass of an unstretched planar box), the widest the AVX-512 pick takes and one past it.
const int32_t kSteps[] = {1,      13107,  52428,         65535,     65536,         65537,
                          87381,  131072, 4 * 65536 - 1, 4 * 65536, 4 * 65536 + 1, 4 * 52428,
                          554871, 554872, 8 * 65536};

// Each path its own test, skipped with its name where it does not run.
class TextKernelPaths : public ::testing::TestWithParam<VectorPath> {
 protected:
  void SetUp() override {
    if (const std::string why =
            vector_paths::WhyNotRun(cpu::VectorPathName(GetParam()), cpu::VectorPathSupported(GetParam()));
        !why.empty())
      GTEST_SKIP() << why;
  }
};

TEST_P(TextKernelPaths, ColumnsPickedAsStepped) {
  std::mt19937 rng(5);
  const TextKernels k = TextKernelsFor(GetParam());
  for (int n = 0; n < 3000; ++n) {
    const int32_t step = n % 3 == 0 ? int32_t(1 + rng() % (9 * 65536)) : kSteps[rng() % std::size(kSteps)];
    const uint32_t count = n < 200 ? uint32_t(n) : uint32_t(rng() % 400);
    // Starts on a column, inside one and at its last fraction, in the first glyphs.
    const int32_t fractions[] = {0, int32_t(rng() & 0xFFFF), 0xFFFF};
    const int32_t at = int32_t(rng() % 64) << 16 | fractions[rng() % 3];
    const size_t span = size_t((int64_t(at) + int64_t(count) * step) >> 16) + 1;
    std::vector<uint8_t> columns(span + 256), out(count + 64, 0xEE);
    for (uint8_t& b : columns) b = uint8_t(rng());
    k.pick(columns.data(), at, step, count, out.data());
    for (uint32_t m = 0; m < count; ++m)
      ASSERT_EQ(columns[size_t((int64_t(at) + int64_t(m) * step) >> 16)], out[m])
          << "step " << step << " at " << at << " count " << count << " byte " << m;
  }
}

TEST_P(TextKernelPaths, GlyphsTurnedIntoColumns) {
  std::mt19937 rng(9);
  std::vector<uint8_t> font(2048);
  for (uint8_t& b : font) b = uint8_t(rng());
  const TextKernels k = TextKernelsFor(GetParam());
  // Every length a string may have, and with it every code among the characters.
  for (uint32_t n = 1; n <= 255; ++n) {
    std::string text(n, ' ');
    for (uint32_t i = 0; i < n; ++i) text[i] = char(n == 255 ? i : rng());
    std::vector<uint8_t> out(8 * n + 64);
    k.glyphColumns(font.data(), text.data(), n, out.data());
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t c = 0; c < 8; ++c) {
        uint8_t want = 0;
        for (uint32_t r = 0; r < 8; ++r)
          if (font[uint8_t(text[i]) * 8 + r] & (0x80 >> c)) want = uint8_t(want | 1u << r);
        ASSERT_EQ(want, out[8 * i + c]) << "length " << n << " glyph " << i << " column " << c;
      }
  }
}

// Text is drawn with the kernels of the kit's path in use: forcing a path for the engine forces it
// for the text too, and going back to the best path brings back its kernels.
TEST_P(TextKernelPaths, DrawnWithTheForcedPathsKernels) {
  const auto same = [](const TextKernels& a, const TextKernels& b) {
    return a.planar == b.planar && a.chained == b.chained && a.pick == b.pick &&
           a.glyphColumns == b.glyphColumns && a.pickStep == b.pickStep;
  };
  cpu::ResetVectorPath();
  const VectorPath best = cpu::ActiveVectorPath();
  const VectorPath other = GetParam() == VectorPath::Plain ? best : VectorPath::Plain;
  ASSERT_TRUE(cpu::ForceVectorPath(other));
  EXPECT_TRUE(same(ActiveTextKernels(), TextKernelsFor(other)));
  ASSERT_TRUE(cpu::ForceVectorPath(GetParam()));
  EXPECT_TRUE(same(ActiveTextKernels(), TextKernelsFor(GetParam())));
  cpu::ResetVectorPath();
  EXPECT_TRUE(same(ActiveTextKernels(), TextKernelsFor(best)));
}

INSTANTIATE_TEST_SUITE_P(Paths, TextKernelPaths, ::testing::ValuesIn(cpu::kVectorPaths),
                         [](const auto& info) {
                           std::string name =
                               cpu::VectorPathName(info.param);  // "sse4.1": a test name takes no dot
                           for (char& c : name) c = c == '.' ? '_' : c;
                           return name;
                         });

}  // namespace
