// The recording as a file: its first lines (the comment, the seed and the clock of the start,
// worked out by hand from hundredths of a second since midnight), the events and the end, all
// read back by the script reader; and a write that fails at any byte of any line, cut back to
// the last whole line, said once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "host/core/png.h"
#include "messages_internal.h"
#include "host/core/record.h"
#include "host/core/script.h"
#include "scratch_dir.h"

namespace host = modexkit::host;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string Header(const std::string& path) {
  return std::string("# ") + host::ProgramName() + " recording: replay with " + host::ProgramName() +
         " --headless --script " + path;
}

TEST(RecordStart, TheSeedAndTheClockOfTheStartAsTheirLinesSayThem) {
  const std::string dir = ScratchDir("q7_record_start");
  const struct {
    uint32_t seed, centis;
    const char* seedLine;
    const char* clockLine;
  } cases[] = {
      {0, 0, "0 seed 0", "0 clock 00:00:00.00"},
      {1, 1, "0 seed 1", "0 clock 00:00:00.01"},
      {99, 99, "0 seed 99", "0 clock 00:00:00.99"},
      {100, 100, "0 seed 100", "0 clock 00:00:01.00"},
      {5999, 5999, "0 seed 5999", "0 clock 00:00:59.99"},
      {6000, 6000, "0 seed 6000", "0 clock 00:01:00.00"},
      {0x7FFFFFFF, 359999, "0 seed 2147483647", "0 clock 00:59:59.99"},
      {0x80000000, 360000, "0 seed 2147483648", "0 clock 01:00:00.00"},
      {0x0C213638, 4523456, "0 seed 203503160", "0 clock 12:33:54.56"},
      {0xFFFFFFFF, 8639999, "0 seed 4294967295", "0 clock 23:59:59.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clockLine);
    const std::string path = dir + "start.txt";
    std::string error;
    ASSERT_TRUE(host::StartRecording(path, error)) << error;
    EXPECT_TRUE(host::Recording());
    host::RecordStart(c.seed, c.centis);
    host::RecordEnd(2500);
    EXPECT_TRUE(host::FinishRecording());
    EXPECT_FALSE(host::Recording());
    const std::string text = ReadText(path);
    EXPECT_EQ(text, Header(path) + "\n" + c.seedLine + "\n" + c.clockLine + "\n0 layout de\n2.500 end\n");
    const host::ScriptParse p = host::ParseScript(text);
    ASSERT_EQ(p.error, "");
    EXPECT_TRUE(p.seedSet);
    EXPECT_EQ(p.seed, c.seed);
    EXPECT_TRUE(p.clockSet);
    EXPECT_EQ(p.clock, c.centis);
    ASSERT_EQ(p.events.size(), 1u);
    EXPECT_EQ(p.events[0].action, host::ScriptAction::End);
    EXPECT_EQ(p.events[0].micros, 2500u);
  }
}

// The whole file: the start, then events and actions in the order they acted, the end; a
// second recording replaces the first; a name that cannot be made is refused in words.
TEST(RecordStart, ARecordingReadsBackAsTheRunItWroteDown) {
  const std::string dir = ScratchDir("q7_record_file");
  const std::string path = dir + "run.txt";
  std::ofstream(path) << "an older file, longer than the recording that replaces it\n"
                      << std::string(4000, 'x');
  std::string error;
  ASSERT_TRUE(host::StartRecording(path, error)) << error;
  host::RecordStart(77, 6000, host::Layout::US);
  host::ScriptEvent down;
  down.action = host::ScriptAction::Down;
  down.key.name = "F10";
  host::RecordEvent(down, 14286);
  host::RecordAction("up F10", 28572);
  host::ScriptEvent mouse;
  mouse.action = host::ScriptAction::Mouse;
  mouse.x = 319;
  mouse.y = 199;
  mouse.left = true;
  host::RecordEvent(mouse, 1000000);
  host::RecordEnd(1000001);
  EXPECT_TRUE(host::FinishRecording());
  EXPECT_TRUE(host::FinishRecording()) << "nothing left to finish";
  const std::vector<std::string> lines = Lines(ReadText(path));
  const std::vector<std::string> want = {
      Header(path),      "0 seed 77",     "0 clock 00:01:00.00",     "0 layout us",
      "14.286 down F10", "28.572 up F10", "1000 mouse 319 199 left", "1000.001 end"};
  EXPECT_EQ(lines, want);
  const host::ScriptParse p = host::ParseScript(ReadText(path));
  ASSERT_EQ(p.error, "");
  EXPECT_TRUE(p.layoutSet);
  EXPECT_EQ(p.layout, host::Layout::US);
  ASSERT_EQ(p.events.size(), 4u);
  EXPECT_EQ(p.events[0].micros, 14286u);
  EXPECT_EQ(p.events[1].action, host::ScriptAction::Up);
  EXPECT_EQ(p.events[2].x, 319);
  EXPECT_EQ(p.events[3].micros, 1000001u);

  const std::string nowhere = dir + "no-such-folder/run.txt";
  EXPECT_FALSE(host::StartRecording(nowhere, error));
  EXPECT_EQ(error.rfind("cannot write the recording " + nowhere + ": ", 0), 0u) << error;
  EXPECT_FALSE(host::Recording());
}

// A file size limit at every byte from the comment line to past the last line: what stays is
// the recording's first whole lines, the failure is said in one line and counted once, and
// nothing is written after it.
TEST(RecordStart, AWriteThatFailsAtAnyByteLeavesTheLastWholeLine) {
  const std::string path = ScratchDir("q7_record_cut") + "cut.txt";
  auto record = [&] {
    host::ResetFailedWrites();
    std::string error;
    if (!host::StartRecording(path, error)) return 10;
    host::RecordStart(123456, 4523456);
    for (int i = 1; i <= 3; ++i) host::RecordAction("down a", uint64_t(i) * 1001);
    host::RecordEnd(5000);
    host::RecordAction("up a", 6000);
    return host::FinishRecording() ? 0 : 1 + host::FailedWrites();
  };
  const ChildResult unlimited = RunInChild(record);
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
  EXPECT_EQ(unlimited.err, "");
  const std::string whole = ReadText(path);
  ASSERT_EQ(Lines(whole).size(), 9u) << whole;

  const std::string said = std::string(host::ProgramName()) + ": could not write the recording " + path +
                           ": " + std::strerror(EFBIG) + "; it ends after its last whole line\n";
  for (size_t limit = 0; limit <= whole.size(); ++limit) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const ChildResult child = RunInChild(record, rlim_t(limit));
    size_t kept = 0;  // the end of the last line that fits
    for (size_t end = whole.find('\n'); end != std::string::npos && end < limit;
         end = whole.find('\n', end + 1))
      kept = end + 1;
    ASSERT_EQ(ReadText(path), whole.substr(0, kept));
    if (limit == whole.size()) {
      EXPECT_EQ(child.exitCode, 0);
      EXPECT_EQ(child.err, "");
    } else {
      EXPECT_EQ(child.exitCode, 2) << "a failed recording, counted once";
      EXPECT_EQ(child.err, said);
    }
  }
}

}  // namespace
