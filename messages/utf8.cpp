/*
 * Decodes the first UTF-8 character of a string from its lead byte. Malformed or truncated input
 * gives 0 with length 0, so only the length tells failure from a real NUL, which reports 1.
 */
#include "messages_internal.h"

namespace modexkit::host {

char32_t DecodeUtf8(std::string_view text, size_t* length) {
  auto fail = [&] {
    if (length) *length = 0;
    return char32_t(0);
  };
  if (text.empty()) return fail();
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t n;
  char32_t cp;
  if (b(0) < 0x80) {
    n = 1;
    cp = b(0);
  } else if ((b(0) & 0xE0) == 0xC0) {
    n = 2;
    cp = b(0) & 0x1F;
  } else if ((b(0) & 0xF0) == 0xE0) {
    n = 3;
    cp = b(0) & 0x0F;
  } else if ((b(0) & 0xF8) == 0xF0) {
    n = 4;
    cp = b(0) & 0x07;
  } else {
    return fail();
  }
  if (text.size() < n) return fail();
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return fail();
    // Each continuation byte adds six low bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Overlong forms (C1 AF for 'o'), surrogates and code points past U+10FFFF are no characters.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return fail();
  if (length) *length = n;
  return cp;
}

}  // namespace modexkit::host
