// Pieces that every version of the plane kernels shares. Kept in an unnamed namespace so that
// each version's copy is compiled for its own instruction set and none leaks into another.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/plane_kernels.h"

namespace torvel09::plane_kernels {
namespace {

// One pixel by the book: shade codes stacked front to back until an opaque colour (or colour 0
// behind everything), then applied from the back-most one forwards.
inline uint8_t CompositePixel(uint8_t v0, uint8_t v1, uint8_t v2, uint8_t v3, const Shading& s) {
  const uint8_t v[4] = {v0, v1, v2, v3};
  uint8_t codes[4];
  int n = 0;
  uint32_t colour = 0;
  for (int k = 0; k < 4; ++k) {
    if (v[k] < s.t) {
      colour = v[k];
      break;
    }
    if (v[k] != 255) codes[n++] = v[k];
  }
  while (n > 0) colour = s.tables[(uint32_t(codes[--n] - s.t) << 8) | colour];
  return uint8_t(colour);
}

inline bool IsShade(uint8_t v, uint8_t t) { return v >= t && v != 255; }

// A shaded pixel from its front-most non-clear code f and the next one behind it, s: one table
// lookup when s is an opaque colour or nothing (255), the whole stack otherwise.
inline uint8_t ShadedPixel(const uint8_t* const r[4], uint32_t i, uint8_t f, uint8_t s, const Shading& sh) {
  if (IsShade(s, sh.t)) return CompositePixel(r[0][i], r[1][i], r[2][i], r[3][i], sh);
  const uint32_t base = s < sh.t ? s : 0;
  return sh.tables[(uint32_t(f - sh.t) << 8) | base];
}

// Walks the marks of a row, calling fix(i) for every shaded pixel i.
template <class Fix>
inline void ForMarked(const Mark* marks, const Mark* end, Fix fix) {
  for (const Mark* m = marks; m != end; ++m) {
    for (uint64_t lanes = m->lanes; lanes != 0; lanes &= lanes - 1)
      fix(m->x + uint32_t(__builtin_ctzll(lanes)));
  }
}

inline void GatherRowPlain(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t bytes,
                           uint8_t* out) {
  if (bytes == 16) {
    for (uint32_t i = 0; i < count; ++i, out += 16) std::memcpy(out, cells[i] + offset, 16);
  } else {
    for (uint32_t i = 0; i < count; ++i, out += 8) std::memcpy(out, cells[i] + offset, 8);
  }
}

inline uint64_t LowLanes(uint32_t n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

}  // namespace
}  // namespace torvel09::plane_kernels
