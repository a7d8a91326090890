// PNG files through the backend's codec; without one, written with uncompressed blocks and read
// back when they are such.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "backend.h"
#include "png.h"
#include "png_codec.h"

namespace modexkit::host {

namespace {
// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// The file stays open for the caller. The flush brings out errors of buffered bytes, such as a
// full disk, while they can still be returned.
bool EncodeStoredPng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> png = StoredPng(width, height, rgb);
  if (std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
    // fwrite need not set errno, and zero would leave the failure without a reason.
    if (errno == 0) errno = EIO;
    return false;
  }
  return std::fflush(f) == 0 && !std::ferror(f);
}

// A read error ends the loop as the end of the file does; a picture cut short by it lacks its IEND
// chunk and is refused.
bool ReadStoredPngFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  std::vector<uint8_t> file;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
    file.insert(file.end(), buffer, buffer + n);
  return ReadStoredPng(file, width, height, rgb);
}

}  // namespace

bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) {
  // A null function pointer in the backend selects the stored form.
  const auto encode = TheBackend().encodePng;
  return encode ? encode(f, width, height, rgb) : EncodeStoredPng(f, width, height, rgb);
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  const auto read = TheBackend().readPng;
  return read ? read(path, width, height, rgb) : ReadStoredPngFile(path, width, height, rgb);
}

}  // namespace modexkit::host
