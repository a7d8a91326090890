// Every opening of the file layer against every kind of name: the data file of a write, an
// append and a read, the pack file of an entry, a pack member's data file and its pack. None
// waits for a peer; what is no file to store in is refused, and the refusal leaves it alone.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "fixture.h"

using namespace fsys;
using file_kinds::Kind;

namespace {

class FileKinds : public FilesTest {};

constexpr uint8_t kOk = 0;
struct Outcome {
  uint8_t error;  // the slot's error after the opening
  uint16_t io;    // LastIoResult when the error is kErrOpen
};
// The io values are DOS error codes: 2 file not found, 3 path not found, 5 access denied.
constexpr Outcome kFine{kOk, 0}, kDenied{kErrOpen, 5}, kNotFound{kErrOpen, 2}, kNoFolder{kErrOpen, 3},
    kNoSignature{kErrSignature, 0}, kNoMember{kErrNoMember, 0};

// The order matters: it indexes Row::out and kOpeningNames, and the openings that write come
// first, because the test tells them from the reading ones by o <= kPackOfEntry. kOpenings is the
// count and must stay last.
enum Opening { kWrite, kAppend, kPackOfEntry, kRead, kMemberData, kMemberPack, kOpenings };
const char* const kOpeningNames[kOpenings] = {
    "write", "append", "pack of a new entry", "read", "pack member's data file", "pack member's pack"};

TEST_F(FileKinds, EveryOpeningOnEveryKindOfName) {
  struct Row {
    Kind kind;
    Outcome out[kOpenings];
  };
  // A device node here has /dev/zero's numbers: it takes every write and reads as zeros, no
  // stored header and no pack.
  const Row rows[] = {
      {Kind::kRegular, {kFine, kFine, kFine, kFine, kFine, kFine}},
      {Kind::kFifo, {kDenied, kDenied, kDenied, kDenied, kDenied, kNoMember}},
      {Kind::kFifoWithPeer, {kDenied, kDenied, kDenied, kDenied, kDenied, kNoMember}},
      {Kind::kFolder, {kDenied, kDenied, kDenied, kDenied, kDenied, kNoMember}},
      {Kind::kDevice, {kFine, kFine, kNoSignature, kNoSignature, kNoSignature, kNoMember}},
      {Kind::kSocket, {kDenied, kDenied, kDenied, kDenied, kDenied, kNoMember}},
      {Kind::kLinkToRegular, {kFine, kFine, kFine, kFine, kFine, kFine}},
      {Kind::kLinkToFifo, {kDenied, kDenied, kDenied, kDenied, kDenied, kNoMember}},
      {Kind::kDanglingLink, {kFine, kFine, kFine, kNotFound, kNotFound, kNoMember}},
      {Kind::kMissing, {kFine, kFine, kFine, kNotFound, kNotFound, kNoMember}},
      {Kind::kInMissingFolder, {kNoFolder, kNoFolder, kNoFolder, kNoFolder, kNoFolder, kNoMember}},
  };
  // Stops the build when a kind is added to kAllKinds without a row here. It compares only the
  // counts, not which kinds the rows name.
  static_assert(std::size(rows) == std::size(file_kinds::kAllKinds));

  // A stored file and a pack whose member "M" it is, made by the layer itself.
  const Bytes data = {'h', 'e', 'l', 'l', 'o'};
  // These two files are the yardstick for the loop: `stored` is what each successful write must
  // produce, and both serve as ready-made content for the openings that read.
  OpenWriteSlot(0, "proto.bin", 0, kDirBoth, false, "proto.fsy", "M");
  WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  CloseSlot(0);
  ASSERT_EQ(SlotError[0], 0);
  const Bytes stored = ReadHostFile(Path("proto.bin")), pack = ReadHostFile(Path("proto.fsy"));
  const Bytes old = {1, 2, 3};

  file_kinds::NoWaiting guard;
  int n = 0;
  for (const Row& row : rows) {
    for (int o = 0; o < kOpenings; ++o) {
      const std::string what = std::string(file_kinds::KindName(row.kind)) + ", " + kOpeningNames[o];
      file_kinds::Maker maker(dir_);
      // A new tag for each pair of kind and opening, so no pass meets the files of an earlier one.
      const std::string tag = "k" + std::to_string(n++);
      // An opening that reads needs content in the right format to succeed; a write or an append
      // gets three plain bytes, which show afterwards whether they were kept.
      const Bytes& content = o == kRead || o == kMemberData          ? stored
                             : o == kMemberPack || o == kPackOfEntry ? pack
                                                                     : old;
      const std::string name = maker.Make(row.kind, tag, content);
      const mode_t before = file_kinds::Maker::TypeOf(name);
      // Bare names work in the openings because SetUp made dir_ the current folder; Path() gives
      // the same files.
      const std::string regularData = tag + ".bin", regularPack = tag + ".fsy";
      WriteHostFile(Path(regularPack), pack);
      // Only the pack member case needs the data file beforehand. For kPackOfEntry it must be
      // absent: a refused opening removes a file it created but keeps one that was there, and the
      // check below expects it gone.
      if (o == kMemberPack) WriteHostFile(Path(regularData), stored);
      // Cleared so that the code compared below comes from this opening.
      LastIoResult = 0;
      switch (o) {
        case kWrite:
          OpenWriteSlot(0, name, 0, kDirHeader);
          break;
        case kAppend:
          OpenWriteSlot(0, name, 0, kDirHeader, true);
          break;
        case kPackOfEntry:
          OpenWriteSlot(0, regularData, 0, kDirBoth, false, name, "NEW");
          break;
        case kRead:
          OpenReadSlot(0, name);
          break;
        case kMemberData:
          OpenPackMember(0, name, "M", regularPack);
          break;
        // Unless the name leads to a real pack, the table expects kErrNoMember here, even for a
        // missing folder, where the other openings report an I/O error.
        case kMemberPack:
          OpenPackMember(0, regularData, "M", name);
          break;
      }
      const Outcome& want = row.out[o];
      EXPECT_EQ(SlotError[0], want.error) << what;
      if (want.error == kErrOpen) {
        EXPECT_EQ(LastIoResult, want.io) << what;
      }
      if (want.error != kOk) {
        EXPECT_EQ(SlotMode[0], 0) << what;
        EXPECT_FALSE(SlotFile[0].IsOpen()) << what;
        EXPECT_EQ(file_kinds::Maker::TypeOf(name), before)
            << what << ": a refused opening leaves the name alone";
        if (o == kPackOfEntry) {
          EXPECT_FALSE(fs::exists(Path(regularData))) << what << ": the data file it made is gone";
        }
        continue;
      }
      const bool device = row.kind == Kind::kDevice;
      if (o <= kPackOfEntry) {
        ASSERT_EQ(SlotMode[0], kModeWrite) << what;
        WriteSlotBlock(0, data.data(), uint32_t(data.size()));
        CloseSlot(0);
        EXPECT_EQ(SlotError[0], 0) << what;
        const std::string written = o == kPackOfEntry ? regularData : name;
        // A device keeps nothing to compare, and reading one with /dev/zero's numbers to its end
        // would never finish.
        if (!device) {
          // Only an append to a file that existed keeps the three old bytes in front. What follows
          // must equal `stored` whether or not an entry was registered, and also when it starts at
          // offset 3.
          Bytes want = o == kAppend && (row.kind == Kind::kRegular || row.kind == Kind::kLinkToRegular)
                           ? old
                           : Bytes{};
          want.insert(want.end(), stored.begin(), stored.end());
          EXPECT_EQ(file_kinds::ReadAll(written), want) << what;
        }
        if (o == kPackOfEntry) {
          PackEntry e;
          EXPECT_TRUE(FindPackEntry(name, "NEW", e)) << what;
          // Through a missing name or a dangling link the opening starts a new pack, which holds
          // NEW but no M.
          const bool hadPack = row.kind == Kind::kRegular || row.kind == Kind::kLinkToRegular;
          EXPECT_EQ(FindPackEntry(name, "M", e), hadPack) << what << ": a pack's entries stay";
        }
      } else {
        ASSERT_EQ(SlotMode[0], kModeRead) << what;
        // Room for one byte more than was stored: asking for 6 must return 5 without an error, so
        // the read stops at the end of the data.
        Bytes back(data.size() + 1);
        EXPECT_EQ(ReadSlotBlock(0, back.data(), uint32_t(back.size())), data.size()) << what;
        back.resize(data.size());
        EXPECT_EQ(back, data) << what;
        EXPECT_EQ(SlotError[0], 0) << what;
        CloseSlot(0);
      }
    }
  }
}

}  // namespace
