// The PNG encoder behind WritePng: libpng natively; a dependency-free one where libpng is not
// linked (the web build).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace host {

// Encodes 8-bit RGB into `f` and flushes it; false with errno telling why.
bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace host
