// Reads the program's PNG screenshots back as 8-bit RGB pixels.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  bool Valid() const { return width > 0 && height > 0; }
  // Packs a pixel as 0xRRGGBB, unchecked: x and y must lie inside the image. At width 320, At(2,
  // 1) reads from byte (320 + 2) * 3 = 966.
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

inline RgbImage ReadPng(const std::string& path) {
  RgbImage img;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return img;
  image.format = PNG_FORMAT_RGB;
  // The size follows from the format set above: 3 bytes a pixel, so 320x200 takes 192000.
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&image);
    return img;
  }
  // Set only after a full read, so any failure returns a 0x0 image that Valid() rejects.
  img.width = int(image.width);
  img.height = int(image.height);
  img.rgb = std::move(buf);
  return img;
}
