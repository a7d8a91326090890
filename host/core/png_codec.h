// The PNG encoder behind WritePng: the backend's (libpng natively); a dependency-free one where
// it has none (the web build).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace modexkit::host {

// Encodes 8-bit RGB into `f` and flushes it; false with errno telling why.
bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb);

// The dependency-free form: 8-bit RGB in uncompressed deflate blocks, and its reader, which
// takes 8-bit RGB or RGBA files with such blocks and unfiltered rows only (ENOTSUP otherwise).
std::vector<uint8_t> StoredPng(int width, int height, const std::vector<uint8_t>& rgb);
bool ReadStoredPng(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint8_t>& rgb);

}  // namespace modexkit::host
