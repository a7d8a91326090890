// Colours a program keeps for its text and bars: the importer gives no pixel a kept value and
// leaves their palette entries 0, and the loader leaves those DAC entries as they were.
#include <algorithm>
#include <set>

#include "import.h"
#include "import_fixture.h"

namespace import_test {
namespace {

uint8_t* At(uint16_t segment) { return platform::MemAt(platform::FarPtr(segment, 0)); }

// A 16x16 block: (0, 0) transparent, then columns of black, red, green and blue, a white last
// row; the colours first appear in that order.
constexpr uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
int ColourAt(int x, int y) { return y == 15 ? 4 : x / 4; }
Png Block() {
  return Rgba(16, 16,
              [](int x, int y) { return x == 0 && y == 0 ? 0u : kColours[ColourAt(x, y)] << 8 | 0xFF; });
}

struct KeptCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::pair<int, int>> kept;  // the same colours, for modexkit::KeepColours
  std::vector<int> values;                // black, red, green, blue, white
  int paletteColours;
};

class KeptColours : public ImportTest, public ::testing::WithParamInterface<KeptCase> {};

// Through the tool and the loader: each colour takes the lowest value that is neither kept nor
// taken, black the background 0 unless 0 is kept.
TEST_P(KeptColours, NoPixelUsesThemAndTheDacKeepsThem) {
  const KeptCase& c = GetParam();
  WritePng(Path("block.png"), Block());
  std::vector<std::string> args = c.options;
  for (const char* a : {"--blocks", "block.png", "--out", "block.mxi"}) args.push_back(a);
  const ToolRun run = Tool(args);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  std::set<int> kept;
  for (auto [first, last] : c.kept)
    for (int v = first; v <= last; ++v) kept.insert(v);
  zfmx2::SetModeBySize(320, 200, 1);
  // The program's own colours where it keeps them: not the BIOS's, not 0.
  uint8_t own[768];
  zfmx2::GetPalette(own);
  for (int v : kept)
    for (int ch = 0; ch < 3; ++ch) own[v * 3 + ch] = uint8_t((v * 3 + ch * 50 + 4) % 252 + 4);
  zfmx2::SetPalette(own);
  zfmx2::GetPalette(own);
  modexkit::KeepNoColours();
  for (auto [first, last] : c.kept) modexkit::KeepColours(uint8_t(first), uint16_t(last - first + 1));
  ASSERT_EQ(modexkit::LoadImageFile("block.mxi"), modexkit::kImagesOk);

  const uint8_t* block = At(torvel09::BlockMemory);
  for (int i = 0; i < 256; ++i) {
    const int x = i % 16, y = i / 16;
    if (x == 0 && y == 0) {
      ASSERT_EQ(block[i], 255);
      continue;
    }
    const int value = block[i];
    ASSERT_EQ(kept.count(value), 0u) << "pixel (" << x << ", " << y << ") is kept colour " << value;
    if (!c.values.empty()) {
      ASSERT_EQ(value, c.values[size_t(ColourAt(x, y))]) << x << "," << y;
    }
  }
  uint8_t dac[768];
  zfmx2::GetPalette(dac);
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    if (kept.count(v) || v >= c.paletteColours) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(dac[v * 3 + ch], own[v * 3 + ch]) << "left alone";
      continue;
    }
    // Set: a value that one colour alone has shows that colour (a reduced one the mean).
    for (int k = 0; k < 5 && !c.values.empty(); ++k)
      if (c.values[size_t(k)] == v && std::count(c.values.begin(), c.values.end(), v) == 1) {
        EXPECT_EQ(uint32_t(dac[v * 3] << 16 | dac[v * 3 + 1] << 8 | dac[v * 3 + 2]), ShownRgb(kColours[k]));
      }
  }

  // Without KeepColours the file's entries there are 0 and nothing else: it holds no colour of its own.
  modexkit::KeepNoColours();
  ASSERT_EQ(modexkit::LoadImageFile("block.mxi"), modexkit::kImagesOk);
  zfmx2::GetPalette(dac);
  for (int v : kept) {
    if (v >= c.paletteColours) continue;
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(dac[v * 3 + ch], 0) << "entry " << v;
  }
  EXPECT_FALSE(modexkit::ColourKept(0));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, KeptColours,
    ::testing::Values(
        KeptCase{"none", {}, {}, {0, 1, 2, 3, 4}, 5},
        KeptCase{"only255", {"--keep-colours", "255"}, {{255, 255}}, {0, 1, 2, 3, 4}, 5},
        KeptCase{"textColours", {"--keep-colours", "0-15"}, {{0, 15}}, {16, 17, 18, 19, 20}, 21},
        KeptCase{"zeroAlone", {"--keep-colours", "0"}, {{0, 0}}, {1, 2, 3, 4, 5}, 6},
        KeptCase{"overlapping", {"--keep-colours", "1-3,2-6"}, {{1, 6}}, {0, 7, 8, 9, 10}, 11},
        KeptCase{"singleValues", {"--keep-colours", "2,4"}, {{2, 2}, {4, 4}}, {0, 1, 3, 5, 6}, 7},
        KeptCase{"givenTwice",
                 {"--keep-colours", "1", "--keep-colours", "3-3"},
                 {{1, 1}, {3, 3}},
                 {0, 2, 4, 5, 6},
                 7},
        KeptCase{"justEnoughUpTo254", {"--keep-colours", "5-254"}, {{5, 254}}, {0, 1, 2, 3, 4}, 5},
        KeptCase{"noRoomButTheBackground", {"--keep-colours", "1-254"}, {{1, 254}}, {0, 0, 0, 0, 0}, 1},
        // Too few values left: reduced by the median cut into the free ones.
        KeptCase{"reducedBelowTheKept", {"--keep-colours", "3-254"}, {{3, 254}}, {}, 3},
        KeptCase{
            "reducedWithColours", {"--colours", "4", "--keep-colours", "1-2"}, {{1, 2}}, {0, 3, 3, 3, 3}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// --exact refuses what the kept colours leave no room for, naming the picture and the room.
TEST_F(ImportTest, ExactRefusesWhenTheKeptColoursLeaveTooLittleRoom) {
  WritePng(Path("block.png"), Block());
  const ToolRun run = Tool({"--exact", "--keep-colours", "4-254", "--blocks", "block.png", "--out", "o.mxi"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(
      run.err,
      "modexkit-import: block.png: with it the pictures have 4 colours besides the background, more than "
      "the 3 that fit beside the kept ones, and --exact forbids reducing them\n");
  EXPECT_FALSE(fs::exists(Path("o.mxi")));
}

// The kept indices of an indexed picture keep their palette, the kept entries 0.
TEST(KeptColourValues, KeptIndicesLeaveTheKeptEntriesZero) {
  mxi::Picture p;
  p.file = "p.png";
  p.indexed = true;
  p.width = 3;
  p.height = 1;
  p.index = {0, 2, 3};
  p.plte = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  for (uint8_t k : p.index) {
    p.rgba.insert(p.rgba.end(), p.plte.begin() + k * 3, p.plte.begin() + k * 3 + 3);
    p.rgba.push_back(255);
  }
  mxi::ColourOptions o;
  o.keepIndices = true;
  o.kept.set(1);
  const mxi::Colours c = mxi::MakeColours({p}, o);
  EXPECT_EQ(c.values[0], (std::vector<uint8_t>{0, 2, 3}));
  EXPECT_EQ(c.palette,
            (std::vector<uint8_t>{mxi::To6(10), mxi::To6(20), mxi::To6(30), 0, 0, 0, mxi::To6(70),
                                  mxi::To6(80), mxi::To6(90), mxi::To6(100), mxi::To6(110), mxi::To6(120)}));
}

// ---- The loader ----------------------------------------------------------------------------

struct KeepCall {
  const char* name;
  std::vector<std::pair<int, int>> calls;  // KeepColours(first, count) in turn
  std::vector<int> kept;                   // ranges as first, last pairs flattened
};

// The calls' ranges: added up, clipped at 255, a count of 0 keeping none.
TEST_F(ImportTest, KeepColoursAddsUpAndInstallImagesLeavesThemAlone) {
  const KeepCall cases[] = {
      {"none", {}, {}},
      {"text and bar", {{0, 16}}, {0, 15}},
      {"count 0", {{7, 0}}, {}},
      {"past 255", {{250, 100}}, {250, 255}},
      {"255 alone", {{255, 1}}, {255, 255}},
      {"all", {{0, 256}}, {0, 255}},
      {"two, overlapping", {{10, 5}, {12, 10}}, {10, 21}},
      {"two apart", {{1, 1}, {3, 2}}, {1, 1, 3, 4}},
  };
  zfmx2::SetModeBySize(320, 200, 1);
  uint8_t palette[256 * 3];
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t((i * 11 + 5) % 64);
  modexkit::ImageSet set;
  set.Palette = palette;
  set.Colours = 256;
  for (const KeepCall& k : cases) {
    SCOPED_TRACE(k.name);
    uint8_t before[768];
    for (int i = 0; i < 768; ++i) before[i] = uint8_t((i * 5 + 1) % 64 * 4);
    zfmx2::SetPalette(before);
    modexkit::KeepNoColours();
    for (auto [first, count] : k.calls) modexkit::KeepColours(uint8_t(first), uint16_t(count));
    ASSERT_EQ(modexkit::InstallImages(set), modexkit::kImagesOk);
    uint8_t dac[768];
    zfmx2::GetPalette(dac);
    for (int v = 0; v < 256; ++v) {
      bool kept = false;
      for (size_t r = 0; r + 1 < k.kept.size(); r += 2) kept = kept || (v >= k.kept[r] && v <= k.kept[r + 1]);
      EXPECT_EQ(modexkit::ColourKept(uint8_t(v)), kept) << v;
      for (int ch = 0; ch < 3; ++ch) {
        const int c6 = kept ? before[v * 3 + ch] / 4 : palette[v * 3 + ch];
        ASSERT_EQ(dac[v * 3 + ch], uint8_t(c6 * 4 + c6 / 16)) << "colour " << v << (kept ? " kept" : " set");
      }
    }
  }
  modexkit::KeepNoColours();
  for (int v = 0; v < 256; ++v) ASSERT_FALSE(modexkit::ColourKept(uint8_t(v)));
}

}  // namespace
}  // namespace import_test
