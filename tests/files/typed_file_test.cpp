/*
 * Runs the untyped block file calls against real files in the fixture's directory and against a
 * full device. A FileRec carries the name and open state from Assign through Reset or Rewrite to
 * Close, while failures collect in one pending code that IOResult returns and clears. Checks
 * therefore read IOResult before the next step whose code matters, or an older failure would hide
 * the newer one.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "modexkit/pc/typed_file.h"

using namespace platform;

namespace {

class TypedFile : public FilesTest {};

TEST_F(TypedFile, WriteSeekTruncateAndReadBackOnARealFile) {
  FileRec f;
  Assign(f, Path("data.bin").string());
  Rewrite(f, 1);
  ASSERT_EQ(IOResult(), 0);
  const uint8_t text[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint32_t written = 0;
  BlockWrite(f, text, 10, &written);
  EXPECT_EQ(written, 10u);
  EXPECT_EQ(FilePos(f), 10);
  Seek(f, 4);
  EXPECT_EQ(FilePos(f), 4);
  // Cuts at the current position, 4, so the later read from position 1 finds only bytes 1, 2 and
  // 3.
  Truncate(f);
  EXPECT_EQ(FileSize(f), 4);
  Seek(f, 1);
  uint8_t back[10] = {};
  uint32_t got = 0;
  BlockRead(f, back, 10, &got);  // fewer at the end is no error with a count
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[2], 3);
  Close(f);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(ReadHostFile(Path("data.bin")), (Bytes{0, 1, 2, 3}));

  // Record size scales positions; reopening an existing file keeps its contents.
  Reset(f, 2);
  // Four bytes make two records of 2; record 1 starts at byte 2, so the read below returns 2 and
  // 3.
  EXPECT_EQ(FileSize(f), 2);
  Seek(f, 1);
  BlockRead(f, back, 1);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(back[0], 2);
  EXPECT_EQ(back[1], 3);
  Close(f);
}

TEST_F(TypedFile, FailuresLeaveTheirCodeUntilReadAndTheFirstOneWins) {
  FileRec f;
  uint8_t b[4] = {};
  struct Case {
    const char* what;
    void (*op)(FileRec&, uint8_t*);
    uint16_t code;
  };
  const Case cases[] = {
      {"close not open", [](FileRec& r, uint8_t*) { Close(r); }, io::kFileNotOpen},
      {"write not open", [](FileRec& r, uint8_t* p) { BlockWrite(r, p, 1); }, io::kFileNotOpen},
      {"read not open", [](FileRec& r, uint8_t* p) { BlockRead(r, p, 1); }, io::kFileNotOpen},
      {"seek not open", [](FileRec& r, uint8_t*) { Seek(r, 0); }, io::kFileNotOpen},
      {"truncate not open", [](FileRec& r, uint8_t*) { Truncate(r); }, io::kFileNotOpen},
      {"reset unassigned", [](FileRec& r, uint8_t*) { Reset(r, 1); }, io::kFileNotAssigned},
  };
  // No case assigns or opens f, so each one starts from the same state.
  for (const Case& c : cases) {
    c.op(f, b);
    EXPECT_EQ(IOResult(), c.code) << c.what;
    EXPECT_EQ(IOResult(), 0) << c.what << ": reading clears";
  }

  Assign(f, Path("missing.bin").string());
  Reset(f, 1);
  Close(f);  // a second failure does not replace the first
  EXPECT_EQ(IOResult(), io::kFileNotFound);
  Assign(f, Path("no/such/dir/x.bin").string());
  Rewrite(f, 1);
  EXPECT_EQ(IOResult(), io::kPathNotFound);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(TypedFile, AFullDiskIsAShortCountWithACountAndError101Without) {
  FileRec f;
  // On Linux this device opens normally but fails every write for lack of space.
  Assign(f, "/dev/full");
  Reset(f, 1);
  ASSERT_EQ(IOResult(), 0);
  uint8_t b[64] = {};
  // Starts nonzero so that the 0 expected below must have been stored by BlockWrite.
  uint32_t written = 99;
  BlockWrite(f, b, 64, &written);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(IOResult(), 0);
  BlockWrite(f, b, 64);
  EXPECT_EQ(IOResult(), io::kDiskWriteError);
  Close(f);

  // A short read without a count is error 100.
  Assign(f, Path("short.bin").string());
  Rewrite(f, 1);
  BlockWrite(f, b, 3);
  // From the start, 3 of the 8 bytes wanted are there: a partial read, not an empty one.
  Seek(f, 0);
  BlockRead(f, b, 8);
  EXPECT_EQ(IOResult(), io::kDiskReadError);
  Close(f);
}

}  // namespace
