// PNG files of the scanned-out picture at its native size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scanout.h"

namespace host {

// 8-bit RGB, no interlace. Returns false (and leaves no half-written promise) on any failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
bool WritePng(const std::string& path, const platform::scanout::Picture& picture);

// Reads an 8-bit RGB or RGBA PNG back as RGB (alpha dropped). For tests and scripts.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);

// The scan-out of the emulated VGA right now, as a PNG.
bool WriteScreenshot(const std::string& path);

}  // namespace host
