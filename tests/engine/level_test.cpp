#include <gtest/gtest.h>

#include "modexkit/platform/real6.h"
#include "modexkit/torvel09.h"

namespace {

using torvel09::ColourKind;

class LevelData : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < torvel09::kLevelPlanes; ++k)
      torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, k + 1);
    torvel09::LevelOriginX = 0;
    torvel09::LevelOriginY = 0;
  }
};

TEST_F(LevelData, ParallaxFactorsGiveExactQuotientsOverTheWholeScrollRange) {
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) {
    for (uint32_t s = 0; s <= 0xFFFF; ++s) {
      ASSERT_EQ(torvel09::ScaledScroll(uint16_t(s), k), s / uint32_t(k + 1)) << "plane " << k << " s " << s;
    }
  }
  // 1/3 rounds upwards, so a multiple of 3 lands exactly on s / 3, not one less.
  EXPECT_EQ(torvel09::ScaledScroll(65535, 2), 21845);
  EXPECT_EQ(torvel09::ScaledScroll(3, 2), 1);
}

TEST_F(LevelData, OriginIsAddedInSixteenBits) {
  torvel09::LevelOriginX = 100;
  torvel09::LevelOriginY = 0xFFFF;
  EXPECT_EQ(torvel09::PlanePositionX(40, 1), 120);
  EXPECT_EQ(torvel09::PlanePositionY(4, 3), 0);
  // A factor of 2 overflows 16 bits and keeps the low word.
  torvel09::ScrollFactor[0] = platform::Real6FromRatio(2, 1);
  EXPECT_EQ(torvel09::ScaledScroll(40000, 0), uint16_t(80000));
}

// trunc(scroll x factor), kept to 16 bits: negative and fractional products round towards
// zero (not down), and a product of 65536 or more keeps its low word.
TEST_F(LevelData, ScaledScrollTruncatesTowardsZeroAndKeepsSixteenBits) {
  struct Case {
    int num, den;
    uint16_t scroll, expect;
  };
  const Case cases[] = {
      {-1, 2, 1, 0},      // -0.5: 0, where the floor gives 65535
      {-1, 2, 3, 65535},  // -1.5: -1
      {-1, 2, 4, 65534},  // -2
      {-1, 1, 1, 65535},     {-1, 1, 65535, 1},    {-5, 4, 65535, 49154},  // -81918.75: -81918
      {5, 4, 65535, 16382},                                                // 81918.75: 81918, low word
      {3, 2, 1, 1},          {0, 1, 65535, 0},     {-1, 3, 2, 0},          // -0.67: 0
      {-1, 3, 65535, 43691},  // -21845 (1/3 is stored a little above it)
      {1, 1, 65535, 65535},  {2, 1, 32767, 65534}, {2, 1, 32768, 0},  // 65536: the low word
  };
  for (const Case& k : cases) {
    torvel09::ScrollFactor[1] = platform::Real6FromRatio(k.num, k.den);
    EXPECT_EQ(torvel09::ScaledScroll(k.scroll, 1), k.expect) << k.num << "/" << k.den << " x " << k.scroll;
  }
}

TEST(ColourCodes, ThresholdSplitsOpaqueShadeAndTransparent) {
  struct Case {
    uint8_t value, threshold;
    ColourKind kind;
  } cases[] = {
      {0, 250, ColourKind::Opaque},        {249, 250, ColourKind::Opaque},
      {250, 250, ColourKind::Shade},       {254, 250, ColourKind::Shade},
      {255, 250, ColourKind::Transparent}, {254, 255, ColourKind::Opaque},
      {255, 255, ColourKind::Transparent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(torvel09::KindOfColour(c.value, c.threshold), c.kind)
        << int(c.value) << " at T=" << int(c.threshold);
  }
  EXPECT_EQ(torvel09::ShadeTableOffset(252, 250), 512);
}

}  // namespace
