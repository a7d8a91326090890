/*
 * Keeps the name the program goes by and turns control characters and undecodable bytes into
 * visible hex.
 */
#include "host/program_name.h"

#include <cstdio>

#include "host/key_layout.h"

namespace host {

namespace {
std::string name = "q7";
}

// The pointer holds only until the next SetProgramName.
const char* ProgramName() { return name.c_str(); }
void SetProgramName(const std::string& n) { name = n; }

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = 0;
    const char32_t ch = DecodeUtf8(text.substr(i), &n);
    // A newline becomes \x0A and U+0085 becomes \xC2\x85; an undecodable byte counts as one, so
    // the loop moves on.
    if (n == 0 || ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
      // A C1 control is two bytes of UTF-8; both are shown.
      const size_t bytes = n == 0 ? 1 : n;
      for (size_t k = 0; k < bytes; ++k) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(static_cast<unsigned char>(text[i + k])));
        out += hex;
      }
      i += bytes;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace host
