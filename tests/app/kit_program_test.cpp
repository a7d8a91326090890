// A program on the kit answers the host options in its own name: --version with its name and
// the kit's version, --bench and --modes refused without pretending to be q7.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "devices.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

// The exit code stays -1 when the program could not be started or did not exit normally, so it
// matches none of the codes expected below.
struct Answer {
  std::string out, err;
  int exitCode = -1;
};

// Standard output comes back through the pipe and standard error through a scratch file, which
// keeps the two apart. The option and the redirect enter the shell command unquoted: "--bench all"
// arrives as two arguments, and a redirect of standard output takes it away from the pipe, leaving
// `out` empty.
Answer RunKeyEcho(const std::string& option, const std::string& redirect = "") {
  if (!devices::Need(devices::kNull)) return {};
  const std::string errFile = ScratchDir("q7_kit_program") + "err.txt";
  const std::string cmd = ShellQuote(Q7_KEY_ECHO_PATH) + " " + option + " " + redirect + " 2>" +
                          ShellQuote(errFile) + " </dev/null";
  Answer a;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return a;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) a.out.append(buf, n);
  // pclose waits for the command to end, so the error file is complete before it is read.
  const int status = pclose(p);
  a.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  a.err.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove(errFile);
  return a;
}

TEST(KitProgram, VersionNamesTheProgramAndTheKit) {
  const Answer a = RunKeyEcho("--version");
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.out, "key_echo (modexkit 0.9.0)\n");
  EXPECT_EQ(a.err, "");
  devices::Cases deviceCases;
  if (deviceCases.Usable(devices::kFull)) {
    // Only the exit code can be checked here, as the output goes to the device.
    EXPECT_EQ(RunKeyEcho("--version", ">/dev/full").exitCode, 1) << "an unwritable answer is a failure";
  }
}

TEST(KitProgram, QsOwnOptionsAreRefusedInTheProgramsName) {
  const struct {
    const char* option;
    const char* message;
  } cases[] = {{"--bench", "key_echo: --bench: this program has no benchmark (try --help)\n"},
               {"--bench all", "key_echo: --bench: this program has no benchmark (try --help)\n"},
               {"--modes", "key_echo: --modes: this program has no mode list (try --help)\n"}};
  for (const auto& c : cases) {
    const Answer a = RunKeyEcho(c.option);
    EXPECT_EQ(a.exitCode, 2) << c.option;
    EXPECT_EQ(a.out, "") << c.option;
    EXPECT_EQ(a.err, c.message) << c.option;
  }
  const Answer help = RunKeyEcho("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
  // The line break and the spaces around the name match an entry at the start of its own line, not
  // a mention within other text.
  EXPECT_NE(help.out.find("\n  --stats "), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("--bench"), std::string::npos) << help.out;
}

}  // namespace
