/// \file
/// Images made from PNG files by the `modexkit-import` tool, put where the engine draws them
/// from: block images into BlockMemory, shape records into ShapeTable, the sprite sheet into
/// ImageBanks[0], colours into the DAC.
///
/// ~~~
/// Image file: stored data of the file layer (a "ZFS" header, any method; the tool writes
/// method 9), whose unencoded bytes are (integers little-endian):
///     0  4  "MXKI"
///     4  1  version, 1 (kImageFileVersion)
///     5  1  reserved, 0
///     6  2  palette colours C, 0..256
///     8  2  block images B, 0..256
///    10  2  shape records S, 0..4096
///    12  2  sheet rows R, 0..256
///    14  2  reserved, 0
///    16     C colours of three 6-bit components (red, green, blue, each 0..63)
///           B block images of 256 bytes: 16 rows of 16 pixels, pixel (x, y) at y * 16 + x
///           S shape records of 7 bytes in the engine's layout (Image, Width, Height, HotX, HotY, Flags)
///           R sheet rows of 256 bytes; a shape's pixel (u, v) is at Image * 16 + v * 256 + u
/// and nothing after them, in the unencoded bytes or in the file after the stored data.
/// Version 2 (a level imported from a map) has after the sheet rows:
///        1  planes P given maps, 1..4
///        1  reserved, 0
///           P records of 10 bytes: map columns W (2), map rows H (2), scroll factor (a 6-byte real)
///           the P maps, W * H bytes each, column by column (the engine's layout), plane 0 first
///           B block flags, a byte a block (kBlockSolid; the other bits 0)
/// and again nothing after them. A file without a map is written as version 1.
/// ~~~
/// A kit reads every version that kits have written (versions 1 and 2 so far) and refuses any other,
/// a later kit's file, by its number (LastImageVersion).
/// Pixel values are the palette's colours; 255 is transparent. The shapes address bank 0 of the
/// sheet with ImageBankBits 0.
#pragma once
#include <cstdint>
#include <string_view>

namespace modexkit {

/// The version of the image files this kit writes without a map (files with one are version 2).
constexpr uint8_t kImageFileVersion = 1;
/// The version of the image files with a level: maps, scroll factors and block flags.
constexpr uint8_t kImageFileMapVersion = 2;

/// A block flag: the block is solid (from the Tiled property `solid` of its tile or layer).
constexpr uint8_t kBlockSolid = 1;

/// Images in memory, as a generated C++ source of `modexkit-import --cpp` holds them or as an
/// image file's parts, in the layouts of the image file.
struct ImageSet {
  const uint8_t* Palette = nullptr;  ///< Colours * 3 bytes, 6-bit components
  uint16_t Colours = 0;              ///< colours 0..Colours-1 of the DAC, at most 256
  const uint8_t* Blocks = nullptr;   ///< BlockCount * 256 bytes
  uint16_t BlockCount = 0;           ///< block images 0..BlockCount-1, at most 256
  const uint8_t* Shapes = nullptr;   ///< ShapeCount * 7 bytes of shape records
  uint16_t ShapeCount = 0;           ///< shape records, at most 4096
  const uint8_t* Sheet = nullptr;    ///< SheetRows * 256 bytes
  uint16_t SheetRows = 0;            ///< rows of the sprite sheet, at most 256
  const uint8_t* Flags = nullptr;    ///< BlockCount flag bytes (kBlockSolid), or none: all 0
  uint8_t MapPlanes = 0;             ///< planes 0..MapPlanes-1 get maps, at most 4; 0: no level
  uint16_t MapWidths[4] = {};        ///< columns of each plane's map, at least 1 below MapPlanes
  uint16_t MapHeights[4] = {};       ///< rows of each plane's map, at least 1 below MapPlanes
  const uint8_t* ScrollFactors = nullptr;  ///< MapPlanes * 6 bytes: each plane's factor, a 6-byte real
  const uint8_t* Maps = nullptr;  ///< the maps, plane 0 first, column by column; 65536 bytes at most
};

/// Results of InstallImages and LoadImageFile.
enum ImageResult : uint8_t {
  kImagesOk = 0,      ///< everything is in place
  kImagesFile = 1,    ///< the file layer could not read the file: fsys::LastFileError says why
  kImagesFormat = 2,  ///< not an image file, a version this kit does not read (LastImageVersion
                      ///< has its number), reserved bytes not 0, counts beyond their limits, a
                      ///< shape outside the sheet, data shorter or longer than its counts say,
                      ///< or bytes in the file after the stored data
  kImagesMemory = 3,  ///< no memory-block arena, or too little room left in it
};

/// Puts `images` where the engine draws from, allocating the memory blocks with zfmem1 (the
/// program must have created the arena with zfmem1::InitArena):
/// - with BlockCount > 0, BlockMemory becomes a 64 KB block holding the block images, every
///   block from BlockCount on transparent (all 255), so that any map value is safe to draw;
/// - with ShapeCount > 0, ShapeTable becomes a block of ShapeCount records;
/// - with SheetRows > 0, ImageBanks[0] becomes a block of SheetRows * 256 bytes with the sheet;
/// - with BlockCount > 0, the block flags (BlockFlags) become Flags' (0 without Flags), those
///   from BlockCount on 0;
/// - with MapPlanes > 0, MapMemory becomes a 64 KB block holding the maps one after another
///   (plane 0 at offset 0), MapOffset, MapWidth, MapHeight and ScrollFactor are set for those
///   planes, and the planes from MapPlanes on get no map (MapWidth and MapHeight 0);
/// - with Colours > 0, DAC colours 0..Colours-1 are set but those kept by KeepColours, the
///   others left as they are. A mode change loads
///   the BIOS's colours again: set the mode first, or set them again after it.
///
/// A part that is empty leaves its block alone, so block images and sprites may come from
/// different sets. Nothing is changed when the set is malformed.
/// @param images the parts to install; their pointers must hold the bytes their counts say
/// @return kImagesOk; kImagesFormat for counts beyond their limits, a shape outside the
///   sheet, a flag bit other than kBlockSolid, a map without columns or rows or maps larger
///   than 65536 bytes together; kImagesMemory when the arena is missing or a block did not get its full size
///   (the blocks handed out so far stay allocated)
uint8_t InstallImages(const ImageSet& images);

/// Keeps DAC colours for the program's own use (its text, a score bar): from now on
/// InstallImages and LoadImageFile leave those entries of the DAC as they are and set only the
/// others. Calls add up; KeepNoColours gives them all back. Import the images with
/// `modexkit-import --keep-colours` of the same colours, so that no pixel uses them. With the
/// kit's checks on, images whose pixels use a kept colour that their palette gives another
/// look are named once.
/// @param first the first colour to keep, 0..255
/// @param count how many colours from `first` on; those past 255 are ignored, 0 keeps none
void KeepColours(uint8_t first, uint16_t count);

/// Gives every colour kept with KeepColours back: the images set all of theirs again.
void KeepNoColours();

/// Whether KeepColours keeps `colour` from the images.
/// @param colour a colour, 0..255
/// @return true when InstallImages and LoadImageFile leave it alone
bool ColourKept(uint8_t colour);

/// Reads an image file written by `modexkit-import --out` through the file layer (the program
/// must have started it with fsys::FilesInit) and installs it as InstallImages does. The slot's
/// buffer comes from the heap when it has none: an arena made with zfmem1::InitArena(0) leaves
/// no heap, so give the slot its buffer first (fsys::SetSlotBuffer) or make the arena smaller.
/// @param name the file's name, as the file layer opens it
/// @param slot the file slot to read through, 0..7; it must be closed, and is closed again after
/// @return kImagesOk; kImagesFile when the file layer could not open or read it (its error code
///   is in fsys::LastFileError); kImagesFormat when its content is not a whole image file;
///   kImagesMemory as for InstallImages
uint8_t LoadImageFile(std::string_view name, uint8_t slot = 0);

/// The flags of block `block` as InstallImages or LoadImageFile set them last: kBlockSolid
/// for a solid block. All 0 before any blocks are installed.
/// @param block a block number, 0..255
/// @return the block's flags
uint8_t BlockFlags(uint8_t block);

/// The version byte of the image file that LoadImageFile read last, 0 when it read none (the
/// file could not be read, or does not begin with "MXKI"). After kImagesFormat, a number above
/// kImageFileVersion says that the file comes from a later kit.
extern uint8_t LastImageVersion;

}  // namespace modexkit
