// Image files, read by the engine's loader through the file layer: a refusal changes nothing
// (the owners, their blocks' bytes, the DAC), and an accepted file installs exactly the bytes
// and colours its stored data holds, read back here through the layer on its own.
#include <cstring>
#include <vector>

#include "modexkit/images.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fuzz::Check;

// What the engine draws from, and the DAC.
struct Installed {
  // A value is 0 where the engine holds no such image, and its vector then stays empty. The
  // default comparison covers these places as well as the bytes, so a refusal that moved the same
  // bytes elsewhere would also fail the check.
  uint16_t blockSeg = 0, sheetSeg = 0;
  uint32_t shapes = 0;
  Bytes blocks, shapeBytes, sheet, dac;
  bool operator==(const Installed&) const = default;
};

Bytes Copy(platform::FarPtr at, uint32_t n) {
  const uint8_t* p = platform::MemAt(at);
  return Bytes(p, p + n);
}

// Shapes and sheet are copied at the size of their whole memory blocks, which may exceed what a
// file fills. For that reason the checks on accepted files compare only the first part of those
// two copies.
Installed Look() {
  Installed s;
  s.blockSeg = torvel09::BlockMemory;
  s.sheetSeg = torvel09::ImageBanks[0];
  s.shapes = torvel09::ShapeTable.Get().Linear();
  if (s.blockSeg) s.blocks = Copy(platform::FarPtr(s.blockSeg, 0), 65536);
  if (s.shapes)
    s.shapeBytes = Copy(torvel09::ShapeTable.Get(), uint32_t(zfmem1::BlockSize(torvel09::ShapeTable.Addr())));
  if (s.sheetSeg)
    s.sheet =
        Copy(platform::FarPtr(s.sheetSeg, 0), uint32_t(zfmem1::BlockSize(torvel09::ImageBanks[0].Addr())));
  // Writing 0 to port 0x3C7 starts DAC reading at colour 0. Each read of 0x3C9 then moves on by
  // itself, so 256 colours of three parts take 768 reads. Without the write the copy would start
  // wherever the last access stopped.
  platform::OutB(0x3C7, 0);
  for (int i = 0; i < 768; ++i) s.dac.push_back(platform::InB(0x3C9));
  return s;
}

// The images every input meets: a block, a shape, a sheet row and four colours of their own.
void InstallPrevious() {
  // The shape is 4 wide and 1 high, so it fits in the single sheet row. The palette bytes run from
  // 60 down to 49, inside the DAC's 6 bits.
  static uint8_t palette[12], blocks[256], shape[7] = {0, 0, 4, 1, 2, 0, 0}, sheet[256];
  for (int i = 0; i < 12; ++i) palette[i] = uint8_t(60 - i);
  for (int i = 0; i < 256; ++i) blocks[i] = sheet[i] = uint8_t(i ^ 0x5A);
  modexkit::ImageSet s;
  s.Palette = palette;
  s.Colours = 4;
  s.Blocks = blocks;
  s.BlockCount = 1;
  s.Shapes = shape;
  s.ShapeCount = 1;
  s.Sheet = sheet;
  s.SheetRows = 1;
  Check(modexkit::InstallImages(s) == modexkit::kImagesOk, "the previous images install");
}

// The machine and the engine live on from input to input, so this runs once. Slot 0 is the
// loader's, slot 1 is for reading the file back.
void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz::StartLayer();
  zfmem1::MemInit();
  fsys::SetSlotBuffer(0, fsys::kDefaultSlotBuffer);  // before the arena takes the rest of the heap
  fsys::SetSlotBuffer(1, fsys::kDefaultSlotBuffer);
  zfmem1::InitArena(0);
  zfmx2::DriverInit();
  torvel09::EngineInit();
  zfmx2::SetModeBySize(320, 200, 1);
}

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemFile file;
  Start();
  file.Set(data, size);
  InstallPrevious();
  // Taken after the previous images are in and before the load, so the checks do not depend on
  // what earlier inputs left behind.
  const Installed before = Look();

  const uint8_t result = modexkit::LoadImageFile(file.Name());
  Check(fsys::SlotMode[0] == 0 && !fsys::SlotFile[0].IsOpen(), "the loader closes its slot");
  Check(result != modexkit::kImagesMemory, "the arena holds the largest image file");
  if (result != modexkit::kImagesOk) {
    Check(result == modexkit::kImagesFile || result == modexkit::kImagesFormat,
          "a refusal is kImagesFile or kImagesFormat");
    Check(Look() == before, "a refusal changes nothing");
    return 0;
  }

  // The unencoded bytes, read by the layer alone, and what they say.
  fsys::OpenReadSlot(1, file.Name());
  Check(fsys::SlotMode[1] == fsys::kModeRead, "an accepted file opens");
  Bytes d(fsys::SlotLength[1]);
  // The size test comes first: it ends the run before a short file could be read at the fixed
  // header offsets below.
  Check(d.size() >= 16 && fsys::ReadSlotBlock(1, d.data(), uint32_t(d.size())) == d.size(),
        "an accepted file reads whole");
  Check(fsys::StoredDataTaken(1), "an accepted file has nothing after its stored data");
  fsys::CloseSlot(1);
  Check(std::memcmp(d.data(), "MXKI", 4) == 0 && d[4] == modexkit::kImageFileVersion,
        "an accepted file is a version kits wrote");
  Check(d[5] == 0 && d[14] == 0 && d[15] == 0, "an accepted file's reserved bytes are 0");
  Check(modexkit::LastImageVersion == d[4], "LastImageVersion is the file's version");
  // Four little-endian counts follow the signature, version and reserved byte. With 16 colours, 3
  // blocks, 2 shapes and 4 rows the length must be 16 + 48 + 768 + 14 + 1024 = 1870. This sum is
  // also what keeps p inside d below.
  const uint32_t colours = Word(&d[6]), blocks = Word(&d[8]), shapes = Word(&d[10]), rows = Word(&d[12]);
  Check(16 + colours * 3 + blocks * 256 + shapes * 7 + rows * 256 == d.size(),
        "an accepted file's counts give its length");

  const Installed now = Look();
  const uint8_t* p = d.data() + 16;
  Bytes dac(p, p + colours * 3);
  // With 16 colours, the first 48 bytes come from the file and the other 720 from the DAC as it
  // was.
  dac.insert(dac.end(), before.dac.begin() + long(colours * 3), before.dac.end());
  Check(now.dac == dac, "the file's colours in the DAC, the others kept");
  p += colours * 3;
  if (blocks > 0) {
    Bytes b(p, p + blocks * 256);
    // Three blocks fill 768 bytes, and the remaining 64768 must be transparent, so no block of the
    // previous set may survive.
    b.resize(65536, torvel09::kTransparent);
    Check(now.blocks == b, "the file's block images, the rest transparent");
  } else {
    Check(now.blocks == before.blocks, "no block images keep the old ones");
  }
  p += blocks * 256;
  if (shapes > 0) {
    Check(now.shapeBytes.size() >= shapes * 7 &&
              Bytes(now.shapeBytes.begin(), now.shapeBytes.begin() + long(shapes * 7)) ==
                  Bytes(p, p + shapes * 7),
          "the file's shape records");
  } else {
    Check(now.shapeBytes == before.shapeBytes, "no shapes keep the old ones");
  }
  p += shapes * 7;
  if (rows > 0) {
    Check(now.sheet.size() >= rows * 256 &&
              Bytes(now.sheet.begin(), now.sheet.begin() + long(rows * 256)) == Bytes(p, p + rows * 256),
          "the file's sheet rows");
  } else {
    Check(now.sheet == before.sheet, "no sheet keeps the old one");
  }
  return 0;
}
