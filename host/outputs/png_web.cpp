// The web build's PNG files: written with uncompressed blocks, read back when they are such.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "host/outputs/png.h"
#include "host/outputs/png_codec.h"

namespace modexkit::host {

namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

// Builds the whole file in memory, then writes it in one go; `f` stays open for the caller to
// close.
bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> png = StoredPng(width, height, rgb);
  if (std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
    // A short write that left errno at zero still needs a reason for the message.
    if (errno == 0) errno = EIO;
    return false;
  }
  return std::fflush(f) == 0 && !std::ferror(f);
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  std::vector<uint8_t> file;
  uint8_t buffer[65536];
  // A read error ends the loop just as the end of the file does; ReadStoredPng then refuses what
  // lacks its IEND chunk.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) file.insert(file.end(), buffer, buffer + n);
  return ReadStoredPng(file, width, height, rgb);
}

}  // namespace modexkit::host
