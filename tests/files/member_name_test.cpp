// Pack member names: up to 12 characters, stored in full and told apart by every character.
#include "fixture.h"

using namespace fsys;

namespace {

class MemberNames : public FilesTest {};

TEST_F(MemberNames, NamesUpToTwelveCharactersAreStoredAndFoundAndLongerOnesRefused) {
  // Names that differ only in their last character, or by one more character, at the limit.
  const std::string names[] = {"A", "ABCDEFGHIJK", "ABCDEFGHIJKL", "ABCDEFGHIJKX", "ABCDEFGHIJ"};
  for (size_t i = 0; i < std::size(names); ++i) {
    OpenWriteSlot(0, "members.dat", 0, kDirBoth, i > 0, "", names[i]);
    ASSERT_EQ(SlotError[0], 0) << names[i];
    const uint8_t byte = uint8_t(i + 1);
    WriteSlotBlock(0, &byte, 1);
    CloseSlot(0);
  }
  const Bytes pack = ReadHostFile(Path(kDefaultPackName));
  ASSERT_EQ(pack.size(), kPackHeaderSize + std::size(names) * kRecordSize);
  for (size_t i = 0; i < std::size(names); ++i) {
    // The directory holds the name in 12 bytes, zero-filled after it.
    const size_t at = kPackHeaderSize + i * kRecordSize;
    Bytes want(kMemberNameSize, 0);
    std::copy(names[i].begin(), names[i].end(), want.begin());
    EXPECT_EQ(Bytes(pack.begin() + long(at), pack.begin() + long(at + kMemberNameSize)), want) << names[i];

    PackEntry e;
    ASSERT_TRUE(FindPackEntry("", names[i], e)) << names[i];
    EXPECT_EQ(e.DirPos, at) << names[i];
    OpenPackMember(1, "members.dat", names[i]);
    EXPECT_EQ(ReadSlotByte(1), uint8_t(i + 1)) << names[i];
    CloseSlot(1);
  }
  // Thirteen characters: no entry is found, even one whose first twelve match, and no opening
  // writes anything.
  PackEntry e;
  EXPECT_FALSE(FindPackEntry("", "ABCDEFGHIJKLM", e));
  EXPECT_FALSE(FindPackEntry("", "ABCDEFGHIJKLL", e));
  EXPECT_FALSE(FindPackEntry("", "ABCDEFGHI", e));  // a prefix of a stored name is no name
  OpenPackMember(1, "members.dat", "ABCDEFGHIJKLM");
  EXPECT_NE(SlotError[1], 0);
  EXPECT_EQ(SlotMode[1], 0);
  OpenWriteSlot(0, "thirteen.dat", 0, kDirBoth, false, "", "ABCDEFGHIJKLM");
  EXPECT_EQ(SlotError[0], kErrMemberName);
  EXPECT_FALSE(fs::exists(Path("thirteen.dat")));
  EXPECT_EQ(ReadHostFile(Path(kDefaultPackName)), pack);
  // Without a directory entry a name is not needed, so its length does not matter.
  SlotError[0] = 0;
  OpenWriteSlot(0, "plain.dat", 0, kDirHeader, false, "", "ABCDEFGHIJKLM");
  EXPECT_EQ(SlotError[0], 0);
  CloseSlot(0);
}

}  // namespace
