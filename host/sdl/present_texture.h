// The window's picture into the renderer's texture in the renderer's own pixel format, so that
// no conversion runs inside SDL on the way to the screen (the software renderer would convert
// pixel by pixel while it scales), and the bars around the letterboxed picture.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace modexkit::host {

// The streaming texture format the renderer draws from fastest: the window's own when it is a
// 32-bit format the renderer takes, else XRGB8888 where taken, else RGB24.
uint32_t TextureFormat(SDL_Renderer* renderer);

// Writes `rgb` (width × height × 3 bytes) into `texture`, made in `format` at that size.
void FillTexture(SDL_Texture* texture, uint32_t format, int width, int height, const uint8_t* rgb);

// The parts of an output of outW × outH that `picture` leaves uncovered: up to four rectangles.
std::vector<SDL_Rect> LetterboxBars(int outW, int outH, const SDL_Rect& picture);

}  // namespace modexkit::host
