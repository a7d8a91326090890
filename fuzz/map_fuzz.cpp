// modexkit-import's Tiled maps: any bytes, XML or JSON, are either refused with a message that
// names a file, or read into at most four planes the engine can hold, every cell a used tile or none, and
// laid out as the image file's map part with its blocks. The map is read as if it lay beside
// the test fixtures, so that the seeds' tilesets and pictures are found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "import.h"
#include "map.h"

#ifndef MAP_FUZZ_FOLDER
#define MAP_FUZZ_FOLDER "."
#endif

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

void CheckMap(const mxi::MapImport& m) {
  // A map without a tile layer the engine shows is no level: no planes, no cells.
  Check(m.planes >= 0 && m.planes <= mxi::kMapPlanes, "at most four planes");
  Check(m.planes == 0 || (m.width >= 1 && m.height >= 1), "a level's map has cells");
  const uint64_t cells = uint64_t(m.width) * uint64_t(m.height) * uint64_t(m.planes);
  Check(cells <= mxi::kMapBytes, "the planes' maps fit their 64 KB");
  Check(m.cells.size() == cells, "a cell a block of every plane");
  Check(m.factors.size() == size_t(m.planes), "a scroll factor a plane");
  const size_t tiles = m.tiles.height > 0 ? size_t(m.tiles.height / 16) : 0;
  if (tiles > 0) {
    Check(m.tiles.width == 16 && m.tiles.height % 16 == 0, "the used tiles one 16x16 block after another");
    Check(m.tiles.rgba.size() == size_t(16) * size_t(m.tiles.height) * 4, "four bytes a tile pixel");
  }
  Check(m.flags.size() == tiles, "a flag byte a used tile");
  for (uint8_t f : m.flags) Check((f & ~mxi::kFlagSolid) == 0, "only the solid flag");
  bool empty = false;
  for (uint16_t c : m.cells) {
    empty = empty || c == mxi::kNoTile;
    Check(c == mxi::kNoTile || size_t(c) < tiles, "a cell shows a used tile or none");
  }
  Check(empty == m.anyEmpty, "empty cells are said");
}

void CheckLayout(const mxi::MapImport& m) {
  mxi::ColourOptions o;
  std::vector<mxi::Picture> pictures;
  if (m.tiles.height > 0) pictures.push_back(m.tiles);
  const mxi::Colours c = mxi::MakeColours(pictures, o);
  mxi::Images im;
  im.palette = c.palette;
  try {
    mxi::AddMap(im, m, pictures.empty() ? std::vector<uint8_t>() : c.values.back());
  } catch (const mxi::InputError&) {
    Check(m.tiles.height / 16 + (m.anyEmpty ? 1 : 0) > mxi::kMaxBlocks, "only too many blocks are refused");
    return;
  }
  Check(im.maps.size() == m.cells.size(), "every cell laid out");
  for (size_t i = 0; i < m.cells.size(); ++i)
    Check(im.maps[i] == (m.cells[i] == mxi::kNoTile ? 255 : m.cells[i]), "a cell's block");
  const std::vector<uint8_t> bytes = mxi::ImageFileBytes(im);
  Check(bytes.size() >= 16 && bytes[4] == (m.planes ? 2 : 1), "a file with a level is version 2, else 1");
  const size_t mapPart = m.planes ? 2 + 10 * size_t(m.planes) + im.maps.size() + im.blocks.size() / 256 : 0;
  const size_t expected = 16 + im.palette.size() + im.blocks.size() + mapPart;
  Check(bytes.size() == expected, "the map part's length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = std::string(MAP_FUZZ_FOLDER) + "/fuzz.tmx";
  mxi::MapImport m;
  try {
    m = mxi::ReadMapBytes(bytes, file);
  } catch (const mxi::InputError& e) {
    const std::string what = e.what();
    Check(what.find(": ") != std::string::npos && what.find(": ") > 0, "a refusal names a file");
    return 0;
  } catch (const std::bad_alloc&) {
    Fail("an allocation that the map's bytes cannot justify");
  }
  CheckMap(m);
  CheckLayout(m);
  return 0;
}
