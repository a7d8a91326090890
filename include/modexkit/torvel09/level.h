/// \file
/// The level the engine draws: four planes of block maps (0 in front, 3 at the back), 256 block
/// images of 256 bytes, the colour codes shared by blocks and sprites, and the shade tables.
/// A block image is 16 rows of 16 bytes, stored row by row: pixel (x, y) of block b is byte
/// b × 256 + y × 16 + x of BlockMemory. A map is stored column by column (below). See @ref level.
/// The using program allocates and fills all of it and writes these variables directly.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/real6.h"

namespace torvel09 {

constexpr int kLevelPlanes = 4;        ///< planes of the level, 0 in front
constexpr uint16_t kBlockBytes = 256;  ///< one block image; block b starts at b * 256 of BlockMemory
constexpr uint8_t kTransparent = 255;  ///< the pixel value that is never drawn

// Segments of the memory blocks that hold the maps (64 KB), the block images (64 KB) and the
// shade tables ((255 - ShadeThreshold) * 256 bytes). They live in emulated memory because the
// block allocator rewrites its owners through their real-mode addresses.
extern ::modexkit::platform::MemVar<uint16_t> MapMemory;  ///< segment of the four planes' maps (64 KB)
extern ::modexkit::platform::MemVar<uint16_t>
    BlockMemory;  ///< segment of the 256 block images of 16×16 bytes (64 KB)
extern ::modexkit::platform::MemVar<uint16_t>
    ShadeTables;  ///< segment of the shade tables, 256 bytes per shade code

// Plane k's map: MapWidth[k] * MapHeight[k] bytes at MapOffset[k] inside MapMemory, column by
// column (column c, row r at MapOffset[k] + c * MapHeight[k] + r, 16-bit offset arithmetic).
extern uint16_t MapOffset[kLevelPlanes];  ///< where plane k's map starts inside MapMemory
extern uint16_t MapWidth[kLevelPlanes];   ///< columns of plane k's map, in blocks
extern uint16_t MapHeight[kLevelPlanes];  ///< rows of plane k's map, in blocks
extern ::modexkit::platform::Real6
    ScrollFactor[kLevelPlanes];  ///< parallax of plane k: its share of the scroll position

/// Lowest pixel value that is not an opaque colour: T..254 are shade codes, 255 is transparent.
/// Initially 255: no shade codes.
extern uint8_t ShadeThreshold;
extern uint16_t LevelOriginX;  ///< pixels added to every plane's horizontal position
extern uint16_t LevelOriginY;  ///< pixels added to every plane's vertical position

/// What a pixel value of a block or sprite image stands for.
enum class ColourKind : uint8_t {
  Opaque,      ///< a colour, drawn as it is
  Shade,       ///< a shade code: the pixel below is looked up in its shade table
  Transparent  ///< 255: the pixel below shows
};

/// The kind of pixel value `value` under shade threshold `threshold`.
/// @param value a byte of a block or sprite image
/// @param threshold the shade threshold in force (ShadeThreshold)
/// @return Opaque below `threshold`, Transparent for 255, Shade otherwise
constexpr ColourKind KindOfColour(uint8_t value, uint8_t threshold) {
  if (value == kTransparent) return ColourKind::Transparent;
  return value < threshold ? ColourKind::Opaque : ColourKind::Shade;
}

/// Offset in ShadeTables of the table used for shade code `value` (only meaningful for ColourKind::Shade).
/// @param value a shade code, `threshold`..254
/// @param threshold the shade threshold in force (ShadeThreshold)
/// @return (value - threshold) × 256
constexpr uint16_t ShadeTableOffset(uint8_t value, uint8_t threshold) {
  return uint16_t((value - threshold) * 256);
}

/// trunc(scroll * ScrollFactor[plane]), the parallax part of a plane's position, kept to 16 bits
/// like every position. `plane` must be 0..3.
/// @param scroll a scroll position, 0..65535
/// @param plane the level plane, 0..3
/// @return trunc(scroll × ScrollFactor[plane]) modulo 65536
uint16_t ScaledScroll(uint16_t scroll, int plane);

/// A plane's horizontal level position for the composited renderers: ScaledScroll plus LevelOriginX.
/// @param scrollX the horizontal scroll position handed to a renderer
/// @param plane the level plane, 0..3
/// @return the plane's horizontal level position, modulo 65536
uint16_t PlanePositionX(uint16_t scrollX, int plane);
/// A plane's vertical level position for the composited renderers: ScaledScroll plus LevelOriginY.
/// @param scrollY the vertical scroll position handed to a renderer
/// @param plane the level plane, 0..3
/// @return the plane's vertical level position, modulo 65536
uint16_t PlanePositionY(uint16_t scrollY, int plane);

}  // namespace torvel09
