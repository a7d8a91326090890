// Whether the tests of one vector path run here. The processor must offer the path, and
// Q7_TEST_PATHS, when set and not empty, must name it: a list such as "plain,sse2,avx2" makes a
// run on a machine with every path report what a machine without the others reports. A path
// that does not run is skipped with a message naming it, never passed:
//   if (const std::string why = vector_paths::WhyNotRun(name, supported); !why.empty()) GTEST_SKIP() << why;
#pragma once
#include <cstdlib>
#include <string>

namespace vector_paths {

// True when `list` (names apart by commas or spaces) holds `name` as a whole entry.
inline bool ListNames(const std::string& list, const std::string& name) {
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of(", ", at);
    const size_t stop = end == std::string::npos ? list.size() : end;
    if (list.compare(at, stop - at, name) == 0) return true;
    at = stop + 1;
  }
  return false;
}

// Empty when the tests of the path `name` run; otherwise why they are skipped, naming the path.
inline std::string WhyNotRun(const std::string& name, bool supported,
                             const char* list = std::getenv("Q7_TEST_PATHS")) {
  if (list != nullptr && *list != '\0' && !ListNames(list, name))
    return "the " + name + " path is left out: Q7_TEST_PATHS=" + list + " does not name it";
  if (!supported) return "the " + name + " path is skipped: this processor does not have it";
  return "";
}

}  // namespace vector_paths
