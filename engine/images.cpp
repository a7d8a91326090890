// Imported images into the engine's memory blocks and the DAC.
#include "modexkit/images.h"

#include <cstring>
#include <string>
#include <vector>

#include "modexkit/fsys.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace modexkit {

namespace {

// Each block and sheet limit fills one 64 KB segment exactly: 256 blocks of 256 pixels, or 256
// sheet rows of 256 bytes.
constexpr uint16_t kMaxColours = 256, kMaxBlocks = 256, kMaxShapes = 4096, kMaxSheetRows = 256;
// Four mark bytes, the version, a zero byte, four little-endian counts (colours, blocks, shapes,
// sheet rows) and a zero word.
constexpr uint32_t kFileHeaderBytes = 16;
// Every version a kit has written; a later kit's file is refused by its number.
constexpr uint8_t kVersionsRead[] = {1, 2};
// The largest map part: plane count and a zero byte, four ten-byte plane records, 64 KB of maps,
// then one flag byte per block.
constexpr uint32_t kMapPartBytes = 2 + 10 * 4 + 65536 + 256;
constexpr uint32_t kMapMemoryBytes = 65536;

// Replaced as a whole by an install that brings blocks; a set without blocks leaves it alone.
uint8_t blockFlags[256] = {};
// Indexed by DAC colour. Install skips the marked entries when it loads a palette.
bool keptColours[256] = {};

bool VersionRead(uint8_t version) {
  for (uint8_t v : kVersionsRead)
    if (v == version) return true;
  return false;
}

// Built from single bytes, so p needs no alignment: 0x34, 0x12 gives 0x1234 on any host.
uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Install runs this before it allocates or copies anything, so a refused set leaves the engine's
// memory as it was. A null pointer is accepted where its count is 0.
bool WellFormed(const ImageSet& s) {
  if (s.Colours > kMaxColours || s.BlockCount > kMaxBlocks || s.ShapeCount > kMaxShapes ||
      s.SheetRows > kMaxSheetRows)
    return false;
  if ((s.Colours && !s.Palette) || (s.BlockCount && !s.Blocks) || (s.ShapeCount && !s.Shapes) ||
      (s.SheetRows && !s.Sheet))
    return false;
  // Palette components are 6-bit. The limit also keeps Install's multiplication by 4 within a
  // byte: 63 becomes 252.
  for (uint32_t i = 0; i < s.Colours * 3u; ++i)
    if (s.Palette[i] > 63) return false;
  // Flags are optional; when present, a bit other than kBlockSolid refuses the set.
  if (s.Flags)
    for (uint32_t i = 0; i < s.BlockCount; ++i)
      if (s.Flags[i] & ~kBlockSolid) return false;
  if (s.MapPlanes > torvel09::kLevelPlanes || (s.MapPlanes && (!s.Maps || !s.ScrollFactors))) return false;
  uint32_t mapBytes = 0;
  for (int k = 0; k < s.MapPlanes; ++k) {
    // A zero size is how InstallMaps marks a plane without a map, so a plane that the set counts
    // may not have one.
    if (s.MapWidths[k] == 0 || s.MapHeights[k] == 0) return false;
    mapBytes += uint32_t(s.MapWidths[k]) * s.MapHeights[k];
  }
  if (mapBytes > kMapMemoryBytes) return false;
  // Every pixel of every shape must lie in the sheet: the sprite routines read rows of 256 bytes.
  const uint32_t sheetBytes = uint32_t(s.SheetRows) * 256;
  for (uint32_t n = 0; n < s.ShapeCount; ++n) {
    const uint8_t* r = s.Shapes + n * torvel09::kShapeRecordBytes;
    // The record's first word counts 16-byte steps into the sheet. With two rows (512 bytes), word
    // 1 and a 16x2 shape end at 16 + 256 + 16 = 288 and pass; word 16 ends at 528 and is refused.
    const uint32_t image = Word(r) * 16u, width = r[2], height = r[3];
    // An empty shape has no pixels to check, and height - 1 would wrap below for a height of 0.
    if (width == 0 || height == 0) continue;
    if (image + (height - 1) * 256 + width > sheetBytes) return false;
  }
  return true;
}

// Look the pointer up again after any allocation, since that may move the block and change its
// segment.
uint8_t* At(uint16_t segment) { return platform::MemAt(platform::FarPtr(segment, 0)); }

// The maps one after another from offset 0; the planes without one get none.
void InstallMaps(const ImageSet& s) {
  uint8_t* maps = At(torvel09::MapMemory);
  uint32_t offset = 0;
  // Runs over all level planes, not just the set's, so that maps from an earlier install do not
  // linger. Zero sizes make the plane renderer treat a plane as having nothing to show.
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) {
    const bool mapped = k < s.MapPlanes;
    const uint32_t bytes = mapped ? uint32_t(s.MapWidths[k]) * s.MapHeights[k] : 0;
    torvel09::MapOffset[k] = uint16_t(mapped ? offset : 0);
    torvel09::MapWidth[k] = mapped ? s.MapWidths[k] : 0;
    torvel09::MapHeight[k] = mapped ? s.MapHeights[k] : 0;
    if (!mapped) continue;
    // Source and destination share one offset because both pack the maps without gaps: 10x4 then
    // 5x8 start at 0 and 40. Planes without a map keep their old scroll factor.
    std::memcpy(maps + offset, s.Maps + offset, bytes);
    std::memcpy(torvel09::ScrollFactor[k].bytes.data(), s.ScrollFactors + 6 * k, 6);
    offset += bytes;
  }
}

// The kept colours as ranges, "0-15,200".
std::string KeptRanges() {
  std::string out;
  for (int c = 0; c < 256; ++c) {
    // Passes over colours that are not kept or that continue a run, so each run is written once,
    // at its first colour.
    if (!keptColours[c] || (c > 0 && keptColours[c - 1])) continue;
    int last = c;
    while (last < 255 && keptColours[last + 1]) ++last;
    out += (out.empty() ? "" : ",") + std::to_string(c) + (last > c ? "-" + std::to_string(last) : "");
  }
  return out;
}

// Kept colours that the set gives a look of its own and draws with: those show the program's
// colour instead of the image's. `dac` holds the DAC as GetPalette reads it.
void NoteKeptColoursUsed(const ImageSet& s, const uint8_t* dac, std::string_view caller) {
  bool differs[256] = {}, any = false;
  // Compares in 6 bits, the DAC's 8-bit value shifted down: 252 matches a palette value of 63.
  // Kept colours beyond the set's palette are not considered.
  for (uint32_t c = 0; c < s.Colours; ++c)
    if (keptColours[c])
      for (int ch = 0; ch < 3; ++ch)
        if (dac[c * 3 + uint32_t(ch)] >> 2 != s.Palette[c * 3 + uint32_t(ch)]) differs[c] = any = true;
  if (!any) return;
  bool used[256] = {};
  // Marks colours by pixel value across the blocks and the whole sheet, including sheet areas that
  // no shape covers.
  for (uint32_t i = 0; i < uint32_t(s.BlockCount) * torvel09::kBlockBytes; ++i) used[s.Blocks[i]] = true;
  for (uint32_t i = 0; i < uint32_t(s.SheetRows) * 256; ++i) used[s.Sheet[i]] = true;
  std::string named;
  int count = 0;
  for (int c = 0; c < 256; ++c)
    if (differs[c] && used[c]) named += (count++ ? ", " : "") + std::to_string(c);
  if (count == 0) return;
  named = (count == 1 ? "colour " : "colours ") + named;
  platform::checks::Note(platform::checks::Mistake::kKeptColoursOverwritten,
                         std::string(caller) + " with images whose pixels use " + named +
                             " with a look of their own, while modexkit::KeepColours keeps them, so those "
                             "pixels show the program's colours",
                         "import the images with modexkit-import --keep-colours " + KeptRanges() +
                             ", so that they use other colours");
}

// Declared ahead of its body because the public InstallImages comes first.
uint8_t Install(const ImageSet& images, std::string_view caller);

}  // namespace

// Stays 0 until a file with the right mark has been read; it is then set even if that file is
// refused, so a caller can see which version it met.
uint8_t LastImageVersion = 0;

// Adds to the colours already kept. The sum is taken in 32 bits and stops at 255: first 250 with
// count 10 keeps 250 to 255.
void KeepColours(uint8_t first, uint16_t count) {
  for (uint32_t c = first; c < 256u && c < uint32_t(first) + count; ++c) keptColours[c] = true;
}

// Affects later installs; the DAC itself is not touched.
void KeepNoColours() { std::memset(keptColours, 0, sizeof keptColours); }

bool ColourKept(uint8_t colour) { return keptColours[colour]; }

uint8_t BlockFlags(uint8_t block) { return blockFlags[block]; }

uint8_t InstallImages(const ImageSet& images) { return Install(images, "modexkit::InstallImages"); }

namespace {

// Works in stages: check the set, allocate all blocks, then copy. No image data is written until
// every allocation has given its full size. Parts with a count of 0 are skipped and keep what was
// installed before.
uint8_t Install(const ImageSet& images, std::string_view caller) {
  if (!WellFormed(images)) return kImagesFormat;
  if (zfmem1::ArenaBase.IsNil()) return kImagesMemory;

  // Every block first: a later allocation may slide an earlier block and rewrite its owner.
  const int32_t blockBytes = 65536, shapeBytes = images.ShapeCount * torvel09::kShapeRecordBytes,
                sheetBytes = images.SheetRows * 256;
  // Takes the full 64 KB however few blocks the set has, because a map byte can name any of 256
  // blocks.
  if (images.BlockCount &&
      zfmem1::AllocBlock(torvel09::BlockMemory.Addr(), blockBytes, zfmem1::kOwnerSeg, false) < blockBytes)
    return kImagesMemory;
  if (images.ShapeCount &&
      zfmem1::AllocBlock(torvel09::ShapeTable.Addr(), shapeBytes, zfmem1::kOwnerFarPtr, false) < shapeBytes)
    return kImagesMemory;
  if (images.SheetRows &&
      zfmem1::AllocBlock(torvel09::ImageBanks[0].Addr(), sheetBytes, zfmem1::kOwnerSeg, false) < sheetBytes)
    return kImagesMemory;
  if (images.MapPlanes && zfmem1::AllocBlock(torvel09::MapMemory.Addr(), int32_t(kMapMemoryBytes), zfmem1::kOwnerSeg,
                                             false) < int32_t(kMapMemoryBytes))
    return kImagesMemory;

  if (images.BlockCount) {
    uint8_t* blocks = At(torvel09::BlockMemory);
    // Block numbers past BlockCount then draw as see-through instead of showing leftover memory.
    std::memset(blocks, torvel09::kTransparent, size_t(blockBytes));
    std::memcpy(blocks, images.Blocks, size_t(images.BlockCount) * torvel09::kBlockBytes);
  }
  if (images.BlockCount) {
    // Cleared even when the set has no flags; otherwise the new blocks would inherit the old ones'
    // flags.
    std::memset(blockFlags, 0, sizeof blockFlags);
    if (images.Flags) std::memcpy(blockFlags, images.Flags, images.BlockCount);
  }
  if (images.MapPlanes) InstallMaps(images);
  if (images.ShapeCount)
    std::memcpy(platform::MemAt(torvel09::ShapeTable.Get()), images.Shapes, size_t(shapeBytes));
  if (images.SheetRows) std::memcpy(At(torvel09::ImageBanks[0]), images.Sheet, size_t(sheetBytes));

  if (images.Colours) {
    if (platform::checks::On() && zfmx2::VideoState.CurrentMode == 0)
      platform::checks::Note(platform::checks::Mistake::kColoursBeforeMode,
                             "modexkit::InstallImages with colours and no video mode set, so setting the mode "
                             "loads the BIOS's colours over them",
                             "set the mode first, then install (or load) the images");
    // The driver's tables hold 8-bit components and keeps their top six bits.
    uint8_t table[768];
    // Starts from the present DAC, so that kept colours and those beyond the set's palette are
    // written back unchanged.
    zfmx2::GetPalette(table);
    // Must come before the loop below, which overwrites the current colours that the check
    // compares with.
    if (platform::checks::On()) NoteKeptColoursUsed(images, table, caller);
    for (uint32_t i = 0; i < images.Colours * 3u; ++i)
      if (!keptColours[i / 3]) table[i] = uint8_t(images.Palette[i] * 4);
    zfmx2::SetPalette(table);
  }
  return kImagesOk;
}

}  // namespace

uint8_t LoadImageFile(std::string_view name, uint8_t slot) {
  LastImageVersion = 0;
  fsys::OpenReadSlot(slot, name);
  // The slot's range is tested first, as it guards the array reads that follow.
  if (slot >= fsys::kSlotCount || fsys::SlotError[slot] != 0 || !(fsys::SlotMode[slot] & fsys::kModeRead)) {
    // A slot reported busy is left open; closing it here would end a use that this call did not
    // start.
    if (slot < fsys::kSlotCount && fsys::SlotMode[slot] != 0 && fsys::SlotError[slot] != fsys::kErrSlotBusy)
      fsys::CloseSlot(slot);
    return kImagesFile;
  }
  // The header's length says what the file holds; counts that claim more or less are refused.
  const uint32_t length = fsys::SlotLength[slot];
  // Stands for every refusal below that does not set a result of its own, such as a short read or
  // a wrong mark.
  uint8_t result = kImagesFormat;
  // Bounds the buffer before it is allocated: at least a header, at most 226362 bytes.
  if (length >= kFileHeaderBytes &&
      length <= kFileHeaderBytes + 768 + 65536 + 7 * kMaxShapes + 65536 + kMapPartBytes) {
    std::vector<uint8_t> data(length);
    const uint32_t got = fsys::ReadSlotBlock(slot, data.data(), length);
    if (fsys::SlotError[slot] != 0) {
      result = kImagesFile;
    } else if (got == length && std::memcmp(data.data(), "MXKI", 4) == 0) {
      const uint8_t* d = data.data();
      LastImageVersion = d[4];
      ImageSet s;
      uint8_t factors[6 * torvel09::kLevelPlanes];
      s.Colours = Word(d + 6);
      s.BlockCount = Word(d + 8);
      s.ShapeCount = Word(d + 10);
      s.SheetRows = Word(d + 12);
      uint64_t need = kFileHeaderBytes + uint64_t(s.Colours) * 3 + uint64_t(s.BlockCount) * 256 +
                      uint64_t(s.ShapeCount) * torvel09::kShapeRecordBytes + uint64_t(s.SheetRows) * 256;
      // Version 2's map part: its header must be there before its counts are believed.
      const bool mapPart = d[4] == kImageFileMapVersion;
      bool partOk = true;
      if (mapPart) {
        const uint8_t* m = d + need;
        // The order matters: the two lead bytes are read once they are known to fit, and the plane
        // count is capped before it sizes the records or indexes the set's arrays.
        partOk = need + 2 <= length && m[0] >= 1 && m[0] <= torvel09::kLevelPlanes && m[1] == 0 &&
                 need + 2 + 10u * m[0] <= length;
        if (partOk) {
          s.MapPlanes = m[0];
          // Summed in 64 bits: four planes of 65535x65535 would overflow 32 and might then match
          // the length by chance.
          uint64_t mapBytes = 0;
          for (int k = 0; k < s.MapPlanes; ++k) {
            s.MapWidths[k] = Word(m + 2 + 10 * k);
            s.MapHeights[k] = Word(m + 4 + 10 * k);
            mapBytes += uint64_t(s.MapWidths[k]) * s.MapHeights[k];
          }
          s.ScrollFactors = nullptr;  // set below, once the length agrees
          // With two blocks and one 10x4 map the part adds 2 + 10 + 40 + 2 = 54 bytes.
          need += 2 + 10u * s.MapPlanes + mapBytes + s.BlockCount;
        }
      }
      // Reserved bytes are 0 and the stored data ends the file: anything else is not ours to guess.
      if (VersionRead(d[4]) && d[5] == 0 && Word(d + 14) == 0 && partOk && need == length &&
          fsys::StoredDataTaken(slot)) {
        // The parts lie back to back in this order. The set's pointers lead into data, which must
        // outlive the Install call that copies from them.
        const uint8_t* p = d + kFileHeaderBytes;
        s.Palette = p;
        s.Blocks = (p += s.Colours * 3);
        s.Shapes = (p += s.BlockCount * 256);
        s.Sheet = (p += s.ShapeCount * torvel09::kShapeRecordBytes);
        p += s.SheetRows * 256;
        // Here p is at the map part: plane 0's factor is at p + 6, after the lead bytes and two
        // sizes, and plane 1's at p + 16.
        if (mapPart) {
          // The factors lie in the records: gathered into one run as the set wants them.
          for (int k = 0; k < s.MapPlanes; ++k) std::memcpy(factors + 6 * k, p + 6 + 10 * k, 6);
          s.ScrollFactors = factors;
          s.Maps = (p += 2 + 10 * s.MapPlanes);
          // Steps over the maps to the block flags that end the file.
          for (int k = 0; k < s.MapPlanes; ++k) p += uint32_t(s.MapWidths[k]) * s.MapHeights[k];
          s.Flags = p;
        }
        // Install still checks the values themselves, such as palette components and shape
        // extents, so a file of the right length can be refused here.
        result = Install(s, "modexkit::LoadImageFile");
      }
    }
  }
  // Reached by accepted and refused files alike, so a slot opened here is closed again.
  fsys::CloseSlot(slot);
  return result;
}

}  // namespace modexkit
