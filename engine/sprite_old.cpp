// DrawSpriteOld: carries the texture coordinates along the sprite's upper outline, interpolated
// between the corners' coordinates, and draws every column from there down to the bottom of
// the clip rectangle; the texture test ends each column at the lower outline.
#include "sprite_raster.h"
#include "sprite_setup.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"

namespace torvel09 {

namespace {

// The upper outline at the current column: its row and texture position, each stepped with
// wrapping 32-bit adds.
struct TexturedOutline {
  int32_t y, u, v;
  int32_t yStep, uStep, vStep;  // per pass column (four screen columns)
  // First column that belongs to the next edge; StartTextured leaves it at kNoSwitch, and only the
  // left edge gets a real value.
  int32_t switchAt;
};

// Starts an edge at column col. The setup's values hold at e.startX, so a later col is reached by
// whole column steps: startX 10 and col 13 add three slopes. An edge starting at or after col is
// used unmoved.
TexturedOutline StartTextured(SpriteCall& c, int32_t col, int from, int to, int slot, uint8_t adjust) {
  const EdgeSetup e = SetupTexturedEdge(c, from, to, slot, true, adjust);
  TexturedOutline o{e.startY,           e.u,      e.v, WrapMul(e.slope, 4), WrapMul(e.dudx, 4),
                    WrapMul(e.dvdx, 4), kNoSwitch};
  if (e.startX < col) {
    const int32_t n = col - e.startX;
    o.y = WrapAdd(o.y, WrapMul(n, e.slope));
    o.u = WrapAdd(o.u, WrapMul(n, e.dudx));
    o.v = WrapAdd(o.v, WrapMul(n, e.dvdx));
  }
  return o;
}

}  // namespace

uint8_t DrawSpriteOld(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                      uint16_t TableIndex) {
  SpriteCall c;
  if (!SetupSprite(SpriteRoutine::Old, x, y, shape, size, angle, flags, TableIndex, c)) return 0;
  const DrawSetup d = PrepareDraw(c);
  auto& vs = zfmx2::VideoState;

  // Chained memory in the plain write state is drawn with direct access as well.
  const bool planar = raster::DirectPlanes();
  const bool chained = !planar && raster::DirectChained();
  const bool direct = planar || chained;
  const raster::SpanFn span = raster::FindSpan(d.mode, direct);
  raster::SpanContext s = raster::MakeSpanContext(c, d);
  raster::PassColumns columns(s, span, span && !chained ? raster::FindPass(d.mode, direct) : nullptr, chained,
                              span && chained ? raster::FindProbe(d.mode, s) : nullptr);

  const int32_t y1 = SpriteClip.y1, y2 = SpriteClip.y2;
  const int left = c.role[kLeft], topCorner = c.role[kTop], right = c.role[kRight];
  const int32_t topX = IntPart(c.cx[topCorner]);
  // One pass per start column: p, p + 4, p + 8 and so on share plane p & 3, so the plane registers
  // are set once per pass.
  for (int32_t p = c.xL; p <= c.lastStart; ++p) {
    const int plane = p & 3;
    platform::OutW(0x3C4, MapMaskWords[plane]);
    platform::OutW(0x3CE, ReadMapWords[plane]);
    if (!span) continue;
    if (direct) raster::BeginDirectPass(s, plane);

    int32_t col = p;
    TexturedOutline up;
    if (topX > col) {
      up = StartTextured(c, col, left, topCorner, 0, 0);
      up.switchAt = topX;
    } else {
      up = StartTextured(c, col, topCorner, right, 1, EdgeBias);
    }
    uint16_t colOfs = uint16_t(vs.ActivePageOffset + (col >> 2));
    columns.Begin(plane);
    for (; col <= c.xEnd; col += 4, ++colOfs) {
      // The top corner may fall between two pass columns: with topX 10, the pass 5, 9, 13 changes
      // edge at 13.
      if (col >= up.switchAt) up = StartTextured(c, col, topCorner, right, 1, 0);

      const int32_t edgeRow = IntPart(up.y);
      const int32_t ytop = edgeRow < y1 ? y1 : edgeRow;
      if (y2 >= ytop) {
        int32_t U = up.u, V = up.v;
        // Rows cut off by the clip still advance the texture: edgeRow -3 with y1 0 adds three row
        // steps.
        if (ytop > edgeRow) {
          U = WrapAdd(U, WrapMul(ytop - edgeRow, c.dudy));
          V = WrapAdd(V, WrapMul(ytop - edgeRow, c.dvdy));
        }
        // Index into a 4 x 4 pattern: ytop 6, col 13 and phase 0 give 4 * 2 + 1 = 9.
        const unsigned dither = ((4 * (ytop & 3) + (col & 3)) ^ d.phase) & 15;
        columns.Column(ytop, y2, U, V, uint16_t(RowOffset(ytop) + colOfs), dither);
      } else {
        // Keeps the buffer index equal to the byte column, which SharedRows relies on.
        columns.Empty();
      }
      up.y = WrapAdd(up.y, up.yStep);
      up.u = WrapAdd(up.u, up.uStep);
      up.v = WrapAdd(up.v, up.vStep);
    }
    // Buffered columns are drawn only here, so this must precede EndDirectPass, which loads the
    // latches from the pass's last read.
    columns.End();
    if (direct) raster::EndDirectPass(s, plane);
  }

  vs.WritePlane = zfmx2::kNoPlane;
  vs.ReadPlane = zfmx2::kNoPlane;
  return 1;
}

}  // namespace torvel09
