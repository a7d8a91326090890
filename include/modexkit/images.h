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
/// ~~~
/// A kit reads every version that kits have written (version 1 so far) and refuses any other,
/// a later kit's file, by its number (LastImageVersion).
/// Pixel values are the palette's colours; 255 is transparent. The shapes address bank 0 of the
/// sheet with ImageBankBits 0.
#pragma once
#include <cstdint>
#include <string_view>

namespace modexkit {

/// The version of the image files this kit writes.
constexpr uint8_t kImageFileVersion = 1;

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
/// - with Colours > 0, DAC colours 0..Colours-1 are set, the others kept. A mode change loads
///   the BIOS's colours again: set the mode first, or set them again after it.
///
/// A part that is empty leaves its block alone, so block images and sprites may come from
/// different sets. Nothing is changed when the set is malformed.
/// @param images the parts to install; their pointers must hold the bytes their counts say
/// @return kImagesOk; kImagesFormat for counts beyond their limits or a shape outside the
///   sheet; kImagesMemory when the arena is missing or a block did not get its full size
///   (the blocks handed out so far stay allocated)
uint8_t InstallImages(const ImageSet& images);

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

/// The version byte of the image file that LoadImageFile read last, 0 when it read none (the
/// file could not be read, or does not begin with "MXKI"). After kImagesFormat, a number above
/// kImageFileVersion says that the file comes from a later kit.
extern uint8_t LastImageVersion;

}  // namespace modexkit
