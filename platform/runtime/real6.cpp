#include "modexkit/platform/real6.h"

#include <cmath>
#include <limits>

namespace modexkit::platform {

namespace {

// Builds the format from sign, a significand with its top bit at bit 63, and the binary
// exponent e such that the value is sig / 2^63 × 2^e.
Real6 Pack(bool negative, uint64_t sig, int e) {
  Real6 r;
  if (sig == 0) return r;
  uint64_t kept = sig >> 24;  // 40 most significant bits
  kept += (sig >> 23) & 1;    // plus the next lower bit
  if (kept >> 40) {           // rounding carried into a new top bit
    kept >>= 1;
    ++e;
  }
  int exponent = e + 129;
  if (exponent <= 0) return r;
  if (exponent > 255) {
    exponent = 255;
    kept = (uint64_t(1) << 40) - 1;
  }
  uint64_t fraction = kept & ((uint64_t(1) << 39) - 1);
  r.bytes[0] = uint8_t(exponent);
  for (int i = 0; i < 5; ++i) r.bytes[size_t(1 + i)] = uint8_t(fraction >> (8 * i));
  if (negative) r.bytes[5] |= 0x80;
  return r;
}

uint64_t Significand40(const Real6& r) {
  uint64_t f = 0;
  for (int i = 4; i >= 0; --i) f = (f << 8) | r.bytes[size_t(1 + i)];
  f &= (uint64_t(1) << 39) - 1;
  return f | (uint64_t(1) << 39);
}

}  // namespace

Real6 ToReal6(long double v) {
  if (v == 0 || std::isnan(v)) return Real6{};
  bool negative = v < 0;
  int e = 0;
  long double m = std::frexp(std::fabs(v), &e);  // m in [0.5, 1)
  // On x86 long double carries 64 significand bits, so this is exact there.
  uint64_t sig = uint64_t(std::ldexp(m, 64));
  return Pack(negative, sig, e - 1);
}

Real6 Real6FromRatio(int64_t num, int64_t den) {
  if (num == 0 || den == 0) return Real6{};
  bool negative = (num < 0) != (den < 0);
  unsigned __int128 n = uint64_t(num < 0 ? -num : num);
  unsigned __int128 d = uint64_t(den < 0 ? -den : den);
  // Scale so that the quotient n × 2^k / d has its top bit at bit 63.
  int k = 0;
  while (n < (d << 63)) {
    n <<= 1;
    ++k;
  }
  // Round to nearest even at 64 bits, as the coprocessor's division does.
  unsigned __int128 q = n / d, rem = n % d;
  if (rem * 2 > d || (rem * 2 == d && (q & 1))) ++q;
  int e = 63 - k;
  if (q >> 64) {
    q >>= 1;
    ++e;
  }
  return Pack(negative, uint64_t(q), e);
}

long double FromReal6(const Real6& r) {
  if (r.bytes[0] == 0) return 0;
  long double v = std::ldexp((long double)Significand40(r), int(r.bytes[0]) - 129 - 39);
  return (r.bytes[5] & 0x80) ? -v : v;
}

int64_t TruncMul(const Real6& r, int64_t n) {
  if (r.bytes[0] == 0 || n == 0) return 0;
  bool negative = ((r.bytes[5] & 0x80) != 0) != (n < 0);
  unsigned __int128 p = (unsigned __int128)Significand40(r) * uint64_t(n < 0 ? -n : n);
  int shift = int(r.bytes[0]) - 129 - 39;
  unsigned __int128 q;
  if (shift >= 0) {
    q = shift >= 64 ? ~(unsigned __int128)0 >> 1 : p << shift;
  } else {
    q = -shift >= 127 ? 0 : p >> -shift;
  }
  int64_t mag =
      q > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(q);
  return negative ? -mag : mag;
}

Real6 Real6Add(const Real6& a, const Real6& b) { return ToReal6(FromReal6(a) + FromReal6(b)); }

}  // namespace modexkit::platform
