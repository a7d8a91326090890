// The program's 8x8 font, code page 437, held scrambled as the program has always held it: the
// kit's built-in font with byte i stored as glyph byte i + trunc(i * FontStep) mod 256.
#include "content.h"

#include <array>
#include <cstring>

#include "modexkit/zfmx2/font.h"
#include "modexkit/platform/real6.h"

namespace q7 {

namespace {

// Descrambling adds 3/4 per byte; exact in the 6-byte format, so the running sum never rounds.
constexpr double kFontStep = 0.75;

// The kit's font as the program holds it: byte i raised by trunc(i * FontStep).
const uint8_t* ScrambledFont() {
  static const std::array<uint8_t, 2048> bytes = [] {
    std::array<uint8_t, 2048> out{};
    const uint8_t* plain = zfmx2::Font8x8();
    for (int i = 0; i < 2048; ++i)
      out[size_t(i)] = uint8_t(plain[i] + i * 3 / 4);  // i * 3 / 4 = trunc(i * 0.75)
    return out;
  }();
  return bytes.data();
}

}  // namespace

uint8_t* FontData() {
  static uint8_t* data = [] {
    platform::FarPtr at = platform::ReserveData(2048 + 6, 16);
    std::memcpy(platform::MemAt(at), ScrambledFont(), 2048);
    return platform::MemAt(at);
  }();
  return data;
}

platform::FarPtr FontAddress() {
  static platform::FarPtr at = [] {
    uint8_t* p = FontData();
    return platform::FromLinear(uint32_t(p - platform::MemBase()));
  }();
  return at;
}

platform::Real6& FontStep() {
  static platform::Real6 step = platform::ToReal6(kFontStep);
  return step;
}

void ResetFont() { std::memcpy(FontData(), ScrambledFont(), 2048); }

void DescrambleFont() {
  uint8_t* font = FontData();
  platform::Real6 s{};  // exponent 0: the value zero
  const platform::Real6 step = FontStep();
  for (int i = 0; i < 2048; ++i) {
    font[i] = uint8_t(font[i] - uint8_t(platform::TruncMul(s, 1)));
    s = platform::Real6Add(s, step);
  }
  static const uint8_t kCopyrightSign[8] = {0x3C, 0x42, 0x99, 0xA1, 0xA1, 0x99, 0x42, 0x3C};
  std::memcpy(font + 255 * 8, kCopyrightSign, 8);
}

}  // namespace q7
