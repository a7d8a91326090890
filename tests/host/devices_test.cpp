// The device check the tests lean on tells the device it names from everything else a name can
// be: other numbers, the numbers swapped, a block device, a file, a folder, a FIFO, nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "devices.h"
#include "scratch_dir.h"

namespace {

TEST(Devices, TheCheckKnowsTheDeviceFromEveryOtherKindOfName) {
  const std::string dir = ScratchDir("q7_devices");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "file") << "not a device";
  ASSERT_EQ(::mkdir((dir + "folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("missing", (dir + "dangling").c_str()), 0);
  // Device nodes of the test's own, never the host's; making them needs the right to.
  struct Node {
    const char* name;
    mode_t type;
    unsigned major, minor;
  } nodes[] = {{"full", S_IFCHR, 1, 7},    {"null", S_IFCHR, 1, 3},  {"zero", S_IFCHR, 1, 5},
               {"swapped", S_IFCHR, 7, 1}, {"block", S_IFBLK, 1, 7}, {"minor3", S_IFCHR, 3, 7}};
  std::string noNodes;
  for (const Node& n : nodes)
    if (::mknod((dir + n.name).c_str(), n.type | 0600, ::makedev(n.major, n.minor)) != 0)
      noNodes = std::strerror(errno);
  if (noNodes.empty()) {
    ASSERT_EQ(::symlink("full", (dir + "link-to-full").c_str()), 0);
  }

  struct Case {
    const char* name;
    unsigned major, minor;
    bool node;         // a device node made above
    const char* says;  // empty: it is the device
  } cases[] = {
      {"full", 1, 7, true, ""},
      {"null", 1, 3, true, ""},
      {"link-to-full", 1, 7, true, ""},  // opening follows the link to the device
      {"null", 1, 7, true, "here but the character device 1,3"},
      {"zero", 1, 3, true, "here but the character device 1,5"},
      {"swapped", 1, 7, true, "here but the character device 7,1"},
      {"minor3", 1, 7, true, "here but the character device 3,7"},
      {"full", 1, 3, true, "here but the character device 1,7"},
      {"block", 1, 7, true, "here but the block device 1,7"},
      {"file", 1, 7, false, "here but a regular file"},
      {"folder", 1, 3, false, "here but a folder"},
      {"fifo", 1, 3, false, "here but a FIFO"},
      {"missing", 1, 7, false, "here: No such file or directory"},
      {"dangling", 1, 3, false, "here: No such file or directory"},
  };
  for (const Case& c : cases) {
    if (c.node && !noNodes.empty()) continue;
    const std::string path = dir + c.name;
    SCOPED_TRACE(path);
    const std::string why = devices::NotTheDevice(path, c.major, c.minor);
    if (*c.says == '\0') {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_EQ(why, path + " is not the character device " + std::to_string(c.major) + "," +
                       std::to_string(c.minor) + " " + c.says);
  }
  if (!noNodes.empty()) GTEST_SKIP() << "the cases on device nodes were left out: mknod: " << noNodes;
}

// The names the tests use are the host's devices, by the numbers Linux gives them; other names
// are no device of theirs.
TEST(Devices, TheNamedDevicesAreNullAndFull) {
  ASSERT_NE(devices::Named("/dev/null"), nullptr);
  EXPECT_EQ(devices::Named("/dev/null")->major, 1u);
  EXPECT_EQ(devices::Named("/dev/null")->minor, 3u);
  ASSERT_NE(devices::Named("/dev/full"), nullptr);
  EXPECT_EQ(devices::Named("/dev/full")->major, 1u);
  EXPECT_EQ(devices::Named("/dev/full")->minor, 7u);
  for (const char* other : {"/dev/zero", "/dev/./full", "dev/null", "/dev/full/", "", "full.png"})
    EXPECT_EQ(devices::Named(other), nullptr) << other;
}

}  // namespace
