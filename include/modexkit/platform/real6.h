/// \file
/// The 6-byte real number: exponent byte biased by 129 (0 = zero), 39 fraction bits below an
/// implicit leading 1 stored least significant byte first, sign in bit 7 of byte 5.
#pragma once
#include <array>
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

/// A 6-byte real as it lies in memory; all bytes 0 is the value 0.
struct Real6 {
  std::array<uint8_t, 6> bytes{};  ///< exponent byte, then the fraction bytes with the sign in byte 5
  /// Same six bytes.
  /// @param a one number
  /// @param b the other
  /// @return true when all six bytes are equal
  friend bool operator==(const Real6& a, const Real6& b) { return a.bytes == b.bytes; }
};

/// Converts by keeping the 40 most significant bits of the 64-bit significand and adding the
/// next lower bit (round to nearest, halves up). Values too small become 0; too large saturate.
/// @param v the value
/// @return the nearest 6-byte real
Real6 ToReal6(long double v);
/// num / den formed with a 64-bit significand (rounded to nearest), then converted as above.
/// @param num numerator
/// @param den denominator, not 0
/// @return num / den as a 6-byte real (Real6FromRatio(1, 2) is the scroll factor 1/2)
Real6 Real6FromRatio(int64_t num, int64_t den);
/// The exact value.
/// @param r a 6-byte real
/// @return its value
long double FromReal6(const Real6& r);
/// trunc(r × n), computed exactly.
/// @param r a 6-byte real
/// @param n an integer
/// @return r × n truncated toward zero
int64_t TruncMul(const Real6& r, int64_t n);
/// a + b formed with a 64-bit significand, converted back by the rounding rule.
/// @param a one addend
/// @param b the other
/// @return the rounded sum
Real6 Real6Add(const Real6& a, const Real6& b);

}  // namespace modexkit::platform
