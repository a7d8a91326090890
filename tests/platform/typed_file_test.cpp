// The runtime's typed files on the host's files: records, positions, failures, and every
// kind of name an opening can meet.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "file_kinds.h"
#include "modexkit/platform/typed_file.h"
#include "platform/runtime/runtime.h"

using namespace platform;
using file_kinds::Kind;
using Bytes = std::vector<uint8_t>;

namespace {

class TypedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntime();
    IOResult();
  }
  void TearDown() override { IOResult(); }
  file_kinds::fs::path Path(const std::string& name) const { return scratch_.Path(name); }
  static Bytes ReadHostFile(const file_kinds::fs::path& p) { return file_kinds::ReadAll(p); }

  file_kinds::ScratchFolder scratch_;
};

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
  REQUIRE_DEVICE(file_kinds::kFull);
  FileRec f;
  Assign(f, "/dev/full");
  Reset(f, 1);
  ASSERT_EQ(IOResult(), 0);
  uint8_t b[64] = {};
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
  Seek(f, 0);
  BlockRead(f, b, 8);
  EXPECT_EQ(IOResult(), io::kDiskReadError);
  Close(f);
}

// Every opening against every kind of name: regular files and devices open, whatever else is
// there (a FIFO with or without a peer, a folder, a socket) is error 5 at once, and a refused
// opening leaves the name as it was.
TEST_F(TypedFile, EveryOpeningOnEveryKindOfNameOpensOrRefusesAtOnce) {
  struct Opening {
    const char* name;
    void (*open)(FileRec&);
    bool reads, writes, creates;
  };
  const Opening openings[] = {
      {"Reset for reading", [](FileRec& f) { Reset(f, 1, OpenAccess::kRead); }, true, false, false},
      {"Reset for writing", [](FileRec& f) { Reset(f, 1, OpenAccess::kWrite); }, false, true, false},
      {"Reset for both", [](FileRec& f) { Reset(f, 1, OpenAccess::kReadWrite); }, true, true, false},
      {"Rewrite", [](FileRec& f) { Rewrite(f, 1); }, true, true, true},
  };
  struct Row {
    Kind kind;
    uint16_t code[4];  // per opening, in the order above
  };
  const Row rows[] = {
      {Kind::kRegular, {0, 0, 0, 0}},       {Kind::kFifo, {5, 5, 5, 5}},
      {Kind::kFifoWithPeer, {5, 5, 5, 5}},  {Kind::kFolder, {5, 5, 5, 5}},
      {Kind::kDevice, {0, 0, 0, 0}},        {Kind::kSocket, {5, 5, 5, 5}},
      {Kind::kLinkToRegular, {0, 0, 0, 0}}, {Kind::kLinkToFifo, {5, 5, 5, 5}},
      {Kind::kDanglingLink, {2, 2, 2, 0}},  // Rewrite makes the file the link names
      {Kind::kMissing, {2, 2, 2, 0}},       {Kind::kInMissingFolder, {3, 3, 3, 3}},
  };
  static_assert(std::size(rows) == std::size(file_kinds::kAllKinds));
  file_kinds::NoWaiting guard;
  int n = 0;
  for (const Row& row : rows) {
    for (size_t o = 0; o < std::size(openings); ++o) {
      const Opening& op = openings[o];
      const std::string what = std::string(file_kinds::KindName(row.kind)) + ", " + op.name;
      file_kinds::Maker maker(scratch_.Dir());
      const std::string name = maker.Make(row.kind, "k" + std::to_string(n++), {1, 2, 3});
      const mode_t before = file_kinds::Maker::TypeOf(name);
      FileRec f;
      Assign(f, name);
      op.open(f);
      const uint16_t code = IOResult();
      EXPECT_EQ(code, row.code[o]) << what;
      EXPECT_EQ(f.IsOpen(), code == 0) << what;
      if (code != 0) {
        EXPECT_EQ(file_kinds::Maker::TypeOf(name), before) << what << ": a refused opening changes nothing";
        continue;
      }
      const bool device = row.kind == Kind::kDevice;
      const bool emptied = op.creates || row.kind == Kind::kMissing || row.kind == Kind::kDanglingLink;
      EXPECT_EQ(FileSize(f), device || emptied ? 0 : 3) << what;
      uint8_t b[4] = {9, 9, 9, 9};
      uint32_t got = 99;
      BlockRead(f, b, 4, &got);
      if (op.reads) {
        EXPECT_EQ(IOResult(), 0) << what;
        EXPECT_EQ(got, device ? 4u : emptied ? 0u : 3u) << what;
        EXPECT_EQ(b[0], device ? 0 : emptied ? 9 : 1) << what;
      } else {
        EXPECT_EQ(IOResult(), io::kAccessDenied) << what << ": a file opened for writing is not read";
      }
      uint32_t written = 99;
      BlockWrite(f, b, 2, &written);
      EXPECT_EQ(IOResult(), op.writes ? 0 : io::kAccessDenied) << what;
      EXPECT_EQ(written, op.writes ? 2u : 0u) << what;
      Close(f);
      EXPECT_EQ(IOResult(), 0) << what;
      const mode_t after = row.kind == Kind::kRegular || row.kind == Kind::kMissing ? S_IFREG : S_IFLNK;
      if (!device) {
        EXPECT_EQ(file_kinds::Maker::TypeOf(name), after) << what;
      }
    }
  }
}

// A device with nothing to give (a terminal nobody types into) ends a read at once: fewer
// records with a count, error 100 without; a write it takes is written, one it cannot take now
// ends short.
TEST_F(TypedFile, ADeviceIsReadAndWrittenWithoutWaiting) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal here";
  const std::string slave = ::ptsname(master);
  file_kinds::NoWaiting guard;
  FileRec f;
  Assign(f, slave);
  Reset(f, 1, OpenAccess::kReadWrite);
  ASSERT_EQ(IOResult(), 0) << slave;
  uint8_t b[8] = {};
  uint32_t got = 99;
  BlockRead(f, b, 8, &got);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(IOResult(), 0);
  BlockRead(f, b, 8);
  EXPECT_EQ(IOResult(), io::kDiskReadError);
  const uint8_t text[3] = {'a', 'b', '\n'};
  BlockWrite(f, text, 3);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_EQ(FileSize(f), 0);
  Truncate(f);  // nothing to cut
  EXPECT_EQ(IOResult(), 0);
  Close(f);
  EXPECT_EQ(IOResult(), 0);
  char back[8] = {};
  EXPECT_GT(::read(master, back, sizeof back), 0);
  EXPECT_EQ(back[0], 'a');

  // Nobody reads the terminal's other end: once its buffer is full, a write ends short, as on
  // a full disk, rather than wait.
  Reset(f, 1, OpenAccess::kWrite);
  ASSERT_EQ(IOResult(), 0);
  const std::vector<uint8_t> lots(1 << 20, 'x');
  uint32_t written = 0;
  BlockWrite(f, lots.data(), uint32_t(lots.size()), &written);
  EXPECT_EQ(IOResult(), 0);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, lots.size());
  BlockWrite(f, lots.data(), uint32_t(lots.size()));
  EXPECT_EQ(IOResult(), io::kDiskWriteError);
  Close(f);
  ::close(master);
}

}  // namespace
