// modexkit-import's maps: a Tiled map (.tmx or .tmj) into the engine's planes and blocks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import.h"

namespace mxi {

constexpr int kMapPlanes = 4;          // the engine's planes
constexpr uint32_t kMapBytes = 65536;  // one block of memory holds every plane's map
constexpr uint16_t kNoTile = 0xFFFF;   // a cell no tile is drawn in
constexpr uint8_t kFlagSolid = 1;      // a block flag: the block is solid

// A map as read, before its colours are made.
struct MapImport {
  // The tiles used, each as it is drawn (flipped, rotated, first frame): a picture 16 wide,
  // one 16x16 block after another downwards. Empty when the map draws no tile.
  Picture tiles;
  std::vector<uint8_t> flags;  // a byte a used tile
  int planes = 0, width = 0, height = 0;
  std::vector<std::array<uint8_t, 6>> factors;  // a 6-byte real a plane
  // Plane after plane (0 in front), column by column: the used tile, or kNoTile.
  std::vector<uint16_t> cells;
  bool anyEmpty = false;
  bool hasBackground = false;
  uint8_t background[3] = {0, 0, 0};
  std::vector<std::string> notes;  // what was left out, one line each
};

// Reads a Tiled map, its tilesets and their pictures; throws InputError naming the file for a
// map the engine cannot show.
MapImport ReadMap(const std::string& file);
// The same from the map's bytes, its name giving the folder that tilesets are found from.
MapImport ReadMapBytes(const std::string& bytes, const std::string& file);

// Appends the map's tiles as blocks (after those already there) with their flags, and the
// planes' maps; `values` are the tiles picture's engine values.
void AddMap(Images& out, const MapImport& map, const std::vector<uint8_t>& values);

}  // namespace mxi
