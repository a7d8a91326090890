#include "modexkit/torvel09/level.h"

namespace torvel09 {

platform::MemVar<uint16_t> MapMemory;
platform::MemVar<uint16_t> BlockMemory;
platform::MemVar<uint16_t> ShadeTables;

uint16_t MapOffset[kLevelPlanes] = {};
uint16_t MapWidth[kLevelPlanes] = {};
uint16_t MapHeight[kLevelPlanes] = {};
platform::Real6 ScrollFactor[kLevelPlanes] = {};

uint8_t ShadeThreshold = 255;
uint16_t LevelOriginX = 0;
uint16_t LevelOriginY = 0;

uint16_t ScaledScroll(uint16_t scroll, int plane) {
  // Exact product of the 40-bit significand, so 1/3 (rounded up) gives s div 3 for every s.
  // Factors above 1 or below 0 are kept to their low 16 bits, like any other position.
  return uint16_t(platform::TruncMul(ScrollFactor[plane], scroll));
}

uint16_t PlanePositionX(uint16_t scrollX, int plane) {
  return uint16_t(ScaledScroll(scrollX, plane) + LevelOriginX);
}

uint16_t PlanePositionY(uint16_t scrollY, int plane) {
  return uint16_t(ScaledScroll(scrollY, plane) + LevelOriginY);
}

}  // namespace torvel09
