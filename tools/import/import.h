// modexkit-import's parts: PNG pictures in, the kit's image layouts out.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace mxi {

// A picture that cannot be used, named with its file: exit code 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A PNG as read: every pixel as RGBA; indexed ones keep their indices and palette too.
struct Picture {
  std::string file;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
  bool indexed = false;
  std::vector<uint8_t> index;  // width * height, indexed pictures only
  std::vector<uint8_t> plte;   // 3 bytes a palette entry
  std::vector<uint8_t> trns;   // alpha of the first entries, as the file has them
};

// Reads `file`, a regular file opened without waiting; throws InputError for anything that is
// not an 8-bit-or-less PNG, std::bad_alloc when memory runs out. No allocation is larger than
// what the file's bytes can hold.
Picture ReadPng(const std::string& file);
// The same from an open stream of `size` bytes, its first byte next; `name` names it in errors.
Picture ReadPngStream(std::FILE* fp, uint64_t size, const std::string& name);

// An 8-bit component as the nearest 6-bit DAC value: 0..255 onto 0..63, rounded.
constexpr uint8_t To6(uint8_t v) { return uint8_t((v * 63 + 127) / 255); }

constexpr uint8_t kTransparent = 255;  // the engine's never-drawn pixel value

struct ColourOptions {
  int colours = 255;                  // opaque values 0..colours-1
  bool exact = false;                 // fail rather than reduce
  bool keepIndices = false;           // indexed pictures keep their palette indices
  uint8_t background[3] = {0, 0, 0};  // colour 0, 8-bit
  // Values the program sets itself: no pixel gets one, their palette entries stay 0. With 0 kept
  // there is no background colour, and its pixels are matched like any other.
  std::bitset<256> kept;
};

// The pictures' pixels as engine values (one vector per picture) and the 6-bit palette.
struct Colours {
  std::vector<std::vector<uint8_t>> values;
  std::vector<uint8_t> palette;  // 3 bytes a colour
  int distinct = 0;              // opaque 6-bit colours found, the background not counted
  bool reduced = false;
};

// Alpha below this is transparent, from this on the pixel is opaque.
constexpr uint8_t kAlphaCut = 128;

// Throws InputError (naming the picture that does not fit) when the colours cannot be had.
Colours MakeColours(const std::vector<Picture>& pictures, const ColourOptions& options);

// One shape record in the engine's seven-byte layout.
struct Shape {
  uint16_t image = 0;  // paragraphs into the sheet
  uint8_t width = 0, height = 0, hotX = 0, hotY = 0, flags = 0;
};

constexpr int kMaxBlocks = 256;     // 64 KB of block images
constexpr int kSheetRows = 256;     // a 64 KB sheet of 256-byte rows
constexpr int kMaxShapeSide = 255;  // width and height are bytes; 0 means empty

// The images as the kit lays them out.
struct Images {
  std::vector<uint8_t> palette;  // 6-bit triples
  std::vector<uint8_t> blocks;   // 256 bytes a block
  std::vector<Shape> shapes;
  std::vector<uint8_t> sheet;      // 256 bytes a row
  std::vector<std::string> notes;  // what came from where, for the generated header
  // A level from a map: none while planes is 0 (the image file then stays version 1).
  int planes = 0;
  uint16_t mapWidth = 0, mapHeight = 0;         // every plane's, in blocks
  std::vector<std::array<uint8_t, 6>> factors;  // each plane's scroll factor, a 6-byte real
  std::vector<uint8_t> maps;                    // plane after plane, column by column
  std::vector<uint8_t> flags;                   // a byte a block
};

// Appends the 16x16 blocks of `values` (a picture of width x height), left to right, then top
// to bottom.
void AddBlocks(Images& out, const std::string& file, int width, int height,
               const std::vector<uint8_t>& values);

// Appends the frames of a picture cut into frameW x frameH pieces (left to right, then top to
// bottom) as shapes with hot spot (hotX, hotY), placed on the sheet's shelves.
struct SheetCursor {
  int x = 0, shelfTop = 0, shelfHeight = 0;
};
void AddSprite(Images& out, SheetCursor& cursor, const std::string& file, int width, int height,
               const std::vector<uint8_t>& values, int frameW, int frameH, int hotX, int hotY);

// The image file's unencoded bytes and the file itself (a stored-data header, method 9).
std::vector<uint8_t> ImageFileBytes(const Images& images);
std::vector<uint8_t> StoredFile(const std::vector<uint8_t>& data);

// The C++ header and source for the prefix `name`; `headerName` is what the source includes.
std::string CppHeader(const Images& images, const std::string& name);
std::string CppSource(const Images& images, const std::string& name, const std::string& headerName);

}  // namespace mxi
