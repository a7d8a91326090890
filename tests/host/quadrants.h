// A test picture for the host's writers: four quadrants in colours 4, 2, 1 and 14 of `mode`.
#pragma once
#include <cstdint>

#include "modexkit/zfmx2.h"

inline void DrawQuadrants(uint16_t mode) {
  using namespace zfmx2;
  SetMode(mode);
  const int16_t w = int16_t(VideoState.ScreenWidth), h = int16_t(VideoState.ScreenHeight);
  ClearPage(0, 0);
  FillRect(0, 0, int16_t(w / 2 - 1), int16_t(h / 2 - 1), 4);
  FillRect(int16_t(w / 2), 0, int16_t(w - 1), int16_t(h / 2 - 1), 2);
  FillRect(0, int16_t(h / 2), int16_t(w / 2 - 1), int16_t(h - 1), 1);
  FillRect(int16_t(w / 2), int16_t(h / 2), int16_t(w - 1), int16_t(h - 1), 14);
}
