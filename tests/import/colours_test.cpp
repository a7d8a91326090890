// The importer's colours exactly: every 8-bit component rounded to 6 bits as v x 63 / 255, and
// the median cut's palettes and values where its boxes and their pixel-weighted means are
// whole numbers.
#include <algorithm>

#include "import.h"
#include "import_fixture.h"

namespace import_test {
namespace {

// v x 63 / 255 to the nearest whole number (never half way: 126 v is even, 255 odd).
int Nearest6(int v) { return (v * 63 * 2 + 255) / 510; }

TEST(ColourRounding, EveryComponentToTheNearestSixBitValue) {
  for (int v = 0; v < 256; ++v) EXPECT_EQ(mxi::To6(uint8_t(v)), Nearest6(v)) << v;
}

// Through the tool and the loader: all 256 values of each component, one row a component,
// shown in the DAC as the VGA widens the rounded 6-bit value.
TEST_F(ImportTest, EveryComponentValueReachesTheDacRounded) {
  const Png p = Rgba(256, 3, [](int x, int y) { return uint32_t(x) << (24 - 8 * y) | 0xFF; });
  WritePng(Path("ramp.png"), p);
  ASSERT_EQ(Tool({"--exact", "--sprite", "ramp.png", "--frame", "128x1", "--out", "ramp.mxi"}).code, 0);
  zfmx2::SetModeBySize(320, 200, 1);
  ASSERT_EQ(modexkit::LoadImageFile("ramp.mxi"), modexkit::kImagesOk);
  uint8_t dac[768];
  zfmx2::GetPalette(dac);
  const uint8_t* sheet = platform::MemAt(platform::FarPtr(torvel09::ImageBanks[0], 0));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 256; ++x) {
      // Frames of 128x1 side by side, each starting on a paragraph: 128 columns each.
      const int frame = y * 2 + x / 128;
      const uint8_t value = sheet[(frame / 2) * 256 + (frame % 2) * 128 + x % 128];
      for (int ch = 0; ch < 3; ++ch) {
        const int c = ch == y ? Nearest6(x) : 0;
        ASSERT_EQ(dac[value * 3 + ch], uint8_t(c * 4 + c / 16))
            << "component " << y << " value " << x << " channel " << ch;
      }
    }
}

// ---- The median cut ------------------------------------------------------------------------

struct Counted {
  int r, g, b;  // 6 bits each
  int pixels;
};

// One picture of the colours, each as many pixels as it counts, in order; 8-bit components
// that round back to the 6-bit ones.
mxi::Picture PictureOf(const std::vector<Counted>& colours) {
  mxi::Picture p;
  p.file = "p.png";
  for (const Counted& c : colours)
    for (int i = 0; i < c.pixels; ++i)
      for (int v : {c.r, c.g, c.b, 63}) p.rgba.push_back(uint8_t(v * 4 + v / 16));
  p.width = int(p.rgba.size() / 4);
  p.height = 1;
  return p;
}

struct CutCase {
  const char* name;
  std::vector<Counted> colours;
  int room;                      // colours besides the background (--colours room+1)
  std::vector<uint8_t> palette;  // 6-bit, the background first
  std::vector<uint8_t> values;   // one a colour, in the order given
};

class MedianCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(MedianCut, BoxesAndTheirWeightedMeans) {
  const CutCase& c = GetParam();
  mxi::ColourOptions o;
  o.colours = c.room + 1;
  const mxi::Picture p = PictureOf(c.colours);
  const mxi::Colours got = mxi::MakeColours({p}, o);
  EXPECT_TRUE(got.reduced);
  EXPECT_EQ(got.distinct, int(c.colours.size()));
  EXPECT_EQ(got.palette, c.palette);
  std::vector<uint8_t> values;
  size_t at = 0;
  for (const Counted& k : c.colours) {
    values.push_back(got.values[0][at]);
    for (int i = 0; i < k.pixels; ++i)
      EXPECT_EQ(got.values[0][at + size_t(i)], values.back()) << k.r << "," << k.g;
    at += size_t(k.pixels);
  }
  EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MedianCut,
    ::testing::Values(
        // The cut falls where half the pixels are passed: the five of red 10 alone.
        CutCase{"weightedMedian",
                {{10, 5, 5, 5}, {20, 5, 5, 1}, {30, 5, 5, 1}},
                2,
                {0, 0, 0, 10, 5, 5, 25, 5, 5},
                {1, 2, 2}},
        // Then the box that spans most splits again; boxes keep the order they were made in.
        CutCase{"secondCut",
                {{10, 5, 5, 5}, {20, 5, 5, 1}, {30, 5, 5, 1}, {31, 5, 5, 1}},
                3,
                {0, 0, 0, 10, 5, 5, 25, 5, 5, 31, 5, 5},
                {1, 2, 2, 3}},
        // Two boxes that span as much: the one made first splits, and its upper part is the last box.
        CutCase{"tieToTheFirstBox",
                {{10, 5, 5, 1}, {14, 5, 5, 1}, {50, 5, 5, 1}, {54, 5, 5, 1}},
                3,
                {0, 0, 0, 10, 5, 5, 52, 5, 5, 14, 5, 5},
                {1, 3, 2, 2}},
        // Along the widest channel (green here), not the first.
        CutCase{"widestChannel",
                {{10, 10, 5, 1}, {12, 40, 5, 1}, {11, 50, 5, 1}},
                2,
                {0, 0, 0, 11, 25, 5, 11, 50, 5},
                {1, 1, 2}},
        // Blue, the last channel, when it spans most.
        CutCase{"blueSpans",
                {{3, 3, 1, 2}, {4, 3, 60, 1}, {4, 3, 62, 1}},
                2,
                {0, 0, 0, 3, 3, 1, 4, 3, 61},
                {1, 2, 2}},
        // One box: the mean of all, weighted by the pixels.
        CutCase{"oneBox", {{10, 5, 5, 3}, {30, 5, 5, 1}}, 1, {0, 0, 0, 15, 5, 5}, {1, 1}},
        // No room beside the background: everything opaque becomes it.
        CutCase{"noRoom", {{10, 5, 5, 2}, {30, 5, 5, 1}}, 0, {0, 0, 0}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The background's pixels are 0 and take no part in the cut; transparent ones are 255.
TEST(MedianCutBackground, NeitherCounted) {
  mxi::Picture p = PictureOf({{10, 5, 5, 5}, {7, 7, 7, 9}, {20, 5, 5, 1}, {30, 5, 5, 1}});
  p.rgba.insert(p.rgba.end(), {1, 2, 3, 127});  // transparent, whatever its colour
  ++p.width;
  mxi::ColourOptions o;
  o.colours = 3;
  o.background[0] = o.background[1] = o.background[2] = 7 * 4;  // 6-bit 7
  const mxi::Colours got = mxi::MakeColours({p}, o);
  EXPECT_EQ(got.distinct, 3);
  EXPECT_EQ(got.palette, (std::vector<uint8_t>{7, 7, 7, 10, 5, 5, 25, 5, 5}));
  EXPECT_EQ(got.values[0][0], 1);
  EXPECT_EQ(got.values[0][5], 0);
  EXPECT_EQ(got.values[0][14], 2);
  EXPECT_EQ(got.values[0][15], 2);
  EXPECT_EQ(got.values[0][16], 255);
}

}  // namespace
}  // namespace import_test
