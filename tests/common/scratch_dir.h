// Folders for a test's files: unique to the call, so two test runs at once (a developer's and
// CI's, or ctest -j) never share one; removed when the test passes, kept and named when it fails.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace scratch {

// Removes the folders made during a test once it has ended without a failure.
class Sweeper : public ::testing::EmptyTestEventListener {
 public:
  void Add(std::string dir) { dirs_.push_back(std::move(dir)); }
  void OnTestEnd(const ::testing::TestInfo& info) override { Sweep(!info.result()->Failed()); }
  // Folders made outside any test (a suite's set-up) go with the suite.
  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    Sweep(!suite.ad_hoc_test_result().Failed());
  }

 private:
  void Sweep(bool passed) {
    for (const std::string& dir : dirs_) {
      if (passed) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      } else {
        std::fprintf(stderr, "the test's files are kept in %s\n", dir.c_str());
      }
    }
    dirs_.clear();
  }
  std::vector<std::string> dirs_;
};

inline Sweeper& TheSweeper() {
  // GoogleTest owns a listener once it is appended, and calls it for the test that is running.
  static Sweeper* sweeper = [] {
    auto* s = new Sweeper;
    ::testing::UnitTest::GetInstance()->listeners().Append(s);
    return s;
  }();
  return *sweeper;
}

}  // namespace scratch

// A new empty folder "<temporary folder>/<stem>-XXXXXX" for the running test, with a trailing
// slash; a failure (and an empty string) when it cannot be made.
inline std::string ScratchDir(std::string stem) {
  for (char& c : stem)
    if (c == '/') c = '_';  // parameterised tests' names hold slashes
  std::string dir = (std::filesystem::path(::testing::TempDir()) / (stem + "-XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder like " << dir;
    return "";
  }
  scratch::TheSweeper().Add(dir);
  return dir + "/";
}
