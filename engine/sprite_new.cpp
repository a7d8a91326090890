// DrawSpriteNew: fills the transformed sprite plane by plane, column by column, each column a
// span between the upper and the lower outline, each pixel's texel found by inverse mapping.
#include "sprite_raster.h"
#include "sprite_setup.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"

namespace torvel09 {

namespace {

// One outline (upper or lower) as a pass walks it: y at the current column, its step per pass
// column, and the column where it turns the corner.
struct Outline {
  int32_t y, step, switchAt;
};

Outline StartOutline(SpriteCall& c, int32_t col, int from, int to, int slot) {
  const EdgeSetup e = SetupEdge(c, from, to, slot);
  Outline o{e.startY, WrapMul(e.slope, 4), kNoSwitch};
  if (e.startX < col) o.y = WrapAdd(o.y, WrapMul(col - e.startX, e.slope));
  return o;
}

// Upper outline: Left->Top until Top's column, then Top->Right; lower likewise with Bottom.
Outline FirstOutline(SpriteCall& c, int32_t col, int corner, int slotBefore, int slotAfter) {
  const int32_t turn = IntPart(c.cx[c.role[corner]]);
  if (turn > col) {
    Outline o = StartOutline(c, col, c.role[kLeft], c.role[corner], slotBefore);
    o.switchAt = turn;
    return o;
  }
  return StartOutline(c, col, c.role[corner], c.role[kRight], slotAfter);
}

}  // namespace

uint8_t DrawSpriteNew(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                      uint16_t TableIndex) {
  if (platform::checks::On()) {
    zfmx2::detail::CheckDrawing("torvel09::DrawSpriteNew");
    if (SpriteClip.x1 == 0 && SpriteClip.y1 == 0 && SpriteClip.x2 == 0 && SpriteClip.y2 == 0)
      platform::checks::Note(
          platform::checks::Mistake::kNoSpriteClip,
          "torvel09::DrawSpriteNew with no clip window set (SpriteClip is still the single pixel (0, 0))",
          "set torvel09::SpriteClip to the screen area sprites may cover, e.g. {0, 0, width - 1, height - "
          "1}");
  }
  SpriteCall c;
  if (!SetupSprite(SpriteRoutine::New, x, y, shape, size, angle, flags, TableIndex, c)) return 0;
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
  const TexCoord origin = TextureOrigin;
  for (int32_t p = c.xL; p <= c.lastStart; ++p) {
    const int plane = p & 3;
    platform::OutW(0x3C4, MapMaskWords[plane]);
    platform::OutW(0x3CE, ReadMapWords[plane]);
    if (!span) continue;
    if (direct) raster::BeginDirectPass(s, plane);

    int32_t col = p;
    Outline up = FirstOutline(c, col, kTop, 0, 1);
    Outline low = FirstOutline(c, col, kBottom, 2, 3);
    uint16_t colOfs = uint16_t(vs.ActivePageOffset + (col >> 2));
    columns.Begin(plane);
    for (; col <= c.xEnd; col += 4, ++colOfs) {
      if (col >= up.switchAt) up = StartOutline(c, col, c.role[kTop], c.role[kRight], 1);
      if (col >= low.switchAt) low = StartOutline(c, col, c.role[kBottom], c.role[kRight], 3);

      int32_t ytop = IntPart(up.y), ybot = IntPart(low.y) + 1;
      if (ytop < y1) ytop = y1;
      if (ybot > y2) ybot = y2;
      if (ybot >= ytop) {
        const int32_t dx = c.mirrored ? x - col : col - x;
        const int32_t dy = ytop - y;
        const int32_t U = WrapAdd(origin.u, WrapAdd(WrapMul(dx, c.dudx), WrapMul(dy, c.dudy)));
        const int32_t V = WrapAdd(origin.v, WrapAdd(WrapMul(dx, c.dvdx), WrapMul(dy, c.dvdy)));
        const unsigned dither = ((4 * (ytop & 3) + (col & 3)) ^ d.phase) & 15;
        columns.Column(ytop, ybot, U, V, uint16_t(RowOffset(ytop) + colOfs), dither);
      } else {
        columns.Empty();
      }
      up.y = WrapAdd(up.y, up.step);
      low.y = WrapAdd(low.y, low.step);
    }
    columns.End();
    if (direct) raster::EndDirectPass(s, plane);
  }

  vs.WritePlane = zfmx2::kNoPlane;
  vs.ReadPlane = zfmx2::kNoPlane;
  return 1;
}

}  // namespace torvel09
