// The edges a careless or hostile user reaches first, run on the real program: script files
// that are no scripts, output that cannot be written, and signals. Each ends with one line on
// standard error and the exit code the manual page (docs/q7.1) names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devices.h"
#include "scripted_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Binary mode keeps the GIF's bytes as they are on disk. A file that cannot be opened gives an
// empty string, not a failure of its own.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Runs q7 headless with `args` ("{dir}" is the test folder); standard error goes to a file.
struct Outcome {
  int exitCode = -1;
  std::string err;
};
// `redirect` joins the shell command unquoted because it is shell syntax itself, such as
// ">/dev/full"; only the path for standard error is quoted. `args` is a copy, so the placeholders
// can be replaced in place.
Outcome RunIn(const std::string& dir, std::vector<std::string> args, const std::string& redirect = "") {
  for (std::string& a : args)
    for (size_t at; (at = a.find("{dir}")) != std::string::npos;) a.replace(at, 5, dir);
  Outcome r;
  r.exitCode = RunQ7(args, "2>" + ShellQuote(dir + "stderr.txt") + " " + redirect).exitCode;
  r.err = ReadFile(dir + "stderr.txt");
  return r;
}

TEST(BadInput, ScriptFilesThatAreNoScriptsStopBeforeTheRun) {
  const std::string dir = TestDir();
  // Nothing ever writes to this pipe, so a plain open for reading would block; the program has to
  // refuse it by its file type.
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  {
    // The inner block closes the stream, so the whole file is on disk before a run reads it.
    std::ofstream big(dir + "big.txt");
    const std::string line = "100 mouse 10 10 none   # a long but well-formed line of a script\n";
    // 5 MiB is 5242880 bytes; at 65 bytes a line that makes 80659 lines, 5242835 bytes and well
    // above the 4 MiB limit.
    for (size_t n = 0; n < (5u << 20) / line.size(); ++n) big << line;
  }
  std::ofstream(dir + "euro.txt") << "100 key F10\n200 key a\n300 key \xE2\x82\xAC\n";
  // C1 AF is an overlong UTF-8 form of 0x6F, the letter o; a lax decoder would take it for a plain
  // key name.
  std::ofstream(dir + "overlong.txt") << "100 key \xC1\xAF\n";
  // The length is given because a bare literal would end at the NUL: 12 bytes for the first line
  // and 17 for the second make 29.
  std::ofstream(dir + "nul.txt") << std::string("100 key F10\n200 shot a\0b.png\n", 29);
  std::ofstream(dir + "control.txt") << "100 key \x07\n";
  std::ofstream(dir + "late_layout.txt") << "0 seed 3\n0 key F10\n0 layout us\n";
  std::ofstream(dir + "no_layout.txt") << "# the French one\n0 layout fr\n100 key F10\n";
  struct Case {
    std::string script, says;
  } cases[] = {
      {dir, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir + "fifo", "not a regular file"},
      {dir + "big.txt", "larger than 4 MiB"},
      {dir + "missing.txt", "cannot read script"},
      {dir + "euro.txt", "line 3"},
      {dir + "overlong.txt", "line 1"},
      {dir + "nul.txt", "line 2"},
      {dir + "control.txt", "line 1"},
      {dir + "late_layout.txt", "line 3"},
      {dir + "no_layout.txt", "line 2"},
  };
  for (const Case& c : cases) {
    // Removed before each case, so a picture found afterwards can only come from this run.
    fs::remove(dir + "never.png");
    const Outcome r = RunIn(dir, {"--headless", "--script", c.script, "--screenshot", "{dir}never.png"});
    EXPECT_EQ(r.exitCode, 2) << c.script;
    EXPECT_EQ(Lines(r.err), 1) << c.script << ": " << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.script << ": " << r.err.substr(0, 300);
    EXPECT_FALSE(fs::exists(dir + "never.png")) << c.script << ": the run started";
  }
}

// A path in a missing folder fails when the file is opened, while /dev/full opens and fails only
// when written to.
TEST(BadInput, APictureThatCannotBeWrittenEndsTheRunNormallyWithCodeThree) {
  const std::string dir = TestDir();
  struct Case {
    std::string script;
    std::vector<std::string> args;
    std::string names;
  } cases[] = {
      {"", {"--frames", "3", "--screenshot", "{dir}missing/last.png"}, "missing/last.png"},
      {"", {"--frames", "3", "--screenshot", "/dev/full"}, "/dev/full"},
      // The failed shot in the middle: the run goes on and still writes its final picture.
      {"100 shot {dir}missing/mid.png\n", {"--screenshot", "{dir}final.png"}, "missing/mid.png"},
      {"100 shot /dev/full\n", {"--screenshot", "{dir}final.png"}, "/dev/full"},
  };
  devices::Cases deviceCases;
  for (Case& c : cases) {
    if (!deviceCases.Usable(c.names)) continue;
    fs::remove(dir + "final.png");
    std::vector<std::string> args = {"--headless", "--seed", "1"};
    if (!c.script.empty()) {
      // RunIn replaces "{dir}" in arguments only, so the script's text needs its own replacement
      // before it is written.
      for (size_t at; (at = c.script.find("{dir}")) != std::string::npos;) c.script.replace(at, 5, dir);
      std::ofstream(dir + "script.txt") << c.script;
      args.insert(args.end(), {"--script", dir + "script.txt"});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = RunIn(dir, args);
    EXPECT_EQ(r.exitCode, 3) << c.names;
    EXPECT_EQ(Lines(r.err), 1) << c.names << ": " << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    if (!c.script.empty()) {
      // Only the cases with a script write final.png; a valid one shows that the run went on past
      // the failed shot.
      EXPECT_TRUE(ReadPng(dir + "final.png").Valid()) << c.names << ": no normal end";
    }
  }
  // The program must not create the missing folder to get its picture written.
  EXPECT_FALSE(fs::exists(dir + "missing"));
}

// Here standard output itself is the full device, and the code is 1, unlike the 3 for a picture.
TEST(BadInput, ListingsThatCannotBeWrittenSaySo) {
  if (const std::string why = devices::NotTheDevice(devices::kFull); !why.empty()) GTEST_SKIP() << why;
  const std::string dir = TestDir();
  for (const char* option : {"--modes", "--help", "--version"}) {
    const Outcome r = RunIn(dir, {option}, ">/dev/full");
    EXPECT_EQ(r.exitCode, 1) << option;
    EXPECT_EQ(Lines(r.err), 1) << option << ": " << r.err;
    EXPECT_NE(r.err.find("No space left"), std::string::npos) << option << ": " << r.err;
  }
}

// A headless run without an end of its own: its first shot says that it is in the loop. A
// closed terminal (SIGHUP) ends it as Ctrl+C does, with its capture complete.
TEST(BadInput, SignalsEndAHeadlessRunThroughItsExitPath) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string dir = TestDir();
    std::ofstream(dir + "script.txt") << "0 shot " << dir << "started.png\n86400000 key F1\n";
    // Forked directly, because the test needs the process id to send the signal to.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child leaves by _exit on failure, so it neither runs the test program's exit handlers
      // nor flushes its inherited buffers.
      if (!freopen((dir + "stderr.txt").c_str(), "w", stderr)) _exit(127);
      execl(Q7_EXE_PATH, "q7", "--headless", "--script", (dir + "script.txt").c_str(), "--screenshot",
            (dir + "last.png").c_str(), "--capture", (dir + "run.gif").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits at most 200 times 50 ms, ten seconds, for the first shot.
    for (int i = 0; i < 200 && !fs::exists(dir + "started.png"); ++i) std::this_thread::sleep_for(50ms);
    // The file exists before its contents are complete, so the run gets a little longer before the
    // signal.
    std::this_thread::sleep_for(200ms);
    kill(pid, sig);
    const int status = WaitForChild(pid, 10);
    if (status == -1) FAIL() << "signal " << sig << " did not end the run";
    // A signal left to its default action would end the process without a normal exit, and
    // WIFEXITED would be false.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the run on the spot";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
    const RgbImage last = ReadPng(dir + "last.png");
    EXPECT_EQ(last.width, 320) << "signal " << sig << ": no final screenshot";
    const std::string gif = ReadFile(dir + "run.gif");
    // 0x3B closes a GIF, so finding it last shows that the capture was finished, not cut off.
    EXPECT_TRUE(!gif.empty() && gif.back() == '\x3B') << "signal " << sig << ": the capture has no trailer";
    EXPECT_EQ(ReadFile(dir + "stderr.txt"), "") << "signal " << sig;
  }
}

}  // namespace
