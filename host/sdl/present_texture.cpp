/*
 * Picks the pixel format for the picture's texture, packs 24-bit RGB rows into it and works out
 * the bars beside the picture. The format TextureFormat returns has to be the one the texture is
 * created with and the one handed to FillTexture, which places the channels by that format's
 * shifts.
 */
#include "present_texture.h"

#include <algorithm>
#include <cstring>

namespace modexkit::host {

namespace {

bool Takes(const SDL_RendererInfo& info, uint32_t format) {
  return std::find(info.texture_formats, info.texture_formats + info.num_texture_formats, format) !=
         info.texture_formats + info.num_texture_formats;
}

}  // namespace

uint32_t TextureFormat(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return SDL_PIXELFORMAT_RGB24;
  SDL_Window* window = SDL_RenderGetWindow(renderer);
  const uint32_t own = window ? SDL_GetWindowPixelFormat(window) : uint32_t(SDL_PIXELFORMAT_UNKNOWN);
  // SDL_PIXELFORMAT_RGB888 is a 32-bit format with an unused byte, unlike the three-byte RGB24
  // returned when neither candidate passes.
  for (const uint32_t f : {own, uint32_t(SDL_PIXELFORMAT_RGB888)})
    // Eight bits a channel in a 32-bit word, as FillTexture writes them (no 10-bit formats).
    if (f != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_FOURCC(f) && SDL_BYTESPERPIXEL(f) == 4 &&
        SDL_PIXELTYPE(f) == SDL_PIXELTYPE_PACKED32 && SDL_PIXELLAYOUT(f) == SDL_PACKEDLAYOUT_8888 &&
        Takes(info, f))
      return f;
  return SDL_PIXELFORMAT_RGB24;
}

void FillTexture(SDL_Texture* texture, uint32_t format, int width, int height, const uint8_t* rgb) {
  // RGB24 has the layout of the source, so the rows go over unchanged.
  if (SDL_BYTESPERPIXEL(format) != 4) {
    SDL_UpdateTexture(texture, nullptr, rgb, width * 3);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  SDL_PixelFormat* f = SDL_AllocFormat(format);
  if (!f || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
    if (f) SDL_FreeFormat(f);
    return;
  }
  // Opaque wherever the format keeps alpha; the copy does not blend.
  const uint32_t alpha = f->Amask;
  const int rs = f->Rshift, gs = f->Gshift, bs = f->Bshift;
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the locked pitch, which may be more than width * 4.
    uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch));
    const uint8_t* in = rgb + size_t(y) * size_t(width) * 3;
    for (int x = 0; x < width; ++x, in += 3)
      out[x] = uint32_t(in[0]) << rs | uint32_t(in[1]) << gs | uint32_t(in[2]) << bs | alpha;
  }
  SDL_UnlockTexture(texture);
  SDL_FreeFormat(f);
}

std::vector<SDL_Rect> LetterboxBars(int outW, int outH, const SDL_Rect& p) {
  std::vector<SDL_Rect> bars;
  auto add = [&](int x, int y, int w, int h) {
    if (w > 0 && h > 0) bars.push_back({x, y, w, h});
  };
  // Clamping bottom to at least top keeps the heights from going negative. With 960 × 720 and a
  // picture {0, 60, 960, 600}, top is 60 and bottom 660: two bars of 960 × 60, and the side bars
  // have no width and are dropped.
  const int top = std::clamp(p.y, 0, outH), bottom = std::clamp(p.y + p.h, top, outH);
  add(0, 0, outW, top);
  add(0, bottom, outW, outH - bottom);
  const int left = std::clamp(p.x, 0, outW), right = std::clamp(p.x + p.w, left, outW);
  add(0, top, left, bottom - top);
  add(right, top, outW - right, bottom - top);
  return bars;
}

}  // namespace modexkit::host
