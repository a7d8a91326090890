/*
 * Draws sprites one pixel at a time, deriving each position from the setup values and carrying no
 * running sums. SpriteNew and SpriteOld walk the columns in passes of every fourth column, so a
 * pass stays in one plane, and hand each row to Pixel. SpriteNew bounds a column by two outlines
 * and maps texture from the sprite's origin; SpriteOld starts texture on the upper outline and
 * leaves the lower end to Pixel's limit tests. After a successful setup, Finish must run last,
 * because Pixel changes the plane selection behind the driver's cached values.
 */
#include "sprite_reference.h"

#include <algorithm>

#include "engine/sprite_setup.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"

namespace torvel09::reference {

namespace {

struct Edge {
  int a, b;
  int32_t slope, dudx, dvdx;
};

Edge EdgeBetween(const SpriteCall& c, int a, int b, bool texture) {
  Edge e{a, b, 0, 0, 0};
  const int32_t n = int32_t(IntPart(c.cx[b])) - IntPart(c.cx[a]);
  // An edge within one column keeps zero slopes, which also keeps the divisor below from being
  // zero.
  if (n == 0) return e;
  // The lowest int32_t divided by -1 overflows in C++, so that divisor is handled by a wrapping
  // negation.
  auto div = [n](int32_t num) { return n == -1 ? WrapSub(0, num) : num / n; };
  // The added 1 is one raw unit before a truncating division: a difference of 29 over 10 columns
  // gives 3, not 2.
  e.slope = div(WrapSub(WrapAdd(c.cy[b], 1), c.cy[a]));
  if (texture) {
    e.dudx = div(WrapSub(WrapAdd(CornerTexCoords[b].u, 1), CornerTexCoords[a].u));
    e.dvdx = div(WrapSub(WrapAdd(CornerTexCoords[b].v, 1), CornerTexCoords[a].v));
  }
  return e;
}

// The outline through `corner` (Top or Bottom) at column col: from Left to the corner, then on
// to Right.
Edge OutlineAt(const SpriteCall& c, int32_t col, int corner, bool texture) {
  const int32_t turn = IntPart(c.cx[c.role[corner]]);
  // The turning column itself belongs to the second edge, so it starts exactly on the corner with
  // zero steps.
  if (col < turn) return EdgeBetween(c, c.role[kLeft], c.role[corner], texture);
  return EdgeBetween(c, c.role[corner], c.role[kRight], texture);
}

int32_t StepsFromStart(const SpriteCall& c, const Edge& e, int32_t col) {
  const int32_t n = col - IntPart(c.cx[e.a]);
  // Columns left of the edge's start use its starting value instead of extrapolating backwards.
  return n > 0 ? n : 0;
}

uint8_t Fetch(uint32_t linear) { return platform::MemAt(linear)[0]; }

// One pixel of the sprite at screen column col, video offset ofs, texture position (U, V).
void Pixel(const SpriteCall& c, const DrawSetup& d, int32_t col, uint16_t ofs, int32_t U, int32_t V,
           unsigned dither, SpriteStats* stats) {
  const uint8_t mode = d.mode;
  int32_t u = U >> 16, v = V >> 16;
  if (mode & kModeInterpolate) {
    if (u < 0 || v < 0 || u > d.limitU || v > d.limitV) return;
    // Limits are inclusive in this mode, so the step to the next texel must stop at them. With U =
    // 0x28000, u is 2 and the fraction 128: a threshold of 100 moves u to 3, one of 128 leaves it.
    if (u < d.limitU && DitherU[dither] < ((U >> 8) & 0xFF)) ++u;
    if (v < d.limitV && DitherV[dither] < ((V >> 8) & 0xFF)) ++v;
  } else {
    if (u < 0 || u >= d.limitU || v < 0 || v >= d.limitV) return;
  }
  if (stats) ++stats->tested;

  uint8_t texel;
  const bool nibble = (mode & (kModeNibble | 0x04)) != 0;
  if (mode & kModeBlock) {
    texel = Fetch(c.imageLinear + 16 * v + u);
  } else if (nibble) {
    const uint8_t b = Fetch(c.imageLinear + 256 * v + u / 2);
    // Even texels sit in the low half: u = 5 reads the high half of byte 2.
    texel = (u % 2) ? uint8_t(b >> 4) : uint8_t(b & 15);
  } else {
    texel = Fetch(c.imageLinear + 256 * v + u);
  }

  platform::OutW(0x3C4, MapMaskWords[col & 3]);
  // The read map must follow the column too, or shading would fetch the pixel underneath from
  // another plane.
  platform::OutW(0x3CE, ReadMapWords[col & 3]);
  auto write = [&](uint8_t value) {
    platform::vga::WriteVideo(ofs, value);
    if (stats) ++stats->written;
  };

  if (mode & kModeRaw) {
    write(texel);
    return;
  }
  if ((mode & 0xFE) == kModeNibble) {
    if (texel != 15) write(texel);
    return;
  }
  // Translation comes before the tests for 255, so a texel the table maps to 255 is not drawn.
  if ((mode & kModeTableMask) != 0) texel = Fetch(d.tableLinear + texel);
  if (mode == kModeNoShade) {
    if (texel != 255) write(texel);
    return;
  }
  if (texel < ShadeThreshold) {
    write(texel);
  } else if (texel != 255) {
    const uint8_t under = platform::vga::ReadVideo(ofs);
    // Each shade has a 256-byte row indexed by the screen's colour: two above the threshold over
    // colour 40 reads byte 552.
    write(Fetch(platform::FarPtr(ShadeTables, 0).Linear() + 256 * (texel - ShadeThreshold) + under));
  }
}

unsigned DitherAt(const DrawSetup& d, int32_t col, int32_t ytop, int32_t row) {
  // The phase is applied at the column's first row, then each row adds 4 modulo 16. With phase 0,
  // ytop 6 and col 5 the index starts at 9 and is 1 two rows later.
  return ((((4 * (ytop & 3) + (col & 3)) ^ d.phase) + 4 * (row - ytop)) & 15);
}

void Finish(int32_t lastPass) {
  // A negative value means no pass ran, so the ports stay as they were.
  if (lastPass >= 0) {
    platform::OutW(0x3C4, MapMaskWords[lastPass & 3]);
    platform::OutW(0x3CE, ReadMapWords[lastPass & 3]);
  }
  zfmx2::VideoState.WritePlane = zfmx2::kNoPlane;
  zfmx2::VideoState.ReadPlane = zfmx2::kNoPlane;
}

}  // namespace

uint8_t SpriteNew(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                  uint16_t TableIndex, SpriteStats* stats) {
  SpriteCall c;
  if (!SetupSprite(SpriteRoutine::New, x, y, shape, size, angle, flags, TableIndex, c)) return 0;
  const DrawSetup d = PrepareDraw(c);
  const auto& vs = zfmx2::VideoState;
  const int32_t y1 = SpriteClip.y1, y2 = SpriteClip.y2;
  int32_t lastPass = -1;
  for (int32_t p = c.xL; p <= c.lastStart; ++p) {
    lastPass = p;
    for (int32_t col = p; col <= c.xEnd; col += 4) {
      const Edge up = OutlineAt(c, col, kTop, false), low = OutlineAt(c, col, kBottom, false);
      const int32_t upY = WrapAdd(c.cy[up.a], WrapMul(StepsFromStart(c, up, col), up.slope));
      const int32_t lowY = WrapAdd(c.cy[low.a], WrapMul(StepsFromStart(c, low, col), low.slope));
      const int32_t ytop = std::max<int32_t>(IntPart(upY), y1);
      // The row after the lower outline's is included; a column wholly outside the clip rows gives
      // an empty loop.
      const int32_t ybot = std::min<int32_t>(IntPart(lowY) + 1, y2);
      const int32_t dx = c.mirrored ? x - col : col - x;
      const uint16_t first = uint16_t(RowOffset(ytop) + vs.ActivePageOffset + col / 4);
      for (int32_t row = ytop; row <= ybot; ++row) {
        const int32_t dy = row - y;
        const int32_t U = WrapAdd(TextureOrigin.u, WrapAdd(WrapMul(dx, c.dudx), WrapMul(dy, c.dudy)));
        const int32_t V = WrapAdd(TextureOrigin.v, WrapAdd(WrapMul(dx, c.dvdx), WrapMul(dy, c.dvdy)));
        const uint16_t ofs = uint16_t(first + (row - ytop) * vs.LineOffsets[1]);
        Pixel(c, d, col, ofs, U, V, DitherAt(d, col, ytop, row), stats);
      }
    }
  }
  Finish(lastPass);
  return 1;
}

uint8_t SpriteOld(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                  uint16_t TableIndex, SpriteStats* stats) {
  SpriteCall c;
  if (!SetupSprite(SpriteRoutine::Old, x, y, shape, size, angle, flags, TableIndex, c)) return 0;
  const DrawSetup d = PrepareDraw(c);
  const auto& vs = zfmx2::VideoState;
  const int32_t y1 = SpriteClip.y1, y2 = SpriteClip.y2;
  const int32_t topX = IntPart(c.cx[c.role[kTop]]);
  int32_t lastPass = -1;
  for (int32_t p = c.xL; p <= c.lastStart; ++p) {
    lastPass = p;
    for (int32_t col = p; col <= c.xEnd; col += 4) {
      const Edge up = OutlineAt(c, col, kTop, true);
      // The start is moved only on an edge set up at the start of a pass, not at its turn.
      const uint8_t adjust = (col >= topX && p >= topX) ? EdgeBias : 0;
      int32_t u = CornerTexCoords[up.a].u, v = CornerTexCoords[up.a].v;
      if (uint8_t(adjust ^ uint8_t(c.mirrored)) != 0) {
        // Only a negative step moves the start, separately for u and v: with dudx -200 and three
        // steps, u moves by -800 in all.
        if (up.dudx < 0) u = WrapAdd(u, up.dudx);
        if (up.dvdx < 0) v = WrapAdd(v, up.dvdx);
      }
      const int32_t n = StepsFromStart(c, up, col);
      const int32_t edgeY = WrapAdd(c.cy[up.a], WrapMul(n, up.slope));
      u = WrapAdd(u, WrapMul(n, up.dudx));
      v = WrapAdd(v, WrapMul(n, up.dvdx));
      const int32_t edgeRow = IntPart(edgeY);
      const int32_t ytop = std::max<int32_t>(edgeRow, y1);
      const uint16_t first = uint16_t(RowOffset(ytop) + vs.ActivePageOffset + col / 4);
      for (int32_t row = ytop; row <= y2; ++row) {
        // Counting from the unclipped edge row keeps the texture in place under clipping: an edge
        // at row -5 clipped to row 0 starts five steps in.
        const int32_t U = WrapAdd(u, WrapMul(row - edgeRow, c.dudy));
        const int32_t V = WrapAdd(v, WrapMul(row - edgeRow, c.dvdy));
        const uint16_t ofs = uint16_t(first + (row - ytop) * vs.LineOffsets[1]);
        Pixel(c, d, col, ofs, U, V, DitherAt(d, col, ytop, row), stats);
      }
    }
  }
  Finish(lastPass);
  return 1;
}

}  // namespace torvel09::reference
