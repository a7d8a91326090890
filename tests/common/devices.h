// The host's devices that tests lean on, checked to be those devices before use: /dev/null as a
// child's input and as the sink of output nobody looks at, /dev/full as a write that fails. Where
// one is missing or was replaced (a regular file left where a run removed the node), a test would
// otherwise fail, or write a file over it, for a reason that is not the program's.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace devices {

// A character device by the numbers Linux gives it.
struct Device {
  const char* path;
  unsigned major, minor;
};
inline constexpr Device kNull{"/dev/null", 1, 3};
inline constexpr Device kZero{"/dev/zero", 1, 5};
inline constexpr Device kFull{"/dev/full", 1, 7};

// What a name that stat() reached is, for a message.
inline std::string KindOf(const struct stat& st) {
  const std::string numbers = std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
  if (S_ISCHR(st.st_mode)) return "the character device " + numbers;
  if (S_ISBLK(st.st_mode)) return "the block device " + numbers;
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "of no known kind";
}

// Empty when `path` reaches the character device major,minor (as opening it would: through
// links); otherwise one line that says what it is instead.
inline std::string NotTheDevice(const std::string& path, unsigned major, unsigned minor) {
  const std::string wanted = "the character device " + std::to_string(major) + "," + std::to_string(minor);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path + " is not " + wanted + " here: " + std::strerror(errno);
  if (S_ISCHR(st.st_mode) && major(st.st_rdev) == major && minor(st.st_rdev) == minor) return "";
  return path + " is not " + wanted + " here but " + KindOf(st);
}
inline std::string NotTheDevice(const Device& d) { return NotTheDevice(d.path, d.major, d.minor); }

// The device `path` names, when it names one of those above.
inline const Device* Named(const std::string& path) {
  for (const Device* d : {&kNull, &kFull})
    if (path == d->path) return d;
  return nullptr;
}

// For a test that cannot do without the device (to run a program at all): true when it is
// there; otherwise a failure that says why, once in each test, and false.
inline bool Need(const Device& d) {
  const std::string why = NotTheDevice(d);
  if (why.empty()) return true;
  static std::string saidIn;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
  if (name != saidIn || !test) {
    saidIn = name;
    ADD_FAILURE() << why;
  }
  return false;
}

// The cases of one test that write to or read from a device: a case whose device is not there
// is left out, and when the test ends it says so by skipping (every other case has run; a
// failure among them still fails the test).
class Cases {
 public:
  Cases() = default;
  Cases(const Cases&) = delete;
  Cases& operator=(const Cases&) = delete;
  ~Cases() {
    if (!leftOut_.empty()) Skip(leftOut_);
  }
  // False, noting why, when `path` names one of the devices and it is not that device.
  bool Usable(const std::string& path) {
    const Device* d = Named(path);
    return !d || Usable(*d);
  }
  bool Usable(const Device& d) {
    const std::string why = NotTheDevice(d);
    if (why.empty()) return true;
    if (leftOut_.find(why) == std::string::npos) leftOut_ += (leftOut_.empty() ? "" : "; ") + why;
    return false;
  }

 private:
  // GTEST_SKIP returns from where it stands, which a destructor may not do with a value.
  static void Skip(const std::string& why) { GTEST_SKIP() << "cases left out: " << why; }
  std::string leftOut_;
};

}  // namespace devices
