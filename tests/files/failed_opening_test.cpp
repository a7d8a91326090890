// Openings that run out of disk take back what they wrote: the pack file keeps its directory
// byte for byte, and no stored file is left that a reader could take for finished data.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "fixture.h"

using namespace fsys;

namespace {

constexpr int kChildFailed = 0xFE;  // the child could not limit its files, or left the slot open

// Runs `open` in a child process whose files cannot grow past `limit` bytes: the operating
// system then stores fewer bytes than asked, as on a full disk. Returns the slot's error code.
int OpenWithFileLimit(rlim_t limit, void (*open)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit l{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(kChildFailed);
    open();
    const bool closed = SlotMode[0] == 0 && !SlotFile[0].IsOpen() && !PackFile.IsOpen();
    ::_exit(closed ? SlotError[0] : kChildFailed);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class FailedOpening : public FilesTest {
 protected:
  // Registers `n` members of 4 bytes each (method 0) in p.fsy, stored one after another in
  // old.dat: the pack then holds 5 + 23n bytes, old.dat 20n.
  void MakePack(int n) {
    for (int k = 0; k < n; ++k) {
      const uint8_t data[4] = {uint8_t(k), 1, 2, 3};
      OpenWriteSlot(0, "old.dat", 0, kDirBoth, true, "p.fsy", "M" + std::to_string(k));
      WriteSlotBlock(0, data, 4);
      CloseSlot(0);
      ASSERT_EQ(SlotError[0], 0);
    }
  }
  void ExpectMembersReadBack(int n) {
    for (int k = 0; k < n; ++k) {
      OpenPackMember(1, "old.dat", "M" + std::to_string(k), "p.fsy");
      uint8_t back[8] = {};
      EXPECT_EQ(ReadSlotBlock(1, back, 8), 4u) << k;
      EXPECT_EQ(back[0], k);
      EXPECT_EQ(SlotError[1], 0) << k;
      CloseSlot(1);
    }
  }
};

TEST_F(FailedOpening, AFullDiskLeavesPackAndStoredFilesAsTheyWere) {
  struct Case {
    const char* what;
    int members;     // already in p.fsy
    void (*open)();  // the opening that meets the full disk
    rlim_t limit;
  };
  const Case cases[] = {
      // p.fsy holds 97 bytes, old.dat 80.
      {"entry refused whole, new data file", 4,
       [] { OpenWriteSlot(0, "new.dat", 9, kDirBoth, false, "p.fsy", "NEW"); }, 97},
      {"entry cut short, new data file", 4,
       [] { OpenWriteSlot(0, "new.dat", 9, kDirBoth, false, "p.fsy", "NEW"); }, 100},
      {"entry refused, appended data file", 4,
       [] { OpenWriteSlot(0, "old.dat", 9, kDirBoth, true, "p.fsy", "NEW"); }, 97},
      {"stored header cut short, appended data file", 4,
       [] { OpenWriteSlot(0, "old.dat", 9, kDirBoth, true, "p.fsy", "NEW"); }, 90},
      {"stored header cut short, new data file", 0, [] { OpenWriteSlot(0, "new.dat", 0, kDirHeader); }, 10},
      {"new pack, its own header cut short", 0,
       [] { OpenWriteSlot(0, "new.dat", 0, kDirEntry, false, "p.fsy", "NEW"); }, 3},
      {"new pack, entry cut short", 0,
       [] { OpenWriteSlot(0, "new.dat", 0, kDirEntry, false, "p.fsy", "NEW"); }, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Path("p.fsy"));
    fs::remove(Path("old.dat"));
    MakePack(c.members);
    const bool hadPack = fs::exists(Path("p.fsy"));
    const Bytes pack = hadPack ? ReadHostFile(Path("p.fsy")) : Bytes{};
    const Bytes old = ReadHostFile(Path("old.dat"));

    EXPECT_EQ(OpenWithFileLimit(c.limit, c.open), kErrShortWrite);

    ASSERT_EQ(fs::exists(Path("p.fsy")), hadPack);
    if (hadPack) {
      EXPECT_EQ(ReadHostFile(Path("p.fsy")), pack);
    }
    EXPECT_EQ(ReadHostFile(Path("old.dat")), old);
    EXPECT_FALSE(fs::exists(Path("new.dat")));
    PackEntry e;
    EXPECT_FALSE(FindPackEntry("p.fsy", "NEW", e));
    ExpectMembersReadBack(c.members);

    // The next registration takes the place the failed one would have had.
    OpenWriteSlot(0, "new.dat", 0, kDirBoth, false, "p.fsy", "NEW");
    CloseSlot(0);
    ASSERT_TRUE(FindPackEntry("p.fsy", "NEW", e));
    EXPECT_EQ(e.DirPos, 5u + 23u * uint32_t(c.members));
    EXPECT_EQ(ReadHostFile(Path("p.fsy")).size(), 5u + 23u * uint32_t(c.members + 1));
    fs::remove(Path("new.dat"));
  }
}

// A file the caller named and the layer did not create is never removed, only cut back.
TEST_F(FailedOpening, AnExistingFileIsCutBackNotRemoved) {
  WriteHostFile(Path("junk.fsy"), Bytes(40, 'x'));
  WriteHostFile(Path("keep.dat"), Bytes(30, 'k'));
  OpenWriteSlot(0, "keep.dat", 0, kDirBoth, true, "junk.fsy", "K");
  EXPECT_EQ(SlotError[0], kErrSignature);
  EXPECT_EQ(ReadHostFile(Path("keep.dat")), Bytes(30, 'k'));
  EXPECT_EQ(ReadHostFile(Path("junk.fsy")), Bytes(40, 'x'));

  OpenWriteSlot(0, "keep.dat", 0, kDirBoth, false, "junk.fsy", "K");  // emptied by the opening
  EXPECT_EQ(SlotError[0], kErrSignature);
  ASSERT_TRUE(fs::exists(Path("keep.dat")));
  EXPECT_EQ(fs::file_size(Path("keep.dat")), 0u);
}

}  // namespace
