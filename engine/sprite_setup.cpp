#include "sprite_setup.h"

#include <algorithm>
#include <utility>

#include "modexkit/torvel09/level.h"
#include "modexkit/zfmx2/video_state.h"

namespace torvel09 {

// ---- Settings and memory variables --------------------------------------------------------

uint8_t ImageBankBits = 0;
uint8_t SpriteOptions = 0;
// In 256ths: 128 halves the height and leaves the width alone. Zero makes SetupSprite refuse the
// sprite.
uint16_t VerticalScale = 256;
uint8_t DitherByPage = 0;
uint8_t EdgeBias = 1;
// When set, interpolation is kept for sizes above 256, where a texel covers more than one pixel.
uint8_t MagnifiedOnly = 0;
// Decides how a hot-spot byte is read: 0xF8 is -8 when set and 248 when clear.
uint8_t SignedHotSpots = 1;
// All four bounds are inclusive.
SpriteClipRec SpriteClip = {0, 0, 0, 0};

// Defined in this order so that the owner variables sit side by side in the data segment and
// ImageBanks forms one array of words there.
platform::MemFarVar ShapeTable;
platform::MemVar<uint16_t> ImageBanks[kImageBanks];
platform::MemVar<uint16_t> RemapTables;
platform::MemVar<uint16_t> NibblePalettes;

TexCoord TextureOrigin = {0, 0};
TexCoord CornerTexCoords[4] = {};

// ---- Constant tables ---------------------------------------------------------------------

// 65536 * sin(2 pi i / 256) rounded to the nearest integer.
const int32_t SineTable[256] = {
    0,      1608,   3216,   4821,   6424,   8022,   9616,   11204,  12785,  14359,  15924,  17479,  19024,
    20557,  22078,  23586,  25080,  26558,  28020,  29466,  30893,  32303,  33692,  35062,  36410,  37736,
    39040,  40320,  41576,  42806,  44011,  45190,  46341,  47464,  48559,  49624,  50660,  51665,  52639,
    53581,  54491,  55368,  56212,  57022,  57798,  58538,  59244,  59914,  60547,  61145,  61705,  62228,
    62714,  63162,  63572,  63944,  64277,  64571,  64827,  65043,  65220,  65358,  65457,  65516,  65536,
    65516,  65457,  65358,  65220,  65043,  64827,  64571,  64277,  63944,  63572,  63162,  62714,  62228,
    61705,  61145,  60547,  59914,  59244,  58538,  57798,  57022,  56212,  55368,  54491,  53581,  52639,
    51665,  50660,  49624,  48559,  47464,  46341,  45190,  44011,  42806,  41576,  40320,  39040,  37736,
    36410,  35062,  33692,  32303,  30893,  29466,  28020,  26558,  25080,  23586,  22078,  20557,  19024,
    17479,  15924,  14359,  12785,  11204,  9616,   8022,   6424,   4821,   3216,   1608,   0,      -1608,
    -3216,  -4821,  -6424,  -8022,  -9616,  -11204, -12785, -14359, -15924, -17479, -19024, -20557, -22078,
    -23586, -25080, -26558, -28020, -29466, -30893, -32303, -33692, -35062, -36410, -37736, -39040, -40320,
    -41576, -42806, -44011, -45190, -46341, -47464, -48559, -49624, -50660, -51665, -52639, -53581, -54491,
    -55368, -56212, -57022, -57798, -58538, -59244, -59914, -60547, -61145, -61705, -62228, -62714, -63162,
    -63572, -63944, -64277, -64571, -64827, -65043, -65220, -65358, -65457, -65516, -65536, -65516, -65457,
    -65358, -65220, -65043, -64827, -64571, -64277, -63944, -63572, -63162, -62714, -62228, -61705, -61145,
    -60547, -59914, -59244, -58538, -57798, -57022, -56212, -55368, -54491, -53581, -52639, -51665, -50660,
    -49624, -48559, -47464, -46341, -45190, -44011, -42806, -41576, -40320, -39040, -37736, -36410, -35062,
    -33692, -32303, -30893, -29466, -28020, -26558, -25080, -23586, -22078, -20557, -19024, -17479, -15924,
    -14359, -12785, -11204, -9616,  -8022,  -6424,  -4821,  -3216,  -1608,
};

// One word write sends the register index in the low byte and its value in the high byte: a
// one-bit plane mask here, a plane number in ReadMapWords.
const uint16_t MapMaskWords[4] = {0x0102, 0x0202, 0x0402, 0x0802};
const uint16_t ReadMapWords[4] = {0x0004, 0x0104, 0x0204, 0x0304};
const uint8_t DitherPhases[4] = {0x00, 0x05, 0x04, 0x01};

#define ROW_A 0x00, 0x08, 0x02, 0x0A, 0x10, 0x10, 0x12, 0x12, 0x40, 0x40, 0x06, 0x0E, 0x10, 0x10, 0x12, 0x12
#define ROW_B 0x00, 0x08, 0x02, 0x0A, 0x10, 0x10, 0x12, 0x12, 0x04, 0x0C, 0x06, 0x0E, 0x10, 0x10, 0x12, 0x12
// PrepareDraw builds the index. Its top bit, from call flag 0x04, changes nothing because the two
// halves are equal; the own-palette bit switches between the rows, which differ only in entries 8
// and 9.
const uint8_t DrawModeTable[64] = {ROW_A, ROW_B, ROW_A, ROW_B};
#undef ROW_A
#undef ROW_B

// Both tables hold each multiple of 16 from 0x00 to 0xF0 once, so a fraction of 0x80 rounds up in
// exactly 8 of the 16 cells.
const uint8_t DitherU[16] = {0xF0, 0x30, 0xC0, 0x00, 0x70, 0xB0, 0x40, 0x80,
                             0xD0, 0x10, 0xE0, 0x20, 0x50, 0x90, 0x60, 0xA0};
const uint8_t DitherV[16] = {0xF0, 0x70, 0xD0, 0x50, 0x30, 0xB0, 0x10, 0x90,
                             0xC0, 0x40, 0xE0, 0x60, 0x00, 0x80, 0x20, 0xA0};

// ---- Shape records -----------------------------------------------------------------------

SpriteShape ReadShape(platform::FarPtr table, uint16_t n) {
  const platform::FarPtr r = table + int32_t(uint16_t(n * kShapeRecordBytes));
  return SpriteShape{platform::Peek16(r),    platform::Peek8(r + 2), platform::Peek8(r + 3),
                     platform::Peek8(r + 4), platform::Peek8(r + 5), platform::Peek8(r + 6)};
}

void WriteShape(platform::FarPtr table, uint16_t n, const SpriteShape& s) {
  const platform::FarPtr r = table + int32_t(uint16_t(n * kShapeRecordBytes));
  platform::Poke16(r, s.Image);
  platform::Poke8(r + 2, s.Width);
  platform::Poke8(r + 3, s.Height);
  platform::Poke8(r + 4, s.HotX);
  platform::Poke8(r + 5, s.HotY);
  platform::Poke8(r + 6, s.Flags);
}

// ---- Setup -------------------------------------------------------------------------------

namespace {

// trunc(a * b / 256) on the magnitude with the sign restored; the product is formed exactly so
// that a large size times a stretch does not lose its top bits.
int32_t ScaleTrunc(int32_t a, uint32_t b) {
  // Shifting the magnitude gives truncation towards zero: -3 * 128 becomes -1, where shifting -384
  // directly would give -2.
  const int64_t m = (int64_t(a < 0 ? -int64_t(a) : int64_t(a)) * int64_t(b)) >> 8;
  return int32_t(uint32_t(a < 0 ? -m : m));
}

// Signed division that truncates towards zero; the one overflowing case wraps like the rest.
int32_t Div(int32_t a, int32_t b) {
  // b must not be zero; the callers rule that out before dividing.
  if (b == -1) return WrapSub(0, a);
  return a / b;
}

// Clip values are unsigned, positions signed: both are compared by their value.
int32_t ClipX1() { return SpriteClip.x1; }
int32_t ClipY1() { return SpriteClip.y1; }
int32_t ClipX2() { return SpriteClip.x2; }
int32_t ClipY2() { return SpriteClip.y2; }

// The image's size, hot spot and address: a level block, or the shape table's record. False
// for a record of no size.
bool ResolveShape(SpriteCall& c, uint16_t shape, uint8_t flags) {
  if (flags & kBlockSprite) {
    c.block = true;
    c.width = c.height = 16;
    c.shapeFlags = 0;
    c.hotX = c.hotY = 8;
    c.imageLinear = platform::FarPtr(BlockMemory, uint16_t(shape * kBlockBytes)).Linear();
    return true;
  }
  const SpriteShape s = ReadShape(ShapeTable, shape);
  if (s.Width == 0 || s.Height == 0) return false;
  c.block = false;
  c.width = s.Width;
  c.height = s.Height;
  c.shapeFlags = s.Flags;
  c.hotX = SignedHotSpots ? int16_t(int8_t(s.HotX)) : int16_t(s.HotX);
  c.hotY = SignedHotSpots ? int16_t(int8_t(s.HotY)) : int16_t(s.HotY);
  // More than four bank bits would index past the sixteen banks: four is the most honoured.
  const int bits = ImageBankBits > 4 ? 4 : ImageBankBits;
  const int bank = bits ? s.Image >> (16 - bits) : 0;
  const uint16_t para = bits ? uint16_t(s.Image & ((1u << (16 - bits)) - 1)) : s.Image;
  c.imageLinear = uint32_t(uint16_t(ImageBanks[bank] + para)) << 4;
  return true;
}

// The image's edges in texels from the hot spot.
struct ImageEdges {
  int32_t left, right, top, bottom;
};

// Which side of the hot spot the image lies on (the new routine keeps a mirrored or turned
// image's hot-spot pixel under the anchor).
ImageEdges PlaceImage(SpriteRoutine routine, const SpriteCall& c) {
  int32_t a = 0, b = 0;
  if (routine == SpriteRoutine::New) {
    a = ((c.shapeFlags & kShapeMirrorX) != 0) != ((c.shapeFlags & kQuarterTurn) != 0);
    b = (c.shapeFlags & kShapeMirrorY) != 0;
    TextureOrigin.u = WrapAdd(WrapMul(65536, c.hotX), 65535 * a);
    TextureOrigin.v = WrapAdd(WrapMul(65536, c.hotY), 65535 * b);
  }
  return {-(c.hotX + a), c.width - (c.hotX + a), -(c.hotY + b), c.height - (c.hotY + b)};
}

// The final angle and mirror from the call's and the shape's flags; the screen steps per texel;
// which corner is the left, top, right and bottom one.
void Orient(SpriteCall& c, uint8_t angle, uint8_t flags, uint16_t size) {
  uint8_t ang = angle;
  if (c.shapeFlags & kQuarterTurn) ang = uint8_t(ang - 64);
  uint8_t f = uint8_t(flags ^ (c.shapeFlags & 0x30));
  if (f & kMirrorY) {
    ang = uint8_t(ang + 128);
    f ^= 0x30;
  }
  if (f & kMirrorX) ang = uint8_t(-ang);
  c.angle = ang;
  c.mirrored = (f & kMirrorX) != 0;

  c.sinA = SineTable[ang];
  c.cosA = SineTable[uint8_t(ang + 64)];
  c.hs = ScaleTrunc(c.sinA, size);
  c.hc = ScaleTrunc(c.cosA, size);
  c.interpolate = (SpriteOptions & kInterpolate) && !(MagnifiedOnly && size <= 256);

  const int q = (ang >> 6) ^ 3;
  c.role[kLeft] = q;
  c.role[kTop] = (q + 1) & 3;
  c.role[kRight] = q ^ 2;
  c.role[kBottom] = c.role[kTop] ^ 2;
  if (c.mirrored) std::swap(c.role[kLeft], c.role[kRight]);
}

// The four corners on screen around the anchor, with the vertical scale's steps.
void PlaceCorners(SpriteCall& c, const ImageEdges& e, int16_t x, int16_t y) {
  int32_t X = WrapMul(65536, x), Y = WrapMul(65536, y);
  if (c.interpolate) {
    const int32_t half = WrapSub(c.hc, c.hs) / 2;
    X = c.mirrored ? WrapSub(X, half) : WrapAdd(X, half);
  }
  if (VerticalScale != 256) {
    c.vs = ScaleTrunc(c.hs, VerticalScale);
    c.vc = ScaleTrunc(c.hc, VerticalScale);
  } else {
    c.vs = c.hs;
    c.vc = c.hc;
  }
  if (c.interpolate) Y = WrapAdd(Y, WrapAdd(c.vs, c.vc) / 2);

  const int32_t lx[4] = {e.left, e.right, e.right, e.left};
  const int32_t ly[4] = {e.top, e.top, e.bottom, e.bottom};
  for (int k = 0; k < 4; ++k) {
    const int32_t ox = WrapSub(WrapMul(lx[k], c.hc), WrapMul(ly[k], c.hs));
    c.cx[k] = c.mirrored ? WrapSub(X, ox) : WrapAdd(X, ox);
    c.cy[k] = WrapAdd(Y, WrapAdd(WrapMul(lx[k], c.vs), WrapMul(ly[k], c.vc)));
  }
}

// Inverse texture steps; the old routine's corner texture coordinates.
void TextureSteps(SpriteRoutine routine, SpriteCall& c, uint16_t size) {
  uint32_t vsize = (uint32_t(size) * VerticalScale) >> 8;
  if (vsize == 0) vsize = 1;
  c.dudy = Div(256 * c.sinA, int32_t(vsize));
  c.dvdy = Div(256 * c.cosA, int32_t(vsize));
  if (routine == SpriteRoutine::New) {
    c.dudx = Div(256 * c.cosA, size);
    c.dvdx = WrapSub(0, Div(256 * c.sinA, size));
    if (c.interpolate) {
      TextureOrigin.u = WrapSub(TextureOrigin.u, 32768);
      TextureOrigin.v = WrapSub(TextureOrigin.v, 32768);
    }
  } else {
    c.dudx = c.dvdx = 0;  // the old routine carries the per-column change along its edges
    const int32_t w = WrapSub(WrapMul(65536, c.width), 1), h = WrapSub(WrapMul(65536, c.height), 1);
    CornerTexCoords[0] = {0, 0};
    CornerTexCoords[1] = {w, 0};
    CornerTexCoords[2] = {w, h};
    CornerTexCoords[3] = {0, h};
  }
}

// The columns drawn, between the left- and right-most corners' and the clip rectangle's.
void ColumnRange(SpriteRoutine routine, SpriteCall& c, int32_t leftX, int32_t rightX) {
  c.xL = std::max(leftX, ClipX1());
  c.xEnd = routine == SpriteRoutine::New ? std::min(rightX, ClipX2()) : std::min(rightX - 1, ClipX2());
  c.lastStart = std::min({c.xL + 3, rightX - 1, ClipX2()});
  for (SlopeSlot& s : c.cache) s = SlopeSlot{false, 0, 0, 0};
}

}  // namespace

bool SetupSprite(SpriteRoutine routine, int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle,
                 uint8_t flags, uint16_t tableIndex, SpriteCall& c) {
  c.routine = routine;
  c.x = x;
  c.y = y;
  c.size = size;
  c.callFlags = flags;
  c.tableIndex = tableIndex;
  if (size == 0 || VerticalScale == 0) return false;
  if (!ResolveShape(c, shape, flags)) return false;

  const ImageEdges edges = PlaceImage(routine, c);
  Orient(c, angle, flags, size);
  PlaceCorners(c, edges, x, y);

  const int32_t leftX = IntPart(c.cx[c.role[kLeft]]), rightX = IntPart(c.cx[c.role[kRight]]);
  const int32_t topY = IntPart(c.cy[c.role[kTop]]), bottomY = IntPart(c.cy[c.role[kBottom]]);
  if (rightX < ClipX1() || leftX > ClipX2() || bottomY < ClipY1() || topY > ClipY2()) return false;

  TextureSteps(routine, c, size);
  ColumnRange(routine, c, leftX, rightX);
  return true;
}

DrawSetup PrepareDraw(const SpriteCall& c) {
  DrawSetup d{};
  const int i = ((c.callFlags & 0x04) ? 32 : 0) + ((c.shapeFlags & kOwnPalette) ? 16 : 0) +
                ((c.shapeFlags & kNibblePixels) ? 8 : 0) + (c.block ? 4 : 0) +
                ((c.callFlags & kUseTable) ? 2 : 0) + ((c.shapeFlags & kNoShade) ? 1 : 0);
  d.mode = uint8_t((SpriteOptions & kRawDraw) | (c.interpolate ? kModeInterpolate : 0) | DrawModeTable[i]);
  if (d.mode & kModeInterpolate) {
    d.limitU = c.width - 1;
    d.limitV = c.height - 1;
  } else {
    d.limitU = c.width;
    d.limitV = c.height;
  }
  switch (d.mode & kModeTableMask) {
    case 2:
      d.tableLinear = platform::FarPtr(RemapTables, uint16_t(c.tableIndex * 256)).Linear();
      break;
    case 4:
      d.tableLinear = (c.imageLinear - 256) & 0xFFFFF;
      break;
    case 6:
      d.tableLinear = platform::FarPtr(NibblePalettes, uint16_t(c.tableIndex * 16)).Linear();
      break;
    default:
      d.tableLinear = 0;
      break;
  }
  if (d.mode & kModeRaw) d.mode &= c.routine == SpriteRoutine::New ? 0xD4 : 0x90;
  d.phase = DitherByPage ? DitherPhases[zfmx2::VideoState.ActivePage & 3] : 0;
  return d;
}

// The cache is looked up by slot alone, so a slot must stand for the same pair of corners
// throughout a call. A vertical edge returns slope 0 and leaves its slot uncomputed.
EdgeSetup SetupEdge(SpriteCall& c, int a, int b, int slot) {
  EdgeSetup e{};
  e.startX = IntPart(c.cx[a]);
  e.endX = IntPart(c.cx[b]);
  e.startY = c.cy[a];
  SlopeSlot& s = c.cache[slot];
  if (s.computed) {
    e.slope = s.slope;
  } else if (e.endX != e.startX) {
    s.slope = Div(WrapSub(WrapAdd(c.cy[b], 1), c.cy[a]), e.endX - e.startX);
    s.computed = true;
    e.slope = s.slope;
  }
  return e;
}

EdgeSetup SetupTexturedEdge(SpriteCall& c, int a, int b, int slot, bool texture, uint8_t adjust) {
  // Must be read before SetupEdge, which sets the flag. The texture steps are worked out only when
  // the slot is first computed, so a slot should keep the same texture setting throughout a call.
  const bool known = c.cache[slot].computed;
  EdgeSetup e = SetupEdge(c, a, b, slot);
  if (!texture) return e;
  SlopeSlot& s = c.cache[slot];
  e.u = CornerTexCoords[a].u;
  e.v = CornerTexCoords[a].v;
  if (!known && e.endX != e.startX) {
    const int32_t n = e.endX - e.startX;
    s.dudx = Div(WrapSub(WrapAdd(CornerTexCoords[b].u, 1), e.u), n);
    s.dvdx = Div(WrapSub(WrapAdd(CornerTexCoords[b].v, 1), e.v), n);
  }
  if (s.computed) {
    e.dudx = s.dudx;
    e.dvdx = s.dvdx;
  }
  // The shift goes into the returned copy and not the cache, because adjust may differ between
  // uses of one slot.
  if (uint8_t(adjust ^ uint8_t(c.mirrored)) != 0) {
    if (e.dudx < 0) e.u = WrapAdd(e.u, e.dudx);
    if (e.dvdx < 0) e.v = WrapAdd(e.v, e.dvdx);
  }
  return e;
}

// row must not be negative, as it indexes the table directly.
uint16_t RowOffset(int32_t row) {
  // Rows past the table are laid out like the rest of the page.
  if (row < zfmx2::kMaxLines) return zfmx2::VideoState.LineOffsets[row];
  // The product keeps its low 16 bits: with 80-byte lines, row 900 would give 72000 and return
  // 6464.
  return uint16_t(uint32_t(row) * zfmx2::VideoState.LineOffsets[1]);
}

}  // namespace torvel09
