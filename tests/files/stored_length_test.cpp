// A stored header's unencoded length is held against what its encoded bytes can give back.
#include <gtest/gtest.h>

#include "fixture.h"

using namespace fsys;

namespace {

// Builds a complete stored file in memory: 16 header bytes, then the data as given. The length is
// the caller's claim, written low byte first at offsets 11 to 14 and not compared with
// data.size(), so a test can make the two disagree.
Bytes Stored(uint8_t method, uint32_t length, const Bytes& data) {
  Bytes b = {'Z',
             'F',
             'S',
             method,
             16,
             0,
             0,
             0,
             0,
             0,
             0,
             uint8_t(length),
             uint8_t(length >> 8),
             uint8_t(length >> 16),
             uint8_t(length >> 24),
             0};
  // Appended byte by byte: GCC 12 at -O3 warns falsely (-Warray-bounds) about insert() here.
  for (const uint8_t x : data) b.push_back(x);
  return b;
}

// Reads byte by byte until the slot reports its end. A refused opening sets SlotEof to 1, so the
// loop does not run and the result is empty.
Bytes ReadAll(uint8_t slot) {
  Bytes out;
  while (SlotEof[slot] == 0) out.push_back(ReadSlotByte(slot));
  return out;
}

class StoredLength : public FilesTest {};

TEST_F(StoredLength, ALengthTheDataCannotHoldIsRefusedAtOpening) {
  struct Case {
    const char* what;
    uint8_t method;
    Bytes data;
    // Written into the header as claimed; where it fits, it is also the exact number of bytes read
    // back.
    uint32_t length;
    bool fits;
  };
  const Bytes ten(10, 0x61);
  // Method 23 spends the first byte on its seed, so these 129 bytes give back 128 at most.
  const Bytes seeded(129, 0x07);  // one seed byte, then 128 bytes
  // Most limits are tested in pairs, the greatest length the data can yield and one more, so a
  // check too strict or too loose by one fails. The runs show where the limits come from: 0xFF
  // gives 15 from its low four bits in method 5, 127 from its low seven in method 8, and 127 + 1
  // in method 9. Seven bytes are 56 bits, eight characters of 7 bits.
  const Case cases[] = {
      {"plain, all ones", 0, ten, 0xFFFFFFFF, false},
      {"plain, one more", 0, ten, 11, false},
      {"plain, exactly", 0, ten, 10, true},
      {"plain, fewer", 0, ten, 4, true},
      {"plain, no data", 0, {}, 1, false},
      {"no data, nothing", 5, {}, 0, true},
      {"transform, all ones", 24, ten, 0xFFFFFFFF, false},
      {"transform, one more", 20, ten, 11, false},
      {"keyed, seed takes a byte", 23, seeded, 129, false},
      {"keyed, exactly", 23, seeded, 128, true},
      {"escape run of 256", 1, {0x00, 0xFF, 0x41}, 256, true},
      {"escape run, one more", 1, {0x00, 0xFF, 0x41}, 257, false},
      {"counted run of 255", 2, {0xC2, 0xFF, 0x41}, 255, true},
      {"counted run, one more", 2, {0xC2, 0xFF, 0x41}, 256, false},
      {"flag run of 15", 5, {0xFF, 0x41}, 15, true},
      {"flag run, one more", 5, {0xFF, 0x41}, 16, false},
      {"flag run of 127", 8, {0xFF, 0x41}, 127, true},
      {"flag run, one more", 8, {0xFF, 0x41}, 128, false},
      {"packet run of 128", 9, {0xFF, 0x41}, 128, true},
      {"packet run, one more", 9, {0xFF, 0x41}, 129, false},
      {"7-bit text, 8 in 7 bytes", 10, Bytes(7, 0), 8, true},
      {"7-bit text, one more", 10, Bytes(7, 0), 9, false},
      {"6-bit text, 4 in 3 bytes", 12, Bytes(3, 0), 4, true},
      {"6-bit text, one more", 12, Bytes(3, 0), 5, false},
      {"mask packet of 255", 16, {0xFF, 0xFF, 0xFF, 0x00}, 255, true},
      {"mask packet, one more", 16, {0xFF, 0xFF, 0xFF, 0x00}, 256, false},
      {"all ones with room for little", 2, Bytes(300, 0xC2), 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ", method " << int(c.method));
    WriteHostFile(Path("h.bin"), Stored(c.method, c.length, c.data));
    OpenReadSlot(0, "h.bin");
    if (c.fits) {
      ASSERT_EQ(SlotMode[0], kModeRead);
      // Opening is not enough: the length accepted must really be delivered. With ten bytes stored
      // and a length of 4, reading stops after 4.
      EXPECT_EQ(ReadAll(0).size(), c.length);
      EXPECT_EQ(SlotError[0], 0);
      CloseSlot(0);
    } else {
      EXPECT_EQ(SlotError[0], kErrLength);
      EXPECT_EQ(SlotMode[0], 0);
      // The end is reported at once, so a loop that reads until the end finishes even if it
      // ignores the error.
      EXPECT_EQ(SlotEof[0], 1);
      EXPECT_FALSE(SlotFile[0].IsOpen());
      CloseSlot(0);  // a reader that let the opening through must not leave the slot busy
    }
  }
}

// Through a pack the data ends where the member's stored length says, not at the file's end.
TEST_F(StoredLength, APackMemberHoldsOnlyItsStoredBytes) {
  // Three stored files lie end to end: 16 + 10 bytes at 0, 16 + 3 at 26 and 16 + 0 at 45. The
  // entries below point at these starts.
  Bytes file = Stored(0, 10, Bytes(10, 0x61));
  const Bytes second = Stored(0, 3, {1, 2, 3});
  file.insert(file.end(), second.begin(), second.end());
  const Bytes empty = Stored(0, 0, {});
  file.insert(file.end(), empty.begin(), empty.end());
  WriteHostFile(Path("d.bin"), file);
  // Makes a 23-byte entry: name from 0, start at 12 and stored size at 16, both low byte first,
  // header flag at 21. A name over 12 characters would run into the start.
  auto entry = [](const char* name, uint32_t start, uint32_t stored, bool header = true) {
    Bytes e(23, 0);
    for (size_t k = 0; name[k] != 0; ++k) e[k] = uint8_t(name[k]);
    for (int k = 0; k < 4; ++k) e[12 + k] = uint8_t(start >> (8 * k));
    for (int k = 0; k < 4; ++k) e[16 + k] = uint8_t(stored >> (8 * k));
    e[21] = header ? 1 : 0;
    return e;
  };
  // The 7 equals the number of entries appended below.
  Bytes pack = {'Z', 'F', 'P', 7, 0};
  for (const Bytes& e :
       {entry("WHOLE", 0, 26), entry("CUT", 0, 21), entry("NOHEAD", 0, 15), entry("NEXT", 26, 19),
        entry("EMPTY", 45, 16), entry("UNPATCHED", 45, 0), entry("FAR", 0x80000000u, 26, false)})
    pack.insert(pack.end(), e.begin(), e.end());
  WriteHostFile(Path("p.fsy"), pack);

  // CUT stores 21 bytes, 16 of header and 5 of data, against a length of 10. The file itself goes
  // on long enough, so only a check against the entry refuses it. NOHEAD's 15 bytes cannot hold
  // even the header.
  const struct {
    const char* member;
    uint8_t error;
    size_t bytes;
  } cases[] = {
      {"WHOLE", 0, 10}, {"CUT", kErrLength, 0},       {"NOHEAD", kErrLength, 0}, {"NEXT", 0, 3},
      {"EMPTY", 0, 0},  {"UNPATCHED", kErrLength, 0}, {"FAR", kErrOpen, 0}};  // a start no seek reaches is
                                                                              // not read from anywhere else
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    OpenPackMember(0, "d.bin", c.member, "p.fsy");
    EXPECT_EQ(SlotError[0], c.error);
    EXPECT_EQ(ReadAll(0).size(), c.bytes);
    CloseSlot(0);
  }
}

// Until close patches it, the length says more than any data holds: a file whose writer never
// closed it is refused rather than read as complete.
TEST_F(StoredLength, AStoredFileNotYetClosedIsRefused) {
  const Bytes data(100, 0x42);
  OpenWriteSlot(0, "w.bin", 0, kDirBoth, false, "w.fsy", "W");
  WriteSlotBlock(0, data.data(), 100);
  // Puts the 100 bytes into the file while slot 0 is still open, so the refusals below come from
  // the unpatched length and not from missing data.
  FlushSlotBuffer(0);
  OpenReadSlot(1, "w.bin");
  EXPECT_EQ(SlotError[1], kErrLength);
  OpenPackMember(2, "w.bin", "W", "w.fsy");
  EXPECT_EQ(SlotError[2], kErrLength);

  // Closing patches the header and the pack entry, and the same two openings now succeed.
  CloseSlot(0);
  OpenReadSlot(1, "w.bin");
  EXPECT_EQ(ReadAll(1), data);
  OpenPackMember(2, "w.bin", "W", "w.fsy");
  EXPECT_EQ(ReadAll(2), data);
  // The OR is zero only if both slots are free of errors.
  EXPECT_EQ(SlotError[1] | SlotError[2], 0);
}

}  // namespace
