#include <gtest/gtest.h>

#include "modexkit/pc/real6.h"
#include "modexkit/torvel09.h"

namespace {

using torvel09::ColourKind;

class LevelData : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < torvel09::kLevelPlanes; ++k) torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, k + 1);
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

TEST(ColourCodes, ThresholdSplitsOpaqueShadeAndTransparent) {
  struct Case {
    uint8_t value, threshold;
    ColourKind kind;
  } cases[] = {
      {0, 250, ColourKind::Opaque},     {249, 250, ColourKind::Opaque},  {250, 250, ColourKind::Shade},
      {254, 250, ColourKind::Shade},    {255, 250, ColourKind::Transparent},
      {254, 255, ColourKind::Opaque},   {255, 255, ColourKind::Transparent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(torvel09::KindOfColour(c.value, c.threshold), c.kind) << int(c.value) << " at T=" << int(c.threshold);
  }
  EXPECT_EQ(torvel09::ShadeTableOffset(252, 250), 512);
}

}  // namespace
