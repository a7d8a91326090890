// The plane kernels' block-row gather on every vector path against a cell-by-cell, byte-by-byte
// copy: cell counts around every path's groups of cells, every run of rows within a block (the
// first row, the last, the whole block), pitches from the row's own length up. Each block and
// the output are allocations of their own, so a read or write past them is seen under the
// address sanitizer; the output's bytes between and after the rows must stay as they were.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu_internal.h"
#include "engine/plane_kernels.h"
#include "engine_paths.h"
#include "vector_path_skip.h"

namespace {

using modexkit::cpu::VectorPath;

class GatherRows : public ::testing::TestWithParam<VectorPath> {
 protected:
  void SetUp() override {
    if (const std::string why = vector_paths::WhyNotRun(modexkit::cpu::VectorPathName(GetParam()),
                                                        modexkit::cpu::VectorPathSupported(GetParam()));
        !why.empty())
      GTEST_SKIP() << why;
  }
  std::mt19937 rng{20261215};
  uint32_t Rand(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }
};

TEST_P(GatherRows, MatchesACellByCellCopy) {
  const auto& kernels = torvel09::plane_kernels::KernelsFor(GetParam());
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  for (int b = 0; b < 24; ++b) {
    blocks.emplace_back(new uint8_t[256]);
    for (int i = 0; i < 256; ++i) blocks.back()[i] = uint8_t(Rand(256));
  }
  for (int round = 0; round < 4000; ++round) {
    const uint32_t bytes = Rand(2) ? 16 : 8, rowsPerBlock = 256 / bytes;
    // A whole number of the widest groups (eight cells) and up to ten more, or anything up to 45.
    const uint32_t count = Rand(3) ? 8 * Rand(6) + Rand(11) : Rand(46);
    const uint32_t n = Rand(4) == 0 ? rowsPerBlock : Rand(5) == 0 ? 1 : 1 + Rand(rowsPerBlock);
    const uint32_t first = Rand(3) == 0 ? rowsPerBlock - n : Rand(3) == 0 ? 0 : Rand(rowsPerBlock - n + 1);
    const uint32_t offset = first * bytes;
    const uint32_t pitch = count * bytes + (Rand(3) == 0 ? 0 : Rand(80));
    std::vector<const uint8_t*> cells(count);
    for (auto& c : cells) c = blocks[Rand(blocks.size())].get();

    const size_t size = size_t(n - 1) * pitch + count * bytes;
    const auto out = std::make_unique<uint8_t[]>(size + 1);  // never zero bytes long
    std::vector<uint8_t> expected(size + 1);
    for (size_t i = 0; i < size + 1; ++i) out[i] = expected[i] = uint8_t(Rand(256));
    for (uint32_t r = 0; r < n; ++r)
      for (uint32_t i = 0; i < count; ++i)
        for (uint32_t b = 0; b < bytes; ++b)
          expected[r * pitch + i * bytes + b] = cells[i][offset + r * bytes + b];

    kernels.gatherRows(cells.data(), count, offset, bytes, n, out.get(), pitch);
    for (size_t i = 0; i < size + 1; ++i) {
      if (out[i] == expected[i]) continue;
      FAIL() << "byte " << i << " (row " << i / pitch << "): " << int(out[i]) << ", expected "
             << int(expected[i]) << "; " << count << " cells of " << bytes << " bytes, rows " << first << ".."
             << first + n - 1 << ", pitch " << pitch;
    }
  }
}

// The engine has no SSE4.1 kernels: a processor with SSE4.1 and without AVX2 draws the planes
// with the SSE2 ones, not with the plain loops.
TEST(EnginePaths, Sse41DrawsWithTheSse2Kernels) {
  EXPECT_EQ(&torvel09::plane_kernels::KernelsFor(VectorPath::Sse41),
            &torvel09::plane_kernels::KernelsFor(VectorPath::Sse2));
}

INSTANTIATE_TEST_SUITE_P(Paths, GatherRows, ::testing::ValuesIn(engine_paths::kEnginePaths),
                         [](const auto& info) {
                           return std::string(modexkit::cpu::VectorPathName(info.param));
                         });

}  // namespace
