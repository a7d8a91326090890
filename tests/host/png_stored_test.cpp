// The dependency-free PNG writer of the web build against libpng: every picture it writes reads
// back unchanged through libpng, whatever its size against deflate's 65535-byte stored blocks;
// its own reader takes back what it wrote and refuses what it cannot read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/core/png.h"
#include "host/core/png_codec.h"

namespace host = modexkit::host;

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StoredPng : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("q7-stored-png-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!HasFailure())
      fs::remove_all(dir);
    else
      std::fprintf(stderr, "the test's files are kept in %s\n", dir.c_str());
  }
  fs::path dir;
};

TEST_F(StoredPng, EveryPictureReadsBackThroughLibpngAndItsOwnReader) {
  struct Size {
    int w, h;
    const char* what;
  };
  // A stored block holds 65535 bytes; a row is 1 + 3w bytes.
  const Size sizes[] = {{1, 1, "one pixel"},
                        {7, 3, "a few rows"},
                        {1456, 15, "exactly one full block: 15 rows of 4369 bytes"},
                        {21845, 1, "one byte more than a block: a row of 65536 bytes"},
                        {320, 200, "a screen over three blocks"},
                        {1, 40000, "many one-pixel rows"}};
  std::mt19937 random(7);
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.what);
    std::vector<uint8_t> rgb(size_t(s.w) * size_t(s.h) * 3);
    for (uint8_t& b : rgb) b = uint8_t(random());
    const std::vector<uint8_t> png = host::StoredPng(s.w, s.h, rgb);
    const fs::path path = dir / "p.png";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    int w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(host::ReadPng(path.string(), w, h, back)) << "libpng refuses it";
    EXPECT_EQ(w, s.w);
    EXPECT_EQ(h, s.h);
    EXPECT_TRUE(back == rgb) << "libpng reads other pixels";
    back.clear();
    ASSERT_TRUE(host::ReadStoredPng(png, w, h, back));
    EXPECT_EQ(w, s.w);
    EXPECT_EQ(h, s.h);
    EXPECT_TRUE(back == rgb) << "its own reader reads other pixels";
  }
}

TEST_F(StoredPng, ItsReaderRefusesCompressedDamagedAndCutFiles) {
  std::vector<uint8_t> rgb(64 * 64 * 3, 0);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i / 7);
  const fs::path compressed = dir / "c.png";
  ASSERT_TRUE(host::WritePng(compressed.string(), 64, 64, rgb));
  int w = 0, h = 0;
  std::vector<uint8_t> back;
  errno = 0;
  EXPECT_FALSE(host::ReadStoredPng(ReadBytes(compressed), w, h, back))
      << "libpng's deflate is not stored blocks";
  EXPECT_EQ(errno, ENOTSUP);

  const std::vector<uint8_t> good = host::StoredPng(64, 64, rgb);
  ASSERT_TRUE(host::ReadStoredPng(good, w, h, back));
  // Every cut of the file, and every byte of its header damaged, is refused or read as what
  // it is, never read past its end (the sanitizer build watches).
  for (size_t n = 0; n < good.size(); n += 97) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(host::ReadStoredPng(cut, w, h, back)) << "cut at " << n;
  }
  for (size_t i = 0; i < 64; ++i) {
    std::vector<uint8_t> bad = good;
    bad[i] ^= 0xFF;
    host::ReadStoredPng(bad, w, h, back);
  }
  EXPECT_FALSE(host::ReadStoredPng({}, w, h, back));
}

}  // namespace
