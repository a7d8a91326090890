// StoredDataTaken: true only at the end of a reading that took every stored byte of its data,
// whatever the method and the slot's buffer; bytes after the data, a packet longer than the
// length, an unfinished reading or an error make it false.
#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "modexkit/file_methods.h"

using namespace fsys;

namespace {

class StoredTaken : public FilesTest {
 protected:
  // Reads the open slot to its end in pieces; false if it never got there.
  static bool ReadToEnd(uint8_t slot, Bytes& out) {
    uint8_t piece[37];
    for (int k = 0; k < 100000 && SlotEof[slot] == 0; ++k) {
      const uint32_t got = ReadSlotBlock(slot, piece, sizeof piece);
      out.insert(out.end(), piece, piece + got);
    }
    return SlotEof[slot] == 1;
  }
};

Bytes Sample(uint8_t method) {
  // Text for the text packers; runs, escapes and literals for the others.
  const std::string text = "Stored data, read back whole. 0123456789 ABC";
  Bytes b(text.begin(), text.end());
  if (method >= 10 && method <= 12) return b;
  b.insert(b.end(), 20, 0x41);
  for (uint8_t e : {0x00, 0xC2, 0xE4, 0xFF, 0xF0, 0x80}) b.insert(b.end(), 4, e);
  for (int i = 0; i < 40; ++i) b.push_back(uint8_t(i * 37));
  return b;
}

TEST_F(StoredTaken, EveryMethodAndBufferWithAndWithoutBytesAfter) {
  for (int m = 0; m < 256; ++m) {
    if (!modexkit::IsFileMethod(uint8_t(m))) continue;
    const Bytes data = Sample(uint8_t(m));
    OpenWriteSlot(0, "s.bin", uint8_t(m), kDirHeader);
    WriteSlotBlock(0, data.data(), uint32_t(data.size()));
    CloseSlot(0);
    ASSERT_EQ(SlotError[0], 0) << m;
    const Bytes file = ReadHostFile(Path("s.bin"));
    for (uint16_t buffer : {1, 7, 4096}) {
      for (int after : {0, 1, 2, 5000}) {
        const std::string what = "method " + std::to_string(m) + ", buffer " + std::to_string(buffer) + ", " +
                                 std::to_string(after) + " bytes after";
        Bytes longer = file;
        longer.resize(file.size() + size_t(after), 0x5A);
        WriteHostFile(Path("s.bin"), longer);
        SetSlotBuffer(0, buffer);
        OpenReadSlot(0, "s.bin");
        ASSERT_EQ(SlotMode[0], kModeRead) << what;
        EXPECT_FALSE(StoredDataTaken(0)) << what << ": nothing read yet";
        Bytes back;
        ASSERT_TRUE(ReadToEnd(0, back)) << what;
        if (m >= 10 && m <= 12) {
          EXPECT_EQ(back.size(), data.size()) << what;
        } else {
          EXPECT_EQ(back, data) << what;
        }
        EXPECT_EQ(StoredDataTaken(0), after == 0) << what;
        CloseSlot(0);
      }
    }
  }
}

// A packet that yields more than the length takes leaves the data unfinished; so does an error.
TEST_F(StoredTaken, APacketPastTheLengthAndAShortReadingAreNotTaken) {
  const Bytes data(30, 0x41);  // one run packet of method 9: 128 + 29, 0x41
  OpenWriteSlot(0, "r.bin", 9, kDirHeader);
  WriteSlotBlock(0, data.data(), uint32_t(data.size()));
  CloseSlot(0);
  Bytes file = ReadHostFile(Path("r.bin"));
  ASSERT_EQ(file.size(), 18u);
  ASSERT_EQ(file[16], 128 + 29);
  struct Case {
    const char* what;
    uint8_t runByte;
    uint32_t length;
    bool taken;
    uint8_t error;
  };
  for (const Case& c :
       {Case{"as written", 128 + 29, 30, true, 0}, Case{"a run one longer", 128 + 30, 30, false, 0},
        Case{"a length one short", 128 + 29, 29, false, 0},
        Case{"a length one more", 128 + 29, 31, false, kErrShortData}}) {
    file[16] = c.runByte;
    for (int k = 0; k < 4; ++k) file[11 + size_t(k)] = uint8_t(c.length >> (8 * k));
    WriteHostFile(Path("r.bin"), file);
    OpenReadSlot(0, "r.bin");
    Bytes back;
    ASSERT_TRUE(ReadToEnd(0, back)) << c.what;
    EXPECT_EQ(SlotError[0], c.error) << c.what;
    EXPECT_EQ(StoredDataTaken(0), c.taken) << c.what;
    CloseSlot(0);
  }
  EXPECT_FALSE(StoredDataTaken(0)) << "a closed slot";
  EXPECT_FALSE(StoredDataTaken(8)) << "no such slot";
  OpenCountSlot(0, 9);
  EXPECT_FALSE(StoredDataTaken(0)) << "a counting slot";
  CloseSlot(0);
}

// A pack member's data ends with its entry's stored length, though the file goes on with the
// next member; a bare stream ends with its file.
TEST_F(StoredTaken, AMemberEndsWithItsEntryAndABareStreamWithItsFile) {
  const Bytes first = Sample(9), second = Sample(2);
  int k = 0;
  for (const Bytes* d : {&first, &second}) {
    OpenWriteSlot(0, "d.bin", k == 0 ? 9 : 2, kDirBoth, true, "p.fsy", k == 0 ? "FIRST" : "SECOND");
    WriteSlotBlock(0, d->data(), uint32_t(d->size()));
    CloseSlot(0);
    ASSERT_EQ(SlotError[0], 0);
    ++k;
  }
  for (const char* member : {"FIRST", "SECOND"}) {
    OpenPackMember(0, "d.bin", member, "p.fsy");
    Bytes back;
    ASSERT_TRUE(ReadToEnd(0, back)) << member;
    EXPECT_EQ(back, std::string(member) == "FIRST" ? first : second) << member;
    EXPECT_TRUE(StoredDataTaken(0)) << member;
    CloseSlot(0);
  }
  OpenWriteSlot(0, "b.bin", 5, 0);
  WriteSlotBlock(0, first.data(), uint32_t(first.size()));
  CloseSlot(0);
  OpenReadSlot(0, "b.bin", 0, 5);
  Bytes back;
  ASSERT_TRUE(ReadToEnd(0, back));
  EXPECT_EQ(back, first);
  EXPECT_TRUE(StoredDataTaken(0));
  CloseSlot(0);
}

}  // namespace
