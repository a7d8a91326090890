/// \file
/// The engine's sprites: shape records, image banks, the sprite settings and the two sprite
/// routines that draw a scaled, turned, mirrored, optionally interpolated sprite into the
/// active Mode X page. Sprite images lie in sheets of 256-byte rows: pixel (u, v) of an image
/// is the byte at its start + 256 × v + u, and its shape record names the start in paragraphs
/// (16 bytes) from the start of its bank. See @ref sprites.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"

namespace torvel09 {

/// One shape record: seven bytes, records back to back from ShapeTable. The image it names
/// lies in a sheet of 256-byte rows: pixel (u, v) is the byte at image start + 256 × v + u, so
/// an image whose top-left pixel is byte `o` of the sheet has Image = o / 16 (o a multiple
/// of 16). See @ref sprites.
struct SpriteShape {
  uint16_t Image;  ///< paragraphs from the start of the image bank (see ImageBankBits)
  uint8_t Width;   ///< width in pixels; 0 = empty shape
  uint8_t Height;  ///< height in pixels; 0 = empty shape
  uint8_t HotX;    ///< image column placed at the anchor; signed when SignedHotSpots
  uint8_t HotY;    ///< image row placed at the anchor; signed when SignedHotSpots
  uint8_t Flags;   ///< shape flags below
};
constexpr uint16_t kShapeRecordBytes = 7;  ///< bytes of one shape record in memory

/// Reads record `n` of the table at `table` in its seven-byte layout.
/// @param table far address of the first record (ShapeTable)
/// @param n record number
/// @return the record's fields
SpriteShape ReadShape(::modexkit::platform::FarPtr table, uint16_t n);
/// Writes record `n` of the table at `table` in its seven-byte layout.
/// @param table far address of the first record (ShapeTable)
/// @param n record number
/// @param shape the fields to write
void WriteShape(::modexkit::platform::FarPtr table, uint16_t n, const SpriteShape& shape);

// Shape flags.
constexpr uint8_t kNibblePixels = 0x01;  ///< two 4-bit pixels a byte, low nibble first
constexpr uint8_t kNoShade = 0x08;       ///< shade codes drawn as colours (plain 8-bit mode only)
constexpr uint8_t kShapeMirrorY = 0x10;  ///< mirrored top to bottom, on top of the call's kMirrorY
constexpr uint8_t kShapeMirrorX = 0x20;  ///< mirrored left to right, on top of the call's kMirrorX
constexpr uint8_t kQuarterTurn = 0x40;   ///< drawn a quarter turn anticlockwise (angle - 64)
constexpr uint8_t kOwnPalette = 0x80;    ///< 4-bit image: palette in the 16 bytes 256 before it

// Sprite call flags (sixth argument of the sprite routines).
constexpr uint8_t kMirrorY = 0x10;      ///< mirror top to bottom
constexpr uint8_t kMirrorX = 0x20;      ///< mirror left to right
constexpr uint8_t kUseTable = 0x40;     ///< remap table / palette number TableIndex
constexpr uint8_t kBlockSprite = 0x80;  ///< shape number is a level block, drawn 16x16

// SpriteOptions bits.
constexpr uint8_t kInterpolate = 0x01;  ///< ordered-dither interpolation of the texture
constexpr uint8_t kRawDraw = 0x80;      ///< every texel written as stored: no transparency, shading or tables

/// Clip rectangle of the sprite routines, inclusive. The values are unsigned; screen positions
/// are signed, and the two are compared by value (a position left of 0 is left of every clip).
struct SpriteClipRec {
  ///@{
  /// Inclusive bounds, independent of the driver's ClipWindow.
  uint16_t x1, y1, x2, y2;
  ///@}
};

// Settings.
extern uint8_t ImageBankBits;     ///< top bits of Image that pick the bank, 0..4 (more count as 4)
extern uint8_t SpriteOptions;     ///< option bits kInterpolate and kRawDraw
extern uint16_t VerticalScale;    ///< vertical stretch of all sprites: 256 = 1:1; 0 = sprites are not drawn
extern uint8_t DitherByPage;      ///< shift the dither pattern with the active page
extern uint8_t EdgeBias;          ///< start-of-edge adjustment of DrawSpriteOld
extern uint8_t MagnifiedOnly;     ///< interpolate only sprites larger than natural size
extern uint8_t SignedHotSpots;    ///< HotX/HotY are signed bytes
extern SpriteClipRec SpriteClip;  ///< starts as the single pixel (0, 0): the caller sets it

// Memory variables: owners of memory blocks, so they live in emulated memory.
constexpr int kImageBanks = 16;                     ///< entries of ImageBanks
extern ::modexkit::platform::MemFarVar ShapeTable;  ///< far pointer to the shape records
extern ::modexkit::platform::MemVar<uint16_t>
    ImageBanks[kImageBanks];                                   ///< image segments; bank 0 = image sheet
extern ::modexkit::platform::MemVar<uint16_t> RemapTables;     ///< 256-byte tables, table k at 256k
extern ::modexkit::platform::MemVar<uint16_t> NibblePalettes;  ///< 16-byte palettes, palette k at 16k

/// Draws shape `shape` with its hot spot at (x, y), `size` 256 = natural, turned by `angle`
/// (256 a full turn, clockwise), with the sprite call `flags`, clipped to SpriteClip; walks texture
/// steps per column and row. 0: rejected during setup, nothing touched; 1: the rasteriser ran.
/// @param x screen column of the anchor, where the hot spot lands
/// @param y screen row of the anchor
/// @param shape record number in ShapeTable, or with kBlockSprite a block number
/// @param size scale, 256 = natural size, 512 twice as large; 0 draws nothing
/// @param angle turn, 256 a full turn, clockwise on the screen; 64 a quarter turn
/// @param flags kMirrorX, kMirrorY, kUseTable, kBlockSprite
/// @param TableIndex with kUseTable: the remap table (8-bit image) or palette (4-bit image) number
/// @return 0 when the call was rejected before drawing (size 0, VerticalScale 0, an empty
///         shape, or wholly outside SpriteClip), 1 when the rasteriser ran
uint8_t DrawSpriteNew(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                      uint16_t TableIndex);
/// DrawSpriteNew's picture found the older way: texture coordinates carried along the upper
/// outline from the corners, honouring EdgeBias. Same arguments and result.
/// @param x screen column of the anchor
/// @param y screen row of the anchor
/// @param shape record number in ShapeTable, or with kBlockSprite a block number
/// @param size scale, 256 = natural size
/// @param angle turn, 256 a full turn, clockwise on the screen
/// @param flags kMirrorX, kMirrorY, kUseTable, kBlockSprite
/// @param TableIndex with kUseTable: the remap table or palette number
/// @return 0 when the call was rejected before drawing, 1 when the rasteriser ran
uint8_t DrawSpriteOld(int16_t x, int16_t y, uint16_t shape, uint16_t size, uint8_t angle, uint8_t flags,
                      uint16_t TableIndex);

}  // namespace torvel09
