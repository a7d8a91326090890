/*
 * Checks the six-byte real format by its exact bytes and by converting back to long double. The
 * first byte is the exponent, 0x81 for 1; the mantissa follows, low byte first, and the last
 * byte's top bit holds the sign.
 */
#include <gtest/gtest.h>

#include "modexkit/platform/real6.h"

using platform::Real6;

namespace {

TEST(Real6, ScrollFactorsRoundAsTheirLowBitSays) {
  // 1, 1/2 and 1/4 are exact; 1/3 is 0.AAAA… and the bit after the kept 40 is 1, so it rounds up.
  const Real6 one = platform::Real6FromRatio(1, 1);
  EXPECT_EQ(one.bytes, (std::array<uint8_t, 6>{0x81, 0, 0, 0, 0, 0}));
  EXPECT_EQ(platform::Real6FromRatio(1, 2).bytes, (std::array<uint8_t, 6>{0x80, 0, 0, 0, 0, 0}));
  EXPECT_EQ(platform::Real6FromRatio(1, 4).bytes, (std::array<uint8_t, 6>{0x7F, 0, 0, 0, 0, 0}));
  const Real6 third = platform::Real6FromRatio(1, 3);
  // 1/3 is 1.0101… times 2^-2, so the exponent is 0x81 - 2; the sign bit takes the leading one's
  // place, turning 0xAA into 0x2A.
  EXPECT_EQ(third.bytes, (std::array<uint8_t, 6>{0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}));
  EXPECT_GT(platform::FromReal6(third), 1.0L / 3.0L);
  EXPECT_EQ(platform::ToReal6(1.0L / 3.0L), third);
}

TEST(Real6, TruncatedProductEqualsIntegerDivisionForEveryScroll) {
  for (int k = 0; k < 4; ++k) {
    // A factor below 1/3 would put 3 * f just under 1 and truncate it to 0.
    const Real6 f = platform::Real6FromRatio(1, k + 1);
    for (int64_t s = 0; s <= 65535; ++s)
      ASSERT_EQ(platform::TruncMul(f, s), s / (k + 1)) << "k=" << k << " s=" << s;
  }
}

TEST(Real6, ConversionRoundsHalfUpAndKeepsSign) {
  struct Case {
    long double in;
    long double out;
  } cases[] = {
      {1.0L + 0x1p-40L, 1.0L + 0x1p-39L},  // exactly half of the last kept bit: up
      {1.0L + 0x1p-41L, 1.0L},             // below half: down
      {-2.5L, -2.5L},
      {0.0L, 0.0L},
      {2.0L - 0x1p-41L, 2.0L},  // rounding carries into the exponent
  };
  for (const Case& c : cases) EXPECT_EQ(platform::FromReal6(platform::ToReal6(c.in)), c.out) << double(c.in);
  EXPECT_EQ(platform::ToReal6(-2.5L).bytes[5] & 0x80, 0x80);
  // -7.5 truncates toward zero, not down to -8.
  EXPECT_EQ(platform::TruncMul(platform::ToReal6(-2.5L), 3), -7);
}

TEST(Real6, SumIsRoundedBackIntoTheFormat) {
  const Real6 step = platform::Real6FromRatio(1, 3);
  Real6 s{};
  for (int i = 0; i < 3; ++i) s = platform::Real6Add(s, step);
  // Near 1 the last place is 2^-39, about 1.8e-12, so the tolerance allows about five.
  EXPECT_NEAR(double(platform::FromReal6(s)), 1.0, 1e-11);
}

}  // namespace
