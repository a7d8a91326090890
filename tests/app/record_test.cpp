// Recorded runs replay to the same pictures and the same end; a recording cut off by a kill
// still replays up to where it stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices.h"
#include "scripted_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keys with and without modifiers, held modifiers, mouse moves and clicks, in random order.
std::string RandomSession(uint32_t seed) {
  static const char* const keys[] = {"F1", "F3", "F10", "Up", "Left", "PageDown", "+",         "-", ",", "h",
                                     "g",  "x",  "y",   "n",  "s",    "KP*",      "Backspace", "1", "2", "i"};
  static const char* const mods[] = {"", "", "Shift+", "Ctrl+", "Alt+"};
  static const char* const buttons[] = {"none", "left", "right", "none"};
  std::mt19937 rng(seed);
  std::ostringstream s;
  uint64_t t = 50;
  s << t << " mouse 150 60\n";
  for (int i = 0; i < 60; ++i) {
    t += 3 + rng() % 40;
    switch (rng() % 4) {
      case 0:
      case 1:
        s << t << " key " << mods[rng() % 5] << keys[rng() % 20] << "\n";
        break;
      case 2:
        s << t << " down Shift\n"
          << t + 20 << " mouse " << rng() % 300 << " " << rng() % 180 << " left\n"
          << t + 40 << " mouse 100 100 none\n"
          << t + 45 << " up Shift\n";
        t += 45;
        break;
      default:
        s << t << " mouse " << rng() % 320 << " " << rng() % 200 << " " << buttons[rng() % 4] << "\n";
    }
  }
  return s.str();
}

TEST(Record, ARecordedHeadlessRunReplaysToTheSamePictureAndEnd) {
  struct Case {
    std::string name, script;
    std::vector<std::string> extra;
  } cases[] = {
      {"script end", RandomSession(7), {}},
      {"frame limit", RandomSession(8), {"--frames", "45"}},
      {"escape", "50 mouse 150 60\n100 key F10\n200 key Shift+F3\n300 key Escape\n", {}},
      {"time of day seed", "100 key m\n200 key F5\n", {}},  // M picks a random mode
  };
  for (const Case& c : cases) {
    const std::string dir = TestDir();
    std::ofstream(dir + "session.txt") << c.script;
    std::vector<std::string> first = {"--headless",    "--script",     dir + "session.txt", "--record",
                                      dir + "rec.txt", "--screenshot", dir + "first.png"};
    first.insert(first.end(), c.extra.begin(), c.extra.end());
    const ProgramRun a = RunQ7(first, "2>/dev/null");
    const ProgramRun b =
        RunQ7({"--headless", "--script", dir + "rec.txt", "--screenshot", dir + "replay.png"}, "2>/dev/null");
    EXPECT_EQ(a.exitCode, 0) << c.name;
    EXPECT_EQ(b.exitCode, 0) << c.name;
    const RgbImage x = ReadPng(dir + "first.png"), y = ReadPng(dir + "replay.png");
    ASSERT_TRUE(x.Valid() && y.Valid()) << c.name;
    EXPECT_EQ(x.width, y.width) << c.name;
    EXPECT_TRUE(x.rgb == y.rgb) << c.name << ": the replay shows another picture\n"
                                << ReadText(dir + "rec.txt");
  }
}

// A script of either layout names the keys by its caps: the US script's Y is the German one's
// Z. Recorded, each run writes its layout and replays to its picture; without the layout line
// (as recordings were written before) the German one still does.
TEST(Record, RecordingsOfEitherLayoutReplayToTheSamePicture) {
  const std::string dir = TestDir();
  const struct {
    const char *name, *script;
  } runs[] = {
      {"us", "0 layout us\n100 key F3\n200 key y\n300 key x\n400 key Shift+z\n500 key [\n"},
      {"de", "100 key F3\n200 key z\n300 key x\n400 key Shift+y\n500 key \xC3\xBC\n"},
  };
  std::vector<RgbImage> pictures;
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    const std::string base = dir + r.name;
    std::ofstream(base + ".txt") << r.script;
    const ProgramRun a = RunQ7({"--headless", "--script", base + ".txt", "--record", base + "-rec.txt",
                                "--screenshot", base + ".png"},
                               "2>/dev/null");
    EXPECT_EQ(a.exitCode, 0);
    const std::string recording = ReadText(base + "-rec.txt");
    EXPECT_NE(recording.find(std::string("\n0 layout ") + r.name + "\n"), std::string::npos) << recording;
    std::string old = recording;
    old.erase(old.find("0 layout "), std::string("0 layout de\n").size());
    std::ofstream(base + "-old.txt") << old;
    for (const char* replay : {"-rec", "-old"}) {
      if (std::string(replay) == "-old" && std::string(r.name) == "us") continue;  // US caps need the line
      const ProgramRun b =
          RunQ7({"--headless", "--script", base + replay + ".txt", "--screenshot", base + replay + ".png"},
                "2>/dev/null");
      EXPECT_EQ(b.exitCode, 0) << replay;
      const RgbImage x = ReadPng(base + ".png"), y = ReadPng(base + replay + ".png");
      ASSERT_TRUE(x.Valid() && y.Valid()) << replay;
      EXPECT_TRUE(x.rgb == y.rgb) << replay << ": the replay shows another picture\n"
                                  << ReadText(base + replay + ".txt");
    }
    pictures.push_back(ReadPng(base + ".png"));
  }
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_TRUE(pictures[0].rgb == pictures[1].rgb) << "the same keys by either layout's caps";
  // The same letter on the other layout is another key: the picture shows it.
  std::ofstream(dir + "us-de.txt") << "0 layout us\n100 key F3\n200 key z\n300 key x\n400 key Shift+y\n";
  ASSERT_EQ(
      RunQ7({"--headless", "--script", dir + "us-de.txt", "--screenshot", dir + "us-de.png"}, "2>/dev/null")
          .exitCode,
      0);
  EXPECT_FALSE(ReadPng(dir + "us-de.png").rgb == pictures[1].rgb);
}

TEST(Record, ARecordingCutOffByAKillReplaysUpToWhereItStops) {
  const std::string dir = TestDir();
  // Events, then nothing for a day: the run goes on until it is killed.
  std::ofstream(dir + "session.txt") << RandomSession(9) << "5000 shot " << dir
                                     << "started.png\n86400000 key F1\n";
  ASSERT_TRUE(devices::Need(devices::kNull));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    execl(Q7_EXE_PATH, "q7", "--headless", "--script", (dir + "session.txt").c_str(), "--record",
          (dir + "rec.txt").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 200 && !fs::exists(dir + "started.png"); ++i) std::this_thread::sleep_for(50ms);
  kill(pid, SIGKILL);
  WaitForChild(pid, 10);
  const std::string rec = ReadText(dir + "rec.txt");
  EXPECT_NE(rec.find(" key "), std::string::npos) << rec;
  EXPECT_EQ(rec.find(" end"), std::string::npos) << "a killed run has no end";
  const ProgramRun replay =
      RunQ7({"--headless", "--script", dir + "rec.txt", "--screenshot", dir + "replay.png"}, "2>/dev/null");
  EXPECT_EQ(replay.exitCode, 0);
  EXPECT_TRUE(ReadPng(dir + "replay.png").Valid());
}

TEST(Record, ARecordingThatCannotBeWrittenStopsOrSaysSo) {
  const std::string dir = TestDir();
  std::ofstream(dir + "session.txt") << "100 key F10\n";
  const ProgramRun missing =
      RunQ7({"--headless", "--script", dir + "session.txt", "--record", dir + "no/rec.txt"}, "2>/dev/null");
  EXPECT_EQ(missing.exitCode, 2);
  devices::Cases deviceCases;
  if (deviceCases.Usable(devices::kFull)) {
    const ProgramRun full = RunQ7({"--headless", "--script", dir + "session.txt", "--record", "/dev/full",
                                   "--screenshot", dir + "last.png"},
                                  "2>/dev/null");
    EXPECT_EQ(full.exitCode, 3);
    EXPECT_TRUE(ReadPng(dir + "last.png").Valid()) << "the run still ends normally";
  }
}

// A recording that hits a full disk (here a file size limit, which fails writes the same way)
// stops at its last whole line, wherever the limit cuts: every line it holds is an event as it
// was written, and it still replays.
TEST(Record, ARecordingCutByAFullDiskEndsWithItsLastWholeLine) {
  const std::string dir = TestDir();
  std::ofstream(dir + "session.txt") << RandomSession(11);
  const ProgramRun whole =
      RunQ7({"--headless", "--seed", "5", "--script", dir + "session.txt", "--record", dir + "whole.txt"},
            "2>/dev/null");
  ASSERT_EQ(whole.exitCode, 0);
  const std::string full = ReadText(dir + "whole.txt");
  ASSERT_GT(full.size(), 1000u);
  // Limits in the header, on a line's first byte, inside lines, and one byte short of the end.
  const size_t firstLine = full.find('\n') + 1;  // a little longer in the cut ones: their names
  for (const size_t limit :
       {size_t(10), firstLine, firstLine + 1, size_t(200), size_t(777), full.size() - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const std::string rec = dir + "cut-" + std::to_string(limit) + ".txt";
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);  // a file for standard error would meet the limit too
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (dup2(errPipe[1], 2) < 0) _exit(127);
      signal(SIGXFSZ, SIG_IGN);  // the limit fails the write as a full disk does
      const rlimit r{rlim_t(limit), rlim_t(limit)};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(127);
      execl(Q7_EXE_PATH, "q7", "--headless", "--seed", "5", "--script", (dir + "session.txt").c_str(),
            "--record", rec.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(errPipe[1]);
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
    close(errPipe[0]);
    const int status = WaitForChild(pid, 60);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "a recording that could not be written is named in the exit code";
    const std::string cut = ReadText(rec);
    EXPECT_LE(cut.size(), limit);
    EXPECT_TRUE(cut.empty() || cut.back() == '\n') << "ends in a whole line:\n"
                                                   << cut.substr(cut.size() > 80 ? cut.size() - 80 : 0);
    // The events before the cut are those of the whole recording (the first line, a comment,
    // names the file).
    const size_t wholeFirst = full.find('\n') + 1, cutFirst = std::min(cut.find('\n') + 1, cut.size());
    EXPECT_EQ(full.compare(wholeFirst, cut.size() - cutFirst, cut, cutFirst), 0) << cut;
    EXPECT_NE(err.find("could not write the recording"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line:\n" << err;
    if (cut.size() > firstLine) {
      const ProgramRun replay = RunQ7({"--headless", "--script", rec}, "2>/dev/null");
      EXPECT_EQ(replay.exitCode, 0);
    }
  }
}

}  // namespace
