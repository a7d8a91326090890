// PNG encoding and decoding through libpng: compressed files, every colour type read back.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "host_internal.h"

namespace modexkit::host::libpng {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng's own handlers print to standard error; the caller says what failed, in one line.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// Writes rgb, which must hold width * height * 3 bytes, as an 8-bit RGB image. The caller still
// owns f afterwards: it is flushed here but not closed.
bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // info is also null when the write struct could not be made, so this one test covers both
  // allocations.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errno = ENOMEM;
    return false;
  }
  // A libpng error in the calls below jumps back here through PngFailed. errno is saved before the
  // clean-up can change it, and EIO stands in for 0 so that this path leaves a reason.
  if (setjmp(png_jmpbuf(png))) {
    const int saved = errno;
    png_destroy_write_struct(&png, &info);
    errno = saved != 0 ? saved : EIO;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * size_t(width) * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a write can still fail after libpng has
  // finished.
  return std::fflush(f) == 0 && !std::ferror(f);
}

// A failure can leave width, height and rgb already changed. f is built before setjmp, so each
// return closes it; a jump would skip the destructors of objects built after setjmp.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  // These reduce 16-bit, alpha, palette and grey images to 8-bit RGB. They must be set before
  // png_read_update_info, which works out the resulting row size.
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  width = int(png_get_image_width(png, info));
  height = int(png_get_image_height(png, info));
  // png_read_row fills a whole row of this size, so it must match the stride of rgb: 320 pixels
  // need exactly 960 bytes.
  if (png_get_rowbytes(png, info) != size_t(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  rgb.assign(size_t(width) * size_t(height) * 3, 0);
  for (int y = 0; y < height; ++y) png_read_row(png, &rgb[size_t(y) * size_t(width) * 3], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace modexkit::host::libpng
