// The part of a sprite call that both sprite routines share: shape resolution, the combined
// angle and mirror, the four corners in 16.16, their roles, trivial rejection, the inverse
// texture steps, the column range, the draw mode and the per-edge setup with its slope cache.
#pragma once
#include <cstdint>

#include "modexkit/torvel09/sprite.h"

namespace torvel09 {

// Constant tables of the sprite routines.
extern const int32_t SineTable[256];    // 65536 * sin(2 pi i / 256), rounded
extern const uint16_t MapMaskWords[4];  // 16-bit writes to 3C4h: map mask = plane bit
extern const uint16_t ReadMapWords[4];  // 16-bit writes to 3CEh: read map select = plane
extern const uint8_t DitherPhases[4];   // indexed by ActivePage mod 4
extern const uint8_t DrawModeTable[64];
extern const uint8_t DitherU[16];  // 4x4 thresholds, row by row
extern const uint8_t DitherV[16];  // the transpose of DitherU

struct TexCoord {
  int32_t u, v;  // 16.16
};
extern TexCoord TextureOrigin;       // U0, V0 of the last DrawSpriteNew call
extern TexCoord CornerTexCoords[4];  // corner texture coordinates of the last DrawSpriteOld call

enum class SpriteRoutine : uint8_t { New, Old };

// DrawMode bits.
constexpr uint8_t kModeInterpolate = 0x01;
constexpr uint8_t kModeTableMask = 0x06;  // 0 none, 2 remap, 4 own palette, 6 palette TableIndex
constexpr uint8_t kModeNoShade = 0x08;
constexpr uint8_t kModeBlock = 0x10;
constexpr uint8_t kModeNibble = 0x40;  // 4-bit image without palette
constexpr uint8_t kModeRaw = 0x80;

constexpr int kNoSwitch = 0x7FFFFFFF;  // an edge that never switches

struct SlopeSlot {
  bool computed;
  int32_t slope;       // 16.16 rows per column
  int32_t dudx, dvdx;  // texture steps per column (old routine)
};

// Corner roles.
enum : int { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

// Everything a call's setup produces, read by the rasterisers and by their slow twins.
struct SpriteCall {
  SpriteRoutine routine;
  int16_t x, y;  // anchor
  uint16_t size;
  uint8_t callFlags;  // as passed
  uint16_t tableIndex;
  // Resolved shape.
  uint32_t imageLinear;  // real-mode linear address of the image start
  uint16_t width, height;
  uint8_t shapeFlags;
  bool block;
  int16_t hotX, hotY;
  // Transform.
  uint8_t angle;  // final angle after shape flags and mirrors
  bool mirrored;  // final MirrorX
  int32_t sinA, cosA;
  int32_t hs, hc, vs, vc;  // screen steps per texel, 16.16
  bool interpolate;
  int32_t cx[4], cy[4];            // corners 0 = (left, top), 1 = (right, top), 2, 3 clockwise
  int role[4];                     // corner index of Left, Top, Right, Bottom
  int32_t dudx, dvdx, dudy, dvdy;  // inverse texture steps (16.16 per screen pixel)
  // Column range.
  int32_t xL, xEnd, lastStart;
  SlopeSlot cache[4];
};

// Integer part of a 16.16 value: its upper word, that is the value rounded towards minus infinity.
constexpr int16_t IntPart(int32_t v) { return int16_t(v >> 16); }
// 32-bit products and sums keep their low 32 bits.
constexpr int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
constexpr int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Runs the setup of one call. False: the call is rejected (nothing has been touched).
bool SetupSprite(SpriteRoutine routine, int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle,
                 uint8_t flags, uint16_t tableIndex, SpriteCall& call);

// What the draw-mode step decides for a call.
struct DrawSetup {
  uint8_t mode;
  int32_t limitU, limitV;  // W', H' of the texture test
  uint32_t tableLinear;    // remap table or palette, when the mode has one
  uint8_t phase;           // dither phase
};
DrawSetup PrepareDraw(const SpriteCall& call);

struct EdgeSetup {
  int16_t startX, endX;
  int32_t startY;
  int32_t slope;  // 0 when the edge covers a single column
  int32_t u, v;   // texture at the start corner (textured edges)
  int32_t dudx, dvdx;
};

// Edge from corner a to corner b (corner indices), slope from cache slot `slot`.
EdgeSetup SetupEdge(SpriteCall& call, int a, int b, int slot);
// SetupEdge plus, with `texture`, the corner texture coordinates and their steps per column;
// `adjust` xor the mirror flag moves a start with negative steps one step along.
EdgeSetup SetupTexturedEdge(SpriteCall& call, int a, int b, int slot, bool texture, uint8_t adjust);

// Address of the first byte of pixel row `row` (>= 0) of the active page's column 0.
uint16_t RowOffset(int32_t row);

}  // namespace torvel09
