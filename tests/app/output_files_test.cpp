// The files a run writes, on the real program: outputs that cannot be opened or written end in
// bounded time with one line and the code the manual page names, a file size limit is a failed
// write, closed standard descriptors never become output files, no output overwrites the
// script or another output, a script's shots never write through a link, and names in
// messages cannot split the line or reach the terminal as escape sequences.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/core/script.h"
#include "devices.h"
#include "scripted_run.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

void Replace(std::string& s, const std::string& dir) {
  for (size_t at; (at = s.find("{dir}")) != std::string::npos;) s.replace(at, 5, dir);
}

// One run of q7 in `dir` as its current folder, with standard output and error in files there
// (or closed), under an optional file size limit; "{dir}" in the arguments is the folder. Its
// input is /dev/null: without that device nothing runs and the test fails saying so.
struct Launch {
  std::vector<std::string> args;
  bool closeStdin = false, closeStdout = false, closeStderr = false;
  int stdoutFd = -1;  // standard output to this descriptor instead of a file
  rlim_t fileSizeLimit = RLIM_INFINITY;
};
struct Ended {
  bool exited = false;  // ended by exit, with `code`; else killed by `signal`
  int code = -1, signal = 0;
  bool hung = false;  // still running when the wait gave up: killed
  std::string err;
};

Ended Start(const std::string& dir, Launch l) {
  if (!devices::Need(devices::kNull)) return {};
  for (std::string& a : l.args) Replace(a, dir);
  std::vector<char*> argv = {const_cast<char*>("q7")};
  for (std::string& a : l.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = dir + "stdout.txt", err = dir + "stderr.txt";
  fs::remove(err);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe after fork until the exec.
    if (chdir(dir.c_str()) != 0) _exit(127);
    signal(SIGPIPE, SIG_DFL);
    if (l.fileSizeLimit != RLIM_INFINITY) {
      const rlimit limit{l.fileSizeLimit, l.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int o = l.stdoutFd >= 0 ? l.stdoutFd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    if (l.closeStdin) close(0);
    if (l.closeStdout) close(1);
    if (l.closeStderr) close(2);
    for (int fd : {in, o, e})
      if (fd > 2) close(fd);
    execv(Q7_EXE_PATH, argv.data());
    _exit(127);
  }
  Ended r;
  // Every case ends in a second or two; a run that hangs is killed and fails its case.
  const int status = WaitForChild(pid, 30);
  r.hung = status == -1;
  r.exited = !r.hung && WIFEXITED(status);
  r.code = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = !r.hung && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.err = ReadFile(err);
  return r;
}

std::string Describe(const Ended& r) {
  if (r.hung) return "hung";
  if (!r.exited) return "killed by signal " + std::to_string(r.signal);
  return "exit " + std::to_string(r.code) + ", stderr: " + r.err;
}

// Reads the FIFO at `path` on a thread until its writer closes it, through a pipe buffer of one
// page, so that a writer that does not wait for the reader finds it full.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
    fcntl(fd_, F_SETPIPE_SZ, 4096);
    thread_ = std::thread([this] {
      char buf[512];
      for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) {
          data_.append(buf, size_t(n));
          continue;
        }
        // End of file once a writer came and went, or once the run is over without one.
        if (n == 0 && (!data_.empty() || over_)) break;
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, 20);
      }
    });
  }
  // After the writer has ended.
  std::string Finish() {
    over_ = true;
    thread_.join();
    close(fd_);
    return data_;
  }

 private:
  int fd_;
  std::string data_;
  std::atomic<bool> over_{false};
  std::thread thread_;
};

TEST(OutputFiles, AFifoThatNobodyReadsIsOneLineNotAHang) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      // Files the run writes from its start are opened before it: it does not start.
      {{"--capture", "fifo"}, 2, "cannot write the capture fifo: nobody reads the FIFO"},
      {{"--audio", "fifo"}, 2, "cannot write the audio fifo: nobody reads the FIFO"},
      {{"--record", "fifo"}, 2, "cannot write the recording fifo: nobody reads the FIFO"},
      // Pictures are written during the run, which ends normally.
      {{"--screenshot", "fifo"}, 3, "could not write fifo: nobody reads the FIFO"},
      {{"--script", "shot.txt"}, 3, "script line 1: could not write fifo: not a regular file"},
  };
  const std::string dir = TestDir();
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  std::ofstream(dir + "shot.txt") << "100 shot fifo\n";
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless", "--frames", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ended r = Start(dir, {args});
    EXPECT_TRUE(r.exited && r.code == c.code) << c.args[0] << ": " << Describe(r);
    EXPECT_EQ(Lines(r.err), 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
  }
}

TEST(OutputFiles, AFifoWithAReaderGetsTheWholeFile) {
  const std::string dir = TestDir();
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  // The same picture and capture into regular files, then through the FIFO: the writes wait
  // for the slow reader rather than fail.
  for (const char* option : {"--screenshot", "--capture"}) {
    const Ended plain = Start(dir, {{"--headless", "--seed", "1", "--frames", "40", option, "plain"}});
    ASSERT_TRUE(plain.exited && plain.code == 0) << option << ": " << Describe(plain);
    FifoReader reader(dir + "fifo");
    const Ended piped = Start(dir, {{"--headless", "--seed", "1", "--frames", "40", option, "fifo"}});
    const std::string got = reader.Finish();
    EXPECT_TRUE(piped.exited && piped.code == 0) << option << ": " << Describe(piped);
    EXPECT_GT(got.size(), 4096u) << option << ": too small to fill the pipe";
    EXPECT_TRUE(got == ReadFile(dir + "plain")) << option << ": " << got.size() << " bytes through the FIFO";
  }
}

TEST(OutputFiles, AFileSizeLimitIsAFailedWriteWithCodeThree) {
  // A picture of the demo after a second, a capture and the speaker of a few frames, a
  // recording of many events: each more than the limit.
  constexpr rlim_t kLimit = 4096;
  std::string events;
  for (int t = 10; t < 3000; t += 10)
    events += std::to_string(t) + " mouse " + std::to_string(t % 300) + " 50\n";
  struct Case {
    std::string name, script;
    std::vector<std::string> args;
    std::string names;  // the file the one line names
  } cases[] = {
      {"screenshot", "", {"--frames", "70", "--screenshot", "last.png"}, "last.png"},
      {"shot", "1000 shot shot.png\n", {}, "shot.png"},
      {"shot over an older picture", "1000 shot old.png\n", {}, "old.png"},
      {"capture", "", {"--frames", "10", "--capture", "run.gif"}, "run.gif"},
      {"audio", "", {"--frames", "30", "--audio", "run.wav"}, "run.wav"},
      {"record", events, {"--record", "rec.txt"}, "rec.txt"},
  };
  for (const Case& c : cases) {
    const std::string dir = TestDir();
    std::ofstream(dir + "old.png") << "an older picture";
    std::vector<std::string> args = {"--headless", "--seed", "1"};
    if (!c.script.empty()) {
      std::ofstream(dir + "script.txt") << c.script;
      args.insert(args.end(), {"--script", "script.txt"});
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    Launch l{args};
    l.fileSizeLimit = kLimit;
    const Ended r = Start(dir, l);
    EXPECT_TRUE(r.exited && r.code == 3) << c.name << ": " << Describe(r);
    EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.name << ": " << r.err;
    // No cut picture stays, and none half-written in its place; an older one stays whole.
    EXPECT_FALSE(fs::exists(dir + "last.png")) << c.name;
    EXPECT_FALSE(fs::exists(dir + "shot.png")) << c.name;
    EXPECT_EQ(ReadFile(dir + "old.png"), "an older picture") << c.name;
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos)
          << c.name << ": left behind " << entry.path();
  }
}

TEST(OutputFiles, ClosedStandardDescriptorsNeverBecomeOutputFiles) {
  struct Case {
    std::string name;
    bool in, out, err;
    std::vector<std::string> args;
    int code;
    std::string file;  // an output that must hold nothing of the program's messages or lines
  } cases[] = {
      // :IDU: still fails on its closed standard output instead of writing into the recording.
      {"stdout closed, :IDU:", false, true, false, {":IDU:", "--record", "rec.txt"}, 101, "rec.txt"},
      {"all closed, :IDU:", true, true, true, {":IDU:", "--record", "rec.txt"}, 101, "rec.txt"},
      // A message of the run (the failed shot) goes nowhere rather than into the file.
      {"stderr closed, recording", false, false, true, {"--record", "rec.txt"}, 3, "rec.txt"},
      {"stderr closed, audio", false, false, true, {"--audio", "run.wav"}, 3, "run.wav"},
      {"stderr closed, capture", false, false, true, {"--capture", "run.gif"}, 3, "run.gif"},
      {"stdin closed, recording", true, false, false, {"--record", "rec.txt"}, 3, "rec.txt"},
  };
  for (const Case& c : cases) {
    const std::string dir = TestDir();
    std::ofstream(dir + "script.txt") << "100 key F10\n200 shot missing/x.png\n";
    std::vector<std::string> args = {"--headless", "--seed", "1", "--script", "script.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Launch l{args};
    l.closeStdin = c.in;
    l.closeStdout = c.out;
    l.closeStderr = c.err;
    const Ended r = Start(dir, l);
    EXPECT_TRUE(r.exited && r.code == c.code) << c.name << ": " << Describe(r);
    const std::string file = ReadFile(dir + c.file);
    ASSERT_FALSE(file.empty()) << c.name;
    // The run's message, the identification lines, the runtime's error line.
    for (const char* foreign : {"q7: ", "could not write", "*U:", "Runtime error"})
      EXPECT_EQ(file.find(foreign), std::string::npos)
          << c.name << ": \"" << foreign << "\" inside " << c.file;
    if (c.file == "rec.txt") {
      EXPECT_EQ(modexkit::host::ParseScript(file).error, "") << c.name << ":\n" << file;
    }
  }
}

TEST(OutputFiles, StandardOutputToAClosedPipeEndsWithSigpipe) {
  for (const char* what : {":IDU:", "--modes"}) {
    const std::string dir = TestDir();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    Launch l{{what}};
    if (std::string(what) == ":IDU:") l.args.insert(l.args.begin(), "--headless");
    l.stdoutFd = fds[1];
    const Ended r = Start(dir, l);
    close(fds[1]);
    EXPECT_FALSE(r.exited) << what << ": " << Describe(r);
    EXPECT_EQ(r.signal, SIGPIPE) << what << ": " << Describe(r);
  }
}

TEST(OutputFiles, AnOutputThatIsTheScriptOrAnotherOutputIsRefusedBeforeTheRun) {
  struct Case {
    std::string name, script;
    std::vector<std::string> args;
  } cases[] = {
      {"same path", "", {"--record", "x", "--audio", "x"}},
      {"./ spelling", "", {"--record", "x", "--audio", "./x"}},
      {"absolute spelling", "", {"--capture", "x", "--screenshot", "{dir}x"}},
      {"through a folder and back", "", {"--capture", "x", "--screenshot", "sub/../x"}},
      {"existing file twice", "", {"--audio", "old", "--capture", "./old"}},
      {"hard link", "", {"--audio", "old", "--record", "hard"}},
      {"symbolic link", "", {"--screenshot", "link", "--capture", "old"}},
      {"link to a folder", "", {"--screenshot", "subLink/p.png", "--record", "sub/p.png"}},
      {"dangling link", "", {"--record", "dangling", "--audio", "new"}},
      {"screenshot and audio", "", {"--screenshot", "x", "--audio", "x"}},
      {"capture and record", "", {"--capture", "x", "--record", "x"}},
      {"script as capture", "", {"--capture", "script.txt"}},
      {"script as record, spelled", "", {"--record", "./script.txt"}},
      {"script as audio, hard link", "", {"--audio", "scriptHard"}},
      {"script as screenshot, link", "", {"--screenshot", "scriptLink"}},
      {"shot as the script", "100 shot script.txt\n", {}},
      {"shot as the screenshot", "100 shot a.png\n", {"--screenshot", "a.png"}},
      {"shot as the capture, spelled", "100 shot a.gif\n200 shot b.png\n", {"--capture", "./a.gif"}},
      {"shot as the record, absolute", "100 shot {dir}old\n", {"--record", "old"}},
  };
  for (Case& c : cases) {
    const std::string dir = TestDir();
    fs::create_directory(dir + "sub");
    fs::create_directory_symlink("sub", dir + "subLink");
    std::ofstream(dir + "old") << "older";
    fs::create_hard_link(dir + "old", dir + "hard");
    fs::create_symlink("old", dir + "link");
    fs::create_symlink("new", dir + "dangling");
    Replace(c.script, dir);
    const std::string script = c.script.empty() ? "100 key F10\n" : c.script;
    std::ofstream(dir + "script.txt") << script;
    fs::create_hard_link(dir + "script.txt", dir + "scriptHard");
    fs::create_symlink("script.txt", dir + "scriptLink");
    const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    std::vector<std::string> args = {"--headless", "--frames", "5", "--script", "script.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ended r = Start(dir, {args});
    EXPECT_TRUE(r.exited && r.code == 2) << c.name << ": " << Describe(r);
    EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(dir + "script.txt"), script) << c.name;
    EXPECT_EQ(ReadFile(dir + "old"), "older") << c.name;
    // Nothing new but the two standard files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before + 2) << c.name;
    EXPECT_TRUE(fs::is_empty(dir + "sub")) << c.name;
  }
}

TEST(OutputFiles, OutputsThatOnlyLookAlikeOrHoldNothingRun) {
  struct Case {
    std::string name, script;
    std::vector<std::string> args;
  } cases[] = {
      // Later pictures replace earlier ones.
      {"two shots of one file", "100 shot a.png\n200 key F10\n300 shot ./a.png\n", {"--screenshot", "b.png"}},
      {"names that differ by a letter", "", {"--record", "x", "--audio", "X", "--capture", "x.gif"}},
      {"the same name in two folders", "", {"--record", "x", "--audio", "sub/x"}},
      {"/dev/null twice", "", {"--record", "/dev/null", "--audio", "/dev/null", "--capture", "/dev/null"}},
  };
  devices::Cases deviceCases;
  for (const Case& c : cases) {
    if (!std::all_of(c.args.begin(), c.args.end(),
                     [&](const std::string& a) { return deviceCases.Usable(a); }))
      continue;
    const std::string dir = TestDir();
    fs::create_directory(dir + "sub");
    std::ofstream(dir + "script.txt") << (c.script.empty() ? "100 key F10\n" : c.script);
    std::vector<std::string> args = {"--headless", "--frames", "30", "--script", "script.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ended r = Start(dir, {args});
    EXPECT_TRUE(r.exited && r.code == 0) << c.name << ": " << Describe(r);
    // The later shot won: it shows the 400x300 mode the key switched to.
    if (!c.script.empty()) {
      EXPECT_EQ(ReadPng(dir + "a.png").width, 400) << c.name;
    }
  }
}

TEST(OutputFiles, AFileOptionFollowedByAnotherOptionLacksItsValue) {
  const std::string dir = TestDir();
  std::ofstream(dir + "script.txt") << "100 key F10\n";
  for (const char* option : {"--screenshot", "--script", "--record", "--capture", "--audio"}) {
    for (const char* next : {"--frames", "--headless", "--", "--x.png"}) {
      const Ended r = Start(dir, {{"--headless", option, next, "3"}});
      EXPECT_TRUE(r.exited && r.code == 2) << option << " " << next << ": " << Describe(r);
      EXPECT_EQ(Lines(r.err), 1) << option << " " << next << ": " << r.err;
      EXPECT_EQ(r.err.find(std::string(option) + " needs a file name"), 4u)
          << option << " " << next << ": " << r.err;
      EXPECT_FALSE(fs::exists(dir + next)) << option << " " << next;
    }
  }
  // A file whose name starts with -- is still reachable by its path; one dash is a name.
  const Ended r = Start(dir, {{"--headless", "--frames", "3", "--screenshot", "./--x.png", "--record",
                               "./--r", "--audio", "-", "--capture", "-x.gif"}});
  EXPECT_TRUE(r.exited && r.code == 0) << Describe(r);
  EXPECT_TRUE(ReadPng(dir + "--x.png").Valid());
  EXPECT_TRUE(fs::is_regular_file(dir + "--r"));
  EXPECT_TRUE(fs::is_regular_file(dir + "-"));
  EXPECT_TRUE(fs::is_regular_file(dir + "-x.gif"));
}

TEST(OutputFiles, AShotReplacesOnlyARegularFileAndNeverWritesThroughALink) {
  const std::string dir = TestDir();
  std::ofstream(dir + "victim.txt") << "precious";
  fs::create_symlink("victim.txt", dir + "link.png");
  fs::create_symlink(dir + "victim.txt", dir + "absolute-link.png");
  fs::create_symlink("gone.txt", dir + "dangling.png");
  fs::create_directory(dir + "folder.png");
  std::ofstream(dir + "older.png") << "an older picture";
  fs::permissions(dir + "older.png", fs::perms(0640));
  struct Case {
    std::string name;
    int code;
    std::string says;  // in the one line; empty: no line
  } cases[] = {
      {"link.png", 3, "link.png: a symbolic link"},
      {"absolute-link.png", 3, "absolute-link.png: a symbolic link"},
      {"dangling.png", 3, "dangling.png: a symbolic link"},
      {"folder.png", 3, "folder.png: Is a directory"},
      {"/dev/null", 3, "/dev/null: not a regular file"},
      {"older.png", 0, ""},
      {"new.png", 0, ""},
  };
  devices::Cases deviceCases;
  for (const Case& c : cases) {
    if (!deviceCases.Usable(c.name)) continue;
    std::ofstream(dir + "script.txt") << "100 shot " << c.name << "\n";
    const Ended r = Start(dir, {{"--headless", "--script", "script.txt"}});
    EXPECT_TRUE(r.exited && r.code == c.code) << c.name << ": " << Describe(r);
    EXPECT_EQ(Lines(r.err), c.says.empty() ? 0 : 1) << c.name << ": " << r.err;
    if (!c.says.empty()) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
  }
  EXPECT_EQ(ReadFile(dir + "victim.txt"), "precious");
  EXPECT_TRUE(fs::is_symlink(dir + "link.png") && fs::is_symlink(dir + "dangling.png"));
  EXPECT_FALSE(fs::exists(dir + "gone.txt"));
  EXPECT_TRUE(fs::is_empty(dir + "folder.png"));
  EXPECT_EQ(ReadPng(dir + "older.png").width, 320);
  EXPECT_EQ(fs::status(dir + "older.png").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(ReadPng(dir + "new.png").width, 320);
  // The user's own --screenshot goes where its link points, as named.
  const Ended r = Start(dir, {{"--headless", "--frames", "3", "--screenshot", "link.png"}});
  EXPECT_TRUE(r.exited && r.code == 0) << Describe(r);
  EXPECT_TRUE(fs::is_symlink(dir + "link.png"));
  EXPECT_EQ(ReadPng(dir + "victim.txt").width, 320);
}

TEST(OutputFiles, ControlCharactersInNamesAreShownEscapedInOneLine) {
  const std::string dir = TestDir();
  const std::string name = "no/a\nb\x1B[31mc\xC2\x9B\xEF\xBB\xBF";
  const std::string shown = "no/a\\x0Ab\\x1B[31mc\\xC2\\x9B\\xEF\\xBB\\xBF";
  std::ofstream(dir + "script.txt") << "100 key F10\n";
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--frames", "3", "--screenshot", name}, 3},
      {{"--frames", "3", "--script", name}, 2},
      {{"--frames", "3", "--record", name}, 2},
      {{"--frames", "3", "--capture", name}, 2},
      {{"--frames", "3", "--audio", name}, 2},
      {{"--frames", "3", "--script", "script.txt", "--record", "x", "--audio", "./" + name + "/../../x"}, 2},
      {{"--" + name}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ended r = Start(dir, {args});
    const std::string what = c.args[c.args.size() > 1 ? 2 : 0];
    EXPECT_TRUE(r.exited && r.code == c.code) << what << ": " << Describe(r);
    EXPECT_EQ(Lines(r.err), 1) << what << ": " << r.err;
    EXPECT_NE(r.err.find(shown), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << what;
  }
}

TEST(OutputFiles, AScriptMayStartWithAByteOrderMark) {
  const ScriptedRun r = RunScript(
      "\xEF\xBB\xBF"
      "100 key F10\n200 shot {dir}after.png\n");
  EXPECT_EQ(r.run.exitCode, 0) << ReadFile(r.dir + "stderr.txt");
  EXPECT_EQ(r.Shot("after.png").width, 400) << "the first line acted";
  // Anywhere else the mark is a bad token, shown so that it can be seen.
  const ScriptedRun later = RunScript(
      "100 key F10\n\xEF\xBB\xBF"
      "200 key F1\n");
  EXPECT_EQ(later.run.exitCode, 2);
  const std::string err = ReadFile(later.dir + "stderr.txt");
  EXPECT_NE(err.find("line 2: \"\\xEF\\xBB\\xBF200\" is not a time"), std::string::npos) << err;
}

}  // namespace
