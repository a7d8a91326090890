// q7: host options start with "--" and are taken here; everything else is the program's own
// command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/q7.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace {

constexpr const char* kVersion = "q7 0.8 (engine kit test program)";

void PrintHelp() {
  std::puts(
      "usage: q7 [host options] [program arguments]\n"
      "\n"
      "Program arguments:\n"
      "  :IDU:              print the identification lines of all six modules and exit\n"
      "  :ID:               print the program's identification line and exit\n"
      "  :NEED:             print the list of needed modules (empty) and exit\n"
      "\n"
      "Host options:\n"
      "  --headless         run without a window, on a virtual clock\n"
      "  --frames N         end through the normal exit path after N frames\n"
      "  --help             show this text\n"
      "  --version          show the version");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programArgs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // With position 0, rfind matches only at the start, so a "--" further inside an argument does
    // not make it a host option.
    if (a.rfind("--", 0) != 0) {
      programArgs.push_back(a);
      continue;
    }
    // Options are handled from left to right, so this ends the program before any later argument
    // is checked.
    if (a == "--help") {
      PrintHelp();
      return 0;
    }
    if (a == "--version") {
      std::puts(kVersion);
      return 0;
    }
    if (a == "--headless") continue;
    if (a == "--frames") {
      char* end = nullptr;
      // A missing value becomes -1 and fails the range check. "12x" is refused because parsing
      // stops at the x, and an empty value because it parses as 0.
      long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (n < 1 || end == nullptr || *end != '\0') {
        std::fprintf(stderr, "q7: --frames needs a positive number of frames\n");
        return 2;
      }
      // Steps over the number, which would otherwise be passed on as a program argument.
      ++i;
      continue;
    }
    std::fprintf(stderr, "q7: unknown option %s (try --help)\n", a.c_str());
    return 2;
  }
  // This must come before the program runs, because IdentifyProgram reads these arguments.
  platform::SetCommandLine(programArgs);
  platform::PowerOn();
  return platform::RunProgram(q7::Program);
}
