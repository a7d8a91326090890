// PNG files whose chunks claim more than the file holds: refused in one line without taking
// the memory claimed; chunks the importer does not need are skipped and change nothing.
#include "import_fixture.h"

namespace import_test {
namespace {

uint32_t Crc(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// A chunk; `claimed` is the length its header says (the data's own when 0).
std::string Chunk(const std::string& type, const std::string& data, uint32_t claimed = 0) {
  return Be32(claimed ? claimed : uint32_t(data.size())) + type + data + Be32(Crc(type + data));
}
std::string Ihdr(uint32_t w, uint32_t h, char depth = 8, char type = 2) {
  return Chunk("IHDR", Be32(w) + Be32(h) + std::string{depth, type, 0, 0, 0});
}
const std::string kSignature = "\x89PNG\r\n\x1A\n";

struct Claim {
  const char* name;
  std::string file;
  const char* says;
};

class Claims : public ImportTest, public ::testing::WithParamInterface<Claim> {};

TEST_P(Claims, RefusedWithoutTheMemory) {
  std::ofstream(Path("claim.png"), std::ios::binary) << GetParam().file;
  const ToolRun run = Tool({"--blocks", "claim.png", "--out", "o.mxi"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.rfind(std::string("modexkit-import: claim.png: ") + GetParam().says, 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(Path("o.mxi")));
  // The tool's own code, libpng and the C++ library come to a few megabytes.
  if (!kAddressSanitizer) {
    EXPECT_LT(run.maxKb, 32 * 1024) << "kB held";
  }
}

std::vector<Claim> AllClaims() {
  std::vector<Claim> v;
  const std::string head = kSignature + Ihdr(16, 16);
  // Every ancillary chunk libpng knows, and one it does not, claiming 2 GB with 5 bytes there.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "tIME", "bKGD",
                           "hIST", "gAMA", "cHRM", "sRGB", "pHYs", "oFFs", "sBIT", "prVt"})
    v.push_back({type, head + Be32(0x7FFFFFF0) + type + "ab\0cd", "a broken PNG"});
  // The critical ones, and the pixel data.
  v.push_back({"PLTE", kSignature + Ihdr(16, 16, 8, 3) + Be32(0x7FFFFFF0) + "PLTEab", "a broken PNG"});
  v.push_back({"IDAT", head + Be32(0x7FFFFFF0) + "IDATab", "a broken PNG"});
  v.push_back({"tRNS", head + Be32(0x7FFFFFF0) + "tRNSab", "a broken PNG"});
  // Pixels that the file's bytes cannot hold: 4M of them in under a hundred bytes, and more
  // than libpng takes at all.
  v.push_back({"pixels", kSignature + Ihdr(2048, 2048) + Chunk("IDAT", "x") + Chunk("IEND", ""),
               "a broken PNG: 2048x2048"});
  v.push_back({"onePixelBits", kSignature + Ihdr(4096, 1024, 1, 0) + Chunk("IDAT", "x") + Chunk("IEND", ""),
               "a broken PNG: 4096x1024"});
  v.push_back({"userLimit", kSignature + Ihdr(1u << 30, 1) + Chunk("IEND", ""), "a broken PNG"});
  return v;
}

INSTANTIATE_TEST_SUITE_P(EveryChunk, Claims, ::testing::ValuesIn(AllClaims()),
                         [](const auto& info) { return std::string(info.param.name); });

// Chunks that are there and whole but not needed are read past: the picture imports to the same
// bytes as without them, whatever they say (a gamma, a text, a colour profile name).
TEST_F(ImportTest, ChunksNotNeededChangeNothing) {
  WritePng(Path("plain.png"), Rgba(16, 16, [](int x, int y) {
             return uint32_t(x * 16) << 24 | uint32_t(y * 16) << 16 | 0x80FF;
           }));
  const std::string plain = Slurp(Path("plain.png"));
  const size_t afterIhdr = 8 + 25;
  const std::string extra = Chunk("gAMA", Be32(10000)) + Chunk("tEXt", std::string("Comment\0hello", 13)) +
                            Chunk("sRGB", "\x01") + Chunk("prVt", "private") +
                            Chunk("pHYs", Be32(1) + Be32(1) + "\x01");
  std::ofstream(Path("extra.png"), std::ios::binary)
      << plain.substr(0, afterIhdr) + extra + plain.substr(afterIhdr);
  ASSERT_EQ(Tool({"--blocks", "plain.png", "--out", "plain.mxi"}).code, 0);
  const ToolRun run = Tool({"--blocks", "extra.png", "--out", "extra.mxi"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Slurp(Path("extra.mxi")), Slurp(Path("plain.mxi")));
}

}  // namespace
}  // namespace import_test
