// Slow twins of the two sprite routines: the same setup, then every pixel evaluated on its own
// from the call's setup values (outline, texture position and dither index in closed form, the
// pixel rule as plain tests of the mode bits, each access through the VGA's ports and CPU
// paths). They exist to check the fast routines and to measure them against.
#pragma once
#include <cstdint>

namespace torvel09::reference {

struct SpriteStats {
  uint64_t tested = 0;   // pixels whose texel was looked up
  uint64_t written = 0;  // pixels written to the screen
};

uint8_t SpriteNew(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                  uint16_t TableIndex, SpriteStats* stats = nullptr);
uint8_t SpriteOld(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                  uint16_t TableIndex, SpriteStats* stats = nullptr);

}  // namespace torvel09::reference
