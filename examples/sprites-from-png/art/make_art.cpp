// Writes the example's PNG art: tiles.png, four 16x16 blocks as an indexed PNG (brick, grassy
// ground, stone, a cloud on transparent sky), and ship.png, two 16x16 frames of a small ship
// as RGBA (its flame short, then long). Run once; the PNGs are kept beside it:
//   c++ -std=c++20 make_art.cpp -lpng -o make_art && ./make_art
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Write(const char* file, png_image& image, const void* pixels, const void* colormap) {
  if (!png_image_write_to_file(&image, file, 0, pixels, 0, colormap)) {
    std::fprintf(stderr, "make_art: %s: %s\n", file, image.message);
    std::exit(1);
  }
}

// Palette of the tiles, RGBA: 0 sky (transparent), then the colours the blocks use.
constexpr uint8_t kTileColours[][4] = {
    {0, 0, 0, 0},          // 0 transparent
    {168, 56, 32, 255},    // 1 brick
    {216, 200, 176, 255},  // 2 mortar
    {56, 168, 40, 255},    // 3 grass
    {120, 80, 40, 255},    // 4 earth
    {96, 64, 32, 255},     // 5 dark earth
    {128, 128, 136, 255},  // 6 stone
    {88, 88, 96, 255},     // 7 stone shadow
    {252, 252, 252, 255},  // 8 cloud
    {200, 216, 232, 255},  // 9 cloud shade
};

uint8_t TilePixel(int block, int x, int y) {
  switch (block) {
    case 0: {  // brick: rows of bricks offset every other course
      const int shift = (y / 4) % 2 ? 4 : 0;
      return (y % 4 == 3 || (x + shift) % 8 == 7) ? 2 : 1;
    }
    case 1:  // ground: grass on top, earth with a few darker specks
      if (y < 3 || (y == 3 && x % 3 != 0)) return 3;
      return (x * 5 + y * 3) % 7 == 0 ? 5 : 4;
    case 2:  // stone: light with a shadow edge at the bottom and right
      return (x == 15 || y == 15 || (x * 3 + y * 7) % 11 == 0) ? 7 : 6;
    default: {  // cloud: an ellipse on transparent sky, shaded underneath
      const int dx = 2 * x - 15, dy = 2 * (y - 8);
      if (dx * dx * 36 + dy * dy * 225 > 225 * 36) return 0;
      return y > 10 ? 9 : 8;
    }
  }
}

uint32_t ShipPixel(int frame, int x, int y) {
  // A body pointing right, a window, a flame behind it that is longer in frame 1.
  const int dy = y - 8 < 0 ? 7 - y : y - 8;
  if (x >= 4 && x <= 13 - dy && dy <= 4) {
    if (x >= 8 && x <= 9 && dy == 0) return 0x40C0FFFF;  // window
    return dy == 4 ? 0xC09000FF : 0xF0D020FF;            // body, darker edge
  }
  const int flame = frame == 0 ? 2 : 4;
  if (x < 4 && x >= 4 - flame && dy <= 1) return x == 3 ? 0xFFFF80FF : 0xFF6000FF;
  return 0;  // transparent
}

}  // namespace

int main() {
  std::vector<uint8_t> tiles(64 * 16);
  for (int b = 0; b < 4; ++b)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) tiles[size_t(y * 64 + b * 16 + x)] = TilePixel(b, x, y);
  png_image t{};
  t.version = PNG_IMAGE_VERSION;
  t.width = 64;
  t.height = 16;
  t.format = PNG_FORMAT_RGBA_COLORMAP;
  t.colormap_entries = sizeof kTileColours / sizeof kTileColours[0];
  Write("tiles.png", t, tiles.data(), kTileColours);

  std::vector<uint8_t> ship(32 * 16 * 4);
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t c = ShipPixel(f, x, y);
        uint8_t* p = &ship[size_t((y * 32 + f * 16 + x) * 4)];
        p[0] = uint8_t(c >> 24);
        p[1] = uint8_t(c >> 16);
        p[2] = uint8_t(c >> 8);
        p[3] = uint8_t(c);
      }
  png_image s{};
  s.version = PNG_IMAGE_VERSION;
  s.width = 32;
  s.height = 16;
  s.format = PNG_FORMAT_RGBA;
  Write("ship.png", s, ship.data(), nullptr);
  return 0;
}
