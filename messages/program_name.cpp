#include "messages_internal.h"

#include <cstdio>

namespace modexkit::host {

namespace {
std::string name = "q7";
}

const char* ProgramName() { return name.c_str(); }
void SetProgramName(const std::string& n) { name = n; }

namespace {

// Characters a terminal shows as nothing or that reorder the text around them: zero-width
// spaces and joiners, direction marks, embeddings and isolates, the line and paragraph
// separators, the byte order mark.
bool Invisible(char32_t ch) {
  return (ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2028 && ch <= 0x202E) || (ch >= 0x2060 && ch <= 0x2069) ||
         ch == 0xFEFF;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = 0;
    const char32_t ch = DecodeUtf8(text.substr(i), &n);
    if (n == 0 || ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || Invisible(ch)) {
      // A C1 control is two bytes of UTF-8, an invisible one three; all are shown.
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

}  // namespace modexkit::host
