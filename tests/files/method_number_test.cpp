// Every method number at every opening: the file layer's methods open, any other number is
// refused with error 19 before anything is opened, created or written.
#include <set>

#include "fixture.h"
#include "modexkit/file_methods.h"

namespace {

using namespace fsys;

// The layer's methods: 0 stores, 1..16 compress, 20..24 transform; 17..19 and 25 up are none.
bool Defined(int m) { return m <= 16 || (m >= 20 && m <= 24); }

class MethodNumbers : public FilesTest {};

Bytes Header(uint8_t method, uint32_t length) {
  Bytes h = {'Z', 'F', 'S', method, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) h[size_t(11 + k)] = uint8_t(length >> (8 * k));
  return h;
}

TEST_F(MethodNumbers, EveryOpeningTakesTheMethodsAndRefusesEveryOtherNumber) {
  const Bytes kept = {'k', 'e', 'p', 't'};
  const Bytes bare = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteHostFile(Path("bare.bin"), bare);
  for (int m = 0; m <= 255; ++m) {
    SCOPED_TRACE("method " + std::to_string(m));
    const uint8_t method = uint8_t(m);
    const bool defined = Defined(m);
    EXPECT_EQ(modexkit::IsFileMethod(method), defined);

    // Writing: a new file with header and pack entry, and an existing file that a write
    // opening would cut to nothing.
    WriteHostFile(Path("old.bin"), kept);
    OpenWriteSlot(0, "new.bin", method, kDirBoth, false, "p.fsy", "M");
    OpenWriteSlot(1, "old.bin", method, kDirHeader);
    OpenWriteSlot(2, "old.bin", method, kDirHeader, true);
    for (uint8_t slot : {0, 1, 2}) {
      EXPECT_EQ(SlotMode[slot], defined ? kModeWrite : 0) << int(slot);
      EXPECT_EQ(SlotError[slot], defined ? 0 : kErrMethod) << int(slot);
    }
    CloseAllSlots();
    if (!defined) {
      EXPECT_FALSE(fs::exists(Path("new.bin")));
      EXPECT_FALSE(fs::exists(Path("p.fsy"))) << "no pack made or entry written";
      EXPECT_EQ(ReadHostFile(Path("old.bin")), kept);
    }
    fs::remove(Path("new.bin"));
    fs::remove(Path("p.fsy"));

    // Counting.
    OpenCountSlot(3, method);
    EXPECT_EQ(SlotMode[3], defined ? (kModeWrite | kModeCountOnly) : 0);
    EXPECT_EQ(SlotError[3], defined ? 0 : kErrMethod);
    CloseSlot(3);

    // Reading a bare stream with the method named; 255 reads the header instead.
    if (method != kMethodFromHeader) {
      OpenReadSlot(4, "bare.bin", 0, method);
      EXPECT_EQ(SlotMode[4], defined ? kModeRead : 0);
      EXPECT_EQ(SlotError[4], defined ? 0 : kErrMethod);
      EXPECT_EQ(SlotEof[4], defined ? 0 : 1);
      CloseSlot(4);
    }

    // Reading data whose header names the method, directly and through a pack entry.
    WriteHostFile(Path("headed.bin"), Header(method, 0));
    OpenReadSlot(5, "headed.bin");
    EXPECT_EQ(SlotMode[5], defined ? kModeRead : 0);
    EXPECT_EQ(SlotError[5], defined ? 0 : kErrMethod);
    CloseSlot(5);
    Bytes pack = {'Z', 'F', 'P', 1, 0, 'M'};
    pack.resize(5 + kRecordSize);
    pack[5 + 16] = uint8_t(bare.size());
    pack[5 + 20] = method;  // a bare member: the entry's method decodes it
    WriteHostFile(Path("bare.fsy"), pack);
    OpenPackMember(6, "bare.bin", "M", "bare.fsy");
    EXPECT_EQ(SlotMode[6], defined ? kModeRead : 0);
    EXPECT_EQ(SlotError[6], defined ? 0 : kErrMethod);
    CloseSlot(6);
  }
  EXPECT_EQ(ReadHostFile(Path("bare.bin")), bare);
}

TEST(FileMethodNames, NameEachMethodOfTheLayer) {
  const std::set<int> named = {modexkit::kMethodStore,
                               modexkit::kMethodEscapeRuns00,
                               modexkit::kMethodEscapeRunsC2,
                               modexkit::kMethodEscapeRunsE4,
                               modexkit::kMethodEscapeRunsFF,
                               modexkit::kMethodFlagRuns15,
                               modexkit::kMethodFlagRuns31,
                               modexkit::kMethodFlagRuns63,
                               modexkit::kMethodFlagRuns127,
                               modexkit::kMethodPackets,
                               modexkit::kMethodText7,
                               modexkit::kMethodText6,
                               modexkit::kMethodText6Alphabet,
                               modexkit::kMethodMask00,
                               modexkit::kMethodMaskC2,
                               modexkit::kMethodMaskE4,
                               modexkit::kMethodMaskFF,
                               modexkit::kMethodAddPrevious,
                               modexkit::kMethodLessTwicePrevious,
                               modexkit::kMethodXorPrevious,
                               modexkit::kMethodKeystream,
                               modexkit::kMethodIndexMix};
  std::set<int> defined;
  for (int m = 0; m <= 255; ++m)
    if (Defined(m)) defined.insert(m);
  EXPECT_EQ(named, defined);
}

}  // namespace
