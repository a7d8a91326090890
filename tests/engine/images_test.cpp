// The image loader: an accepted file puts exactly its bytes where the engine draws from and its
// colours into the DAC; every refusal (a version no kit wrote, reserved bytes, bytes after the
// stored data, a packet running past the length, a name that is no regular file) changes nothing.
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/file_kinds.h"
#include "modexkit/fsys.h"
#include "modexkit/file_methods.h"
#include "modexkit/images.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"

namespace {

using Bytes = std::vector<uint8_t>;
using file_kinds::Kind;

// An image file's unencoded bytes: `colours` colours, `blocks` block images, one 16x2 shape at
// paragraph 1 with its hot spot at (3, 1), and two sheet rows; every byte tells where it is.
Bytes Body(uint16_t colours, uint16_t blocks, uint8_t seed) {
  Bytes b = {'M',
             'X',
             'K',
             'I',
             1,
             0,
             uint8_t(colours),
             uint8_t(colours >> 8),
             uint8_t(blocks),
             uint8_t(blocks >> 8),
             1,
             0,
             2,
             0,
             0,
             0};
  for (uint32_t i = 0; i < colours * 3u; ++i) b.push_back(uint8_t((i * 7 + seed) % 64));
  for (uint32_t i = 0; i < blocks * 256u; ++i) b.push_back(uint8_t(i * 13 + seed));
  for (uint8_t v : {1, 0, 16, 2, 3, 1, 0}) b.push_back(v);
  for (uint32_t i = 0; i < 512; ++i) b.push_back(uint8_t(i * 5 + seed));
  return b;
}

// Where the engine draws from and the DAC, to compare before and after.
struct Installed {
  uint16_t blockSeg = 0, sheetSeg = 0;
  uint32_t shapes = 0;
  Bytes blocks, shapeBytes, sheet, dac;
  bool operator==(const Installed&) const = default;
};

Installed Look(uint32_t shapeBytes = 7, uint32_t sheetBytes = 512) {
  Installed s;
  s.blockSeg = torvel09::BlockMemory;
  s.sheetSeg = torvel09::ImageBanks[0];
  s.shapes = torvel09::ShapeTable.Get().Linear();
  auto copy = [](platform::FarPtr at, uint32_t n) {
    const uint8_t* p = platform::MemAt(at);
    return Bytes(p, p + n);
  };
  if (s.blockSeg) s.blocks = copy(platform::FarPtr(s.blockSeg, 0), 65536);
  if (s.shapes) s.shapeBytes = copy(torvel09::ShapeTable.Get(), shapeBytes);
  if (s.sheetSeg) s.sheet = copy(platform::FarPtr(s.sheetSeg, 0), sheetBytes);
  platform::OutB(0x3C7, 0);
  for (int i = 0; i < 768; ++i) s.dac.push_back(platform::InB(0x3C9));
  return s;
}

class ImageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetRuntime();
    platform::SetHostLink(&clock_);
    platform::PowerOn();
    fsys::FilesInit();
    zfmem1::MemInit();
    fsys::SetSlotBuffer(0, fsys::kDefaultSlotBuffer);  // before the arena takes the rest of the heap
    fsys::SetSlotBuffer(1, fsys::kDefaultSlotBuffer);
    zfmem1::InitArena(0);
    zfmx2::VideoState = zfmx2::VideoStateRec{};
    zfmx2::DriverInit();
    torvel09::EngineInit();
    zfmx2::SetModeBySize(320, 200, 1);
  }
  void TearDown() override {
    fsys::ShutdownFiles();
    zfmem1::ReleaseArena();
    platform::ExitProc = nullptr;
    platform::SetHostLink(nullptr);
    platform::ResetRuntime();
  }
  std::string Path(const std::string& name) const { return scratch_.Path(name).string(); }

  // Stores `body` through the file layer with `method`, as modexkit-import --out does; the file.
  Bytes Store(const std::string& name, const Bytes& body, uint8_t method = 9) {
    fsys::OpenWriteSlot(1, name, method, fsys::kDirHeader);
    EXPECT_EQ(fsys::SlotError[1], 0);
    fsys::WriteSlotBlock(1, body.data(), uint32_t(body.size()));
    fsys::CloseSlot(1);
    EXPECT_EQ(fsys::SlotError[1], 0);
    return file_kinds::ReadAll(name);
  }

  // An accepted file's bytes, each in its place: blocks from BlockCount on transparent, the
  // colours as the DAC holds them, the colours not in the file as they were.
  void ExpectInstalled(const Bytes& body, const Installed& before, const std::string& what) {
    const uint16_t colours = uint16_t(body[6] | body[7] << 8), blocks = uint16_t(body[8] | body[9] << 8);
    const Installed now = Look();
    const uint8_t* p = body.data() + 16;
    Bytes dac(p, p + colours * 3);
    dac.insert(dac.end(), before.dac.begin() + colours * 3, before.dac.end());
    EXPECT_EQ(now.dac, dac) << what;
    p += colours * 3;
    Bytes blockBytes(p, p + blocks * 256);
    blockBytes.resize(65536, torvel09::kTransparent);
    EXPECT_EQ(now.blocks, blocks ? blockBytes : before.blocks)
        << what << ": no block images leave the old ones";
    p += blocks * 256;
    EXPECT_EQ(now.shapeBytes, Bytes(p, p + 7)) << what;
    p += 7;
    EXPECT_EQ(now.sheet, Bytes(p, p + 512)) << what;
  }

  file_kinds::ScratchFolder scratch_;
  platform::VirtualClock clock_;
};

// Every method of the file layer that keeps bytes as they are (the text packers keep only
// characters) carries an image file; a byte after the stored data, or a packet that runs on
// past the length, makes it no image file.
TEST_F(ImageFile, EveryMethodLoadsWholeFilesAndRefusesBytesAfterTheData) {
  const Bytes good = Body(256, 2, 0);
  ASSERT_EQ(Store("first.mxi", good, 0).size(), 16 + good.size());
  ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk);
  for (int m = 0; m < 256; ++m) {
    if (!modexkit::IsFileMethod(uint8_t(m)) || (m >= 10 && m <= 12)) continue;
    const std::string what = "method " + std::to_string(m);
    const Bytes body = Body(uint16_t(1 + m), uint16_t(m % 3), uint8_t(m));
    const Installed before = Look();
    const Bytes file = Store("art.mxi", body, uint8_t(m));
    EXPECT_EQ(modexkit::LoadImageFile("art.mxi"), modexkit::kImagesOk) << what;
    EXPECT_EQ(modexkit::LastImageVersion, 1) << what;
    ExpectInstalled(body, before, what);

    for (const Bytes& after : {Bytes{0}, Bytes{0x4D, 0x58}, Bytes(300, 0xFF)}) {
      ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk);
      const Installed kept = Look();
      Bytes longer = file;
      longer.insert(longer.end(), after.begin(), after.end());
      file_kinds::WriteAll("art.mxi", longer);
      EXPECT_EQ(modexkit::LoadImageFile("art.mxi"), modexkit::kImagesFormat)
          << what << ", " << after.size() << " bytes after the stored data";
      EXPECT_EQ(Look(), kept) << what;
    }
  }

  // Method 9's last packet, a run of eight 7s, repeats its byte once more than the length takes.
  Bytes body = Body(1, 0, 0);
  std::fill(body.end() - 8, body.end(), 7);
  Bytes file = Store("run.mxi", body, 9);
  ASSERT_GE(file[file.size() - 2], 128) << "the sheet's last bytes end in a run";
  ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk);
  const Installed kept = Look();
  ++file[file.size() - 2];
  file_kinds::WriteAll("run.mxi", file);
  EXPECT_EQ(modexkit::LoadImageFile("run.mxi"), modexkit::kImagesFormat);
  EXPECT_EQ(Look(), kept);
}

// The version byte and the reserved bytes, every value class: version 1 is the one kits have
// written; 0, 2 and 255 are refused and told by number; a reserved byte that is not 0 refuses.
TEST_F(ImageFile, VersionsAndReservedBytes) {
  ASSERT_EQ(modexkit::kImageFileVersion, 1);
  struct Case {
    size_t at;
    uint8_t value;
    uint8_t result;
    uint8_t version;  // LastImageVersion after the load
  };
  const Case cases[] = {
      {4, 1, modexkit::kImagesOk, 1},         {4, 0, modexkit::kImagesFormat, 0},
      {4, 2, modexkit::kImagesFormat, 2},     {4, 255, modexkit::kImagesFormat, 255},
      {5, 1, modexkit::kImagesFormat, 1},     {5, 0x80, modexkit::kImagesFormat, 1},
      {14, 1, modexkit::kImagesFormat, 1},    {15, 1, modexkit::kImagesFormat, 1},
      {15, 0x80, modexkit::kImagesFormat, 1},
  };
  const Bytes base = Body(4, 1, 9);
  ASSERT_EQ(modexkit::LoadImageFile(Path("missing.mxi")), modexkit::kImagesFile);
  EXPECT_EQ(modexkit::LastImageVersion, 0);
  for (const Case& c : cases) {
    const std::string what = "byte " + std::to_string(c.at) + " = " + std::to_string(c.value);
    Store("first.mxi", Body(3, 2, 1));
    ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk);
    const Installed before = Look();
    Bytes body = base;
    body[c.at] = c.value;
    Store("art.mxi", body);
    EXPECT_EQ(modexkit::LoadImageFile("art.mxi"), c.result) << what;
    EXPECT_EQ(modexkit::LastImageVersion, c.version) << what;
    if (c.result == modexkit::kImagesOk) {
      ExpectInstalled(body, before, what);
    } else {
      EXPECT_EQ(Look(), before) << what;
    }
  }
}

// The loader on every kind of name: a regular file (or a link to one) loads; the others are the
// file layer's refusal at once, with its error and the runtime's code, and change nothing.
TEST_F(ImageFile, EveryKindOfName) {
  struct Row {
    Kind kind;
    uint8_t result, fileError;
    uint16_t io;
  };
  const Row rows[] = {
      {Kind::kRegular, modexkit::kImagesOk, 0, 0},
      {Kind::kFifo, modexkit::kImagesFile, fsys::kErrOpen, 5},
      {Kind::kFifoWithPeer, modexkit::kImagesFile, fsys::kErrOpen, 5},
      {Kind::kFolder, modexkit::kImagesFile, fsys::kErrOpen, 5},
      {Kind::kDevice, modexkit::kImagesFile, fsys::kErrSignature, 0},  // zeros: no stored header
      {Kind::kSocket, modexkit::kImagesFile, fsys::kErrOpen, 5},
      {Kind::kLinkToRegular, modexkit::kImagesOk, 0, 0},
      {Kind::kLinkToFifo, modexkit::kImagesFile, fsys::kErrOpen, 5},
      {Kind::kDanglingLink, modexkit::kImagesFile, fsys::kErrOpen, 2},
      {Kind::kMissing, modexkit::kImagesFile, fsys::kErrOpen, 2},
      {Kind::kInMissingFolder, modexkit::kImagesFile, fsys::kErrOpen, 3},
  };
  static_assert(std::size(rows) == std::size(file_kinds::kAllKinds));
  const Bytes body = Body(5, 3, 4);
  const Bytes file = Store("proto.mxi", body);
  file_kinds::NoWaiting guard;
  int n = 0;
  for (const Row& row : rows) {
    const std::string what = file_kinds::KindName(row.kind);
    Store("first.mxi", Body(3, 2, 1));
    ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk);
    const Installed before = Look();
    file_kinds::Maker maker(scratch_.Dir());
    const std::string name = maker.Make(row.kind, "k" + std::to_string(n++), file);
    fsys::LastFileError = 0;
    fsys::LastIoResult = 0;
    EXPECT_EQ(modexkit::LoadImageFile(name), row.result) << what;
    if (row.result == modexkit::kImagesOk) {
      ExpectInstalled(body, before, what);
      continue;
    }
    EXPECT_EQ(fsys::LastFileError, row.fileError) << what;
    if (row.fileError == fsys::kErrOpen) {
      EXPECT_EQ(fsys::LastIoResult, row.io) << what;
    }
    EXPECT_EQ(fsys::SlotMode[0], 0) << what << ": the slot is closed again";
    EXPECT_EQ(Look(), before) << what;
  }
}

// Counts, colours and shapes at their limits, just inside and just outside, and data a byte
// longer or shorter than its counts say.
TEST_F(ImageFile, CountsAndContentsAtTheirLimits) {
  struct Counts {
    uint16_t colours, blocks, shapes, rows;
  };
  // Zero colours and pixels; every shape 1x1 at paragraph 0 unless a case says otherwise.
  auto body = [](Counts c) {
    Bytes b = {'M', 'X', 'K', 'I', 1, 0};
    for (uint16_t v : {c.colours, c.blocks, c.shapes, c.rows, uint16_t(0)}) {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    }
    b.resize(b.size() + c.colours * 3u + c.blocks * 256u, 0);
    for (uint32_t n = 0; n < c.shapes; ++n)
      for (uint8_t v : {0, 0, 1, 1, 0, 0, 0}) b.push_back(v);
    b.resize(b.size() + c.rows * 256u, 0);
    return b;
  };
  // The shape record's place in a body of one shape and no colours or blocks.
  constexpr size_t kShape = 16;
  struct Case {
    const char* what;
    Counts counts;
    void (*change)(Bytes&);
    uint8_t result;
  };
  const Case cases[] = {
      {"256 colours", {256, 0, 0, 0}, nullptr, modexkit::kImagesOk},
      {"257 colours", {257, 0, 0, 0}, nullptr, modexkit::kImagesFormat},
      {"256 blocks", {0, 256, 0, 0}, nullptr, modexkit::kImagesOk},
      {"257 blocks", {0, 257, 0, 0}, nullptr, modexkit::kImagesFormat},
      {"4096 shapes", {0, 0, 4096, 1}, nullptr, modexkit::kImagesOk},
      {"4097 shapes", {0, 0, 4097, 1}, nullptr, modexkit::kImagesFormat},
      {"256 sheet rows", {0, 0, 0, 256}, nullptr, modexkit::kImagesOk},
      {"257 sheet rows", {0, 0, 0, 257}, nullptr, modexkit::kImagesFormat},
      {"a component of 63", {1, 0, 0, 0}, [](Bytes& b) { b[16 + 2] = 63; }, modexkit::kImagesOk},
      {"a component of 64", {1, 0, 0, 0}, [](Bytes& b) { b[16 + 2] = 64; }, modexkit::kImagesFormat},
      {"a byte more than the counts",
       {1, 1, 0, 0},
       [](Bytes& b) { b.push_back(0); },
       modexkit::kImagesFormat},
      {"a byte less than the counts", {1, 1, 0, 0}, [](Bytes& b) { b.pop_back(); }, modexkit::kImagesFormat},
      // 16 rows of 256: a 16x16 shape at paragraph 15 ends on the sheet's last byte.
      {"a shape ending on the sheet's last byte",
       {0, 0, 1, 16},
       [](Bytes& b) { b[kShape] = 15, b[kShape + 2] = 16, b[kShape + 3] = 16; },
       modexkit::kImagesOk},
      {"a shape one byte past the sheet",
       {0, 0, 1, 16},
       [](Bytes& b) { b[kShape] = 15, b[kShape + 2] = 17, b[kShape + 3] = 16; },
       modexkit::kImagesFormat},
      {"a shape one row past the sheet",
       {0, 0, 1, 16},
       [](Bytes& b) { b[kShape] = 15, b[kShape + 2] = 16, b[kShape + 3] = 17; },
       modexkit::kImagesFormat},
      {"an empty shape anywhere",
       {0, 0, 1, 1},
       [](Bytes& b) { b[kShape] = 0xFF, b[kShape + 1] = 0xFF, b[kShape + 2] = 0; },
       modexkit::kImagesOk},
  };
  for (const Case& c : cases) {
    Store("first.mxi", Body(3, 2, 1));
    ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk) << c.what;
    const Installed before = Look();
    Bytes b = body(c.counts);
    if (c.change) c.change(b);
    Store("art.mxi", b);
    EXPECT_EQ(modexkit::LoadImageFile("art.mxi"), c.result) << c.what;
    if (c.result != modexkit::kImagesOk) {
      EXPECT_EQ(Look(), before) << c.what;
    }
  }
}

}  // namespace

namespace {

// Version 2: after the sheet, two planes' maps (3x2 and 1x1 blocks), their scroll factors and
// the flag of the one block; a byte out of place or a count that disagrees refuses the file
// whole, and a file with maps leaves the unmapped planes without a map.
TEST_F(ImageFile, MapPartAndItsChecks) {
  const platform::Real6 half = platform::Real6FromRatio(1, 2), one = platform::Real6FromRatio(1, 1);
  auto body = [&](const std::function<void(Bytes&)>& spoil) {
    Bytes b = Body(4, 1, 9);
    b[4] = modexkit::kImageFileMapVersion;
    b.insert(b.end(), {2, 0, 3, 0, 2, 0});
    b.insert(b.end(), one.bytes.begin(), one.bytes.end());
    b.insert(b.end(), {1, 0, 1, 0});
    b.insert(b.end(), half.bytes.begin(), half.bytes.end());
    b.insert(b.end(), {10, 11, 12, 13, 14, 15, 20});  // plane 0 column by column, then plane 1
    b.push_back(modexkit::kBlockSolid);
    spoil(b);
    return b;
  };
  const size_t part = Body(4, 1, 9).size();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    uint8_t result;
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}, modexkit::kImagesOk},
      {"no planes", [&](Bytes& b) { b[part] = 0; }, modexkit::kImagesFormat},
      {"five planes", [&](Bytes& b) { b[part] = 5; }, modexkit::kImagesFormat},
      {"reserved byte", [&](Bytes& b) { b[part + 1] = 1; }, modexkit::kImagesFormat},
      {"no columns", [&](Bytes& b) { b[part + 2] = 0; }, modexkit::kImagesFormat},
      {"a flag bit not defined", [](Bytes& b) { b.back() = 2; }, modexkit::kImagesFormat},
      {"a byte short", [](Bytes& b) { b.pop_back(); }, modexkit::kImagesFormat},
      {"a byte more", [](Bytes& b) { b.push_back(0); }, modexkit::kImagesFormat},
      {"version 1 with a map part", [](Bytes& b) { b[4] = 1; }, modexkit::kImagesFormat},
  };
  for (const Case& c : cases) {
    Store("first.mxi", Body(3, 2, 1));
    ASSERT_EQ(modexkit::LoadImageFile("first.mxi"), modexkit::kImagesOk);
    for (int k = 0; k < 4; ++k) torvel09::MapWidth[k] = torvel09::MapHeight[k] = 7;
    const Installed before = Look();
    Store("map.mxi", body(c.spoil));
    EXPECT_EQ(modexkit::LoadImageFile("map.mxi"), c.result) << c.what;
    if (c.result != modexkit::kImagesOk) {
      EXPECT_EQ(Look(), before) << c.what;
      EXPECT_EQ(torvel09::MapWidth[0], 7) << c.what;
      EXPECT_EQ(modexkit::BlockFlags(0), 0) << c.what;
      continue;
    }
    const uint8_t* maps = platform::MemAt(platform::FarPtr(torvel09::MapMemory, 0));
    EXPECT_EQ(Bytes(maps, maps + 7), Bytes({10, 11, 12, 13, 14, 15, 20}));
    EXPECT_EQ(torvel09::MapOffset[0], 0);
    EXPECT_EQ(torvel09::MapOffset[1], 6);
    EXPECT_EQ(torvel09::MapWidth[0], 3);
    EXPECT_EQ(torvel09::MapHeight[0], 2);
    EXPECT_EQ(torvel09::MapWidth[1], 1);
    EXPECT_EQ(torvel09::ScrollFactor[0], one);
    EXPECT_EQ(torvel09::ScrollFactor[1], half);
    for (int k = 2; k < 4; ++k) EXPECT_EQ(torvel09::MapWidth[k] | torvel09::MapHeight[k], 0) << k;
    EXPECT_EQ(modexkit::BlockFlags(0), modexkit::kBlockSolid);
    EXPECT_EQ(modexkit::BlockFlags(1), 0);
  }
}

}  // namespace
