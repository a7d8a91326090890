// Pieces that every version of the plane kernels shares. Kept in an unnamed namespace so that
// each version's copy is compiled for its own instruction set and none leaks into another.
#pragma once
#include <cstdint>
#include <cstring>

#include "plane_kernels.h"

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

// Four cells at a time, each row's bytes of them in turn; then the cells left, one by one.
template <uint32_t B>
inline void GatherRowsPlainOf(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                              uint8_t* out, uint32_t pitch) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t *a = cells[i] + offset, *b = cells[i + 1] + offset, *c = cells[i + 2] + offset,
                  *d = cells[i + 3] + offset;
    uint8_t* o = out + B * i;
    for (uint32_t r = 0; r < n; ++r, o += pitch) {
      std::memcpy(o, a + B * r, B);
      std::memcpy(o + B, b + B * r, B);
      std::memcpy(o + 2 * B, c + B * r, B);
      std::memcpy(o + 3 * B, d + B * r, B);
    }
  }
  for (; i < count; ++i) {
    const uint8_t* a = cells[i] + offset;
    for (uint32_t r = 0; r < n; ++r) std::memcpy(out + B * i + size_t(r) * pitch, a + B * r, B);
  }
}

inline void GatherRowsPlain(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t bytes,
                            uint32_t n, uint8_t* out, uint32_t pitch) {
  if (bytes == 16) {
    GatherRowsPlainOf<16>(cells, count, offset, n, out, pitch);
  } else {
    GatherRowsPlainOf<8>(cells, count, offset, n, out, pitch);
  }
}

inline uint64_t LowLanes(uint32_t n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

}  // namespace
}  // namespace torvel09::plane_kernels
