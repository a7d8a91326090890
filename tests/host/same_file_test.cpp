// Whether two names write into one file, for every way a name can reach a file: the same
// spelling, another spelling (./x, absolute, sub/../x, a folder through a link), hard and
// symbolic links, dangling links (chains of them, relative to their own folder), FIFOs, and
// character devices, which never count as the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "messages_internal.h"
#include "devices.h"
#include "scratch_dir.h"

namespace host = modexkit::host;
namespace fs = std::filesystem;

namespace {

// Runs in a scratch folder, so that relative names are the test's own; back where it was after.
class SameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    was_ = fs::current_path();
    dir_ = ScratchDir("q7_same_file");
    fs::current_path(dir_);
    fs::create_directory("sub");
    fs::create_directory("sub/deeper");
    std::ofstream("file") << "x";
    std::ofstream("other") << "y";
    std::ofstream("sub/inner") << "z";
    fs::create_hard_link("file", "hard");
    fs::create_symlink("file", "soft");
    fs::create_symlink("soft", "soft2");
    fs::create_symlink(dir_ + "file", "soft-absolute");
    fs::create_symlink(".", "here");  // a folder reached through a link
    fs::create_symlink("sub/deeper", "deep-link");
    fs::create_symlink("new", "dangling");  // points at a name still to be made
    fs::create_symlink("dangling", "dangling2");
    fs::create_symlink("../new2", "sub/up");  // relative to the link's own folder
    fs::create_symlink(dir_ + "new3", "dangling-absolute");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
  }
  void TearDown() override { fs::current_path(was_); }

  fs::path was_;
  std::string dir_;
};

TEST_F(SameFile, EveryWayANameReachesAFile) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      // An existing file, spelt otherwise.
      {"file", "file", true},
      {"file", "./file", true},
      {"file", "@file", true},  // @: the scratch folder's absolute path
      {"file", "sub/../file", true},
      {"file", "sub/deeper/../../file", true},
      {"file", "here/file", true},
      {"file", "here/here/./file", true},
      {"sub/deeper/../inner", "sub/inner", true},
      // Links to it.
      {"file", "hard", true},
      {"file", "soft", true},
      {"file", "soft2", true},
      {"hard", "soft-absolute", true},
      // Other files.
      {"file", "other", false},
      {"file", "sub/inner", false},
      {"file", "File", false},
      {"file", "new", false},
      {"file", "sub", false},
      // Names still to be made: by their folder's real path and their name.
      {"new", "new", true},
      {"new", "./new", true},
      {"new", "@new", true},
      {"new", "here/new", true},
      {"new", "sub/../new", true},
      {"deep-link/new", "sub/deeper/new", true},
      {"deep-link/../new", "sub/new", true},  // .. of a linked folder is its real parent
      {"new", "new2", false},
      {"new", "sub/new", false},
      {"new", "NEW", false},
      // Dangling links count as the names they point to.
      {"dangling", "new", true},
      {"dangling2", "./new", true},
      {"sub/up", "new2", true},
      {"sub/up", "sub/new2", false},
      {"dangling-absolute", "new3", true},
      {"dangling", "new2", false},
      // A FIFO is one file; character devices hold nothing to lose.
      {"fifo", "fifo", true},
      {"fifo", "./fifo", true},
      {"fifo", "file", false},
      {"/dev/null", "/dev/null", false},
      {"/dev/null", "/dev/../dev/null", false},
      {"/dev/null", "file", false},
  };
  auto name = [&](const char* n) { return n[0] == '@' ? dir_ + (n + 1) : std::string(n); };
  devices::Cases deviceCases;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    if (!deviceCases.Usable(c.a)) continue;
    const host::FileIdentity a = host::IdentifyFile(name(c.a)), b = host::IdentifyFile(name(c.b));
    EXPECT_EQ(host::SameFile(a, b), c.same);
    EXPECT_EQ(host::SameFile(b, a), c.same) << "either way round";
  }
  EXPECT_FALSE(fs::exists("new")) << "asking makes nothing";
}

// What the identity says of a name: whether it exists, what kind it is; for a name still to be
// made, the absolute path it would be made at.
TEST_F(SameFile, WhatANameIsIdentifiedBy) {
  const host::FileIdentity file = host::IdentifyFile("soft");
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.characterDevice);
  struct stat st {};
  ASSERT_EQ(::stat("file", &st), 0);
  EXPECT_EQ(file.dev, st.st_dev);
  EXPECT_EQ(file.ino, st.st_ino);

  devices::Cases deviceCases;
  if (deviceCases.Usable(devices::kNull)) {
    const host::FileIdentity null = host::IdentifyFile("/dev/null");
    EXPECT_TRUE(null.exists);
    EXPECT_TRUE(null.characterDevice);
  }

  const std::string real = fs::canonical(dir_).string();
  for (const char* n : {"new", "./new", "here/new", "dangling", "dangling2", "sub/../new"}) {
    SCOPED_TRACE(n);
    const host::FileIdentity id = host::IdentifyFile(n);
    EXPECT_FALSE(id.exists);
    EXPECT_EQ(id.path, real + "/new");
  }
  EXPECT_EQ(host::IdentifyFile("sub/up").path, real + "/new2");
  EXPECT_EQ(host::IdentifyFile("deep-link/x").path, real + "/sub/deeper/x");
}

}  // namespace
