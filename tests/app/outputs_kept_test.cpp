// Outputs under a full disk and low memory: what was written stays a valid file, the failure is
// one line naming the file and what it kept, and the run ends with a named exit code (3 for a
// file that could not be written, 5 when the run itself ran out of memory).
#include <gif_lib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "devices.h"
#include "modexkit/program.h"
#include "modexkit/zfmx2.h"
#include "png_image.h"
#include "run_program.h"
#include "scripted_run.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// The number of images a GIF holds once giflib has read it whole; -1 when it cannot.
int GifImages(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return -1;
  const int images = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
  DGifCloseFile(gif, &error);
  return images;
}

// Runs `run` in a child process in `dir` under a file-size limit (SIGXFSZ ignored, so that a
// write beyond it fails with EFBIG as on a full disk) and an address-space limit (0: none); its
// standard error, through a pipe that no limit cuts, goes into `err`. Returns its exit code, -1
// when it did not exit by itself.
template <class Run>
int InChild(const std::string& dir, rlim_t fileSize, rlim_t addressSpace, std::string& err, Run run) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(pipeFds[0]);
    if (chdir(dir.c_str()) != 0 || dup2(pipeFds[1], STDERR_FILENO) < 0) _exit(127);
    signal(SIGXFSZ, SIG_IGN);
    if (fileSize) {
      const rlimit lim{fileSize, fileSize};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
    }
    if (addressSpace) {
      const rlimit lim{addressSpace, addressSpace};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(127);
    }
    _exit(run());
  }
  close(pipeFds[1]);
  // A few lines at most: they fit the pipe, so the child never waits for this side.
  const int status = WaitForChild(pid, 60);
  err.clear();
  char buf[4096];
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(pipeFds[0]);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunQ7Limited(const std::string& dir, const std::vector<std::string>& args, std::string& err,
                 rlim_t fileSize, rlim_t addressSpace = 0) {
  return InChild(dir, fileSize, addressSpace, err, [&] {
    std::vector<char*> argv = {const_cast<char*>("q7")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Q7_EXE_PATH, argv.data());
    return 127;
  });
}

// A full disk (a file-size limit, or /dev/full) during --capture or --audio: a file with whole
// frames or samples keeps them as a valid file, and the one line says where it ends; one with
// nothing whole is removed (a device is left alone). The run goes on and ends with code 3.
TEST(Outputs, AFullDiskKeepsWhatWasWrittenAsAValidFile) {
  enum Kind { Capture, Audio };
  struct Case {
    const char* name;
    Kind kind;
    const char* file;
    rlim_t limit;  // bytes, 0: none
    bool keeps;
  } cases[] = {
      {"capture cut after whole frames", Capture, "run.gif", 400000, true},
      {"capture cut in its first frame", Capture, "run.gif", 2000, false},
      {"capture on a full device", Capture, "/dev/full", 0, false},
      {"audio cut after whole samples", Audio, "run.wav", 60001, true},
      {"audio cut in its header", Audio, "run.wav", 20, false},
      {"audio on a full device", Audio, "/dev/full", 0, false},
  };
  devices::Cases deviceCases;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!deviceCases.Usable(c.file)) continue;
    const std::string dir = TestDir();
    const bool device = c.file[0] == '/';
    const std::string path = device ? c.file : dir + c.file;
    const std::string option = c.kind == Capture ? "--capture" : "--audio";
    std::string err;
    const int code =
        RunQ7Limited(dir, {"--headless", "--seed", "1", "--frames", "140", option, path}, err, c.limit);
    // A header that does not fit fails the opening: the run does not start.
    const bool atOpening = c.kind == Audio && (device || c.limit < 44);
    EXPECT_EQ(code, atOpening ? 2 : 3);
    const std::string what = c.kind == Capture ? "capture" : "audio";
    const std::string reason = std::strerror(device ? ENOSPC : EFBIG);
    const std::string start = std::string("q7: ") +
                              (atOpening ? "cannot write the " : "could not write the ") + what + " " + path +
                              ": " + reason;
    ASSERT_EQ(err.compare(0, start.size(), start), 0) << err;
    const std::string rest = err.substr(start.size());
    if (!c.keeps) {
      EXPECT_EQ(rest, "\n");
      if (!device) {
        EXPECT_FALSE(fs::exists(path));
      }
      continue;
    }
    const std::string bytes = ReadBytes(path);
    EXPECT_LE(bytes.size(), c.limit);
    std::smatch m;
    if (c.kind == Capture) {
      ASSERT_TRUE(std::regex_match(rest, m, std::regex("; it ends after frame ([0-9]+)\n"))) << err;
      const int frames = std::stoi(m[1]);
      EXPECT_GT(frames, 0);
      EXPECT_LT(frames, 140);
      EXPECT_EQ(GifImages(path), frames);
    } else {
      ASSERT_TRUE(std::regex_match(rest, m, std::regex("; it ends after ([0-9]+\\.[0-9]{3}) s\n"))) << err;
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(std::string(bytes, 0, 4), "RIFF");
      EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
      EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
      EXPECT_EQ(bytes.size() % 2, 0u) << "whole 16-bit samples";
      EXPECT_NEAR(double(bytes.size() - 44) / 2 / 48000, std::stod(m[1]), 0.0005);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A capture that cannot get the memory for its pictures is a capture that cannot be written:
// one line with "not enough memory", the run goes on (its screenshot is written), exit code 3,
// and whatever the capture wrote is a valid file.
TEST(Outputs, ACaptureWithoutMemoryIsNamedAndTheRunGoesOn) {
  if (kSanitized)
    GTEST_SKIP() << "the address and thread sanitizers need more address space than the limit leaves";
  const std::string dir = TestDir();
  std::string err;
  // Room for a headless q7 (it loads no SDL) and its run, not for a capture of 4096x4096 pictures:
  // the run starts at 40 MB, and its capture still fails at 80.
  const int code = RunQ7Limited(dir,
                                {"--headless", "--seed", "1", "--frames", "70", "--capture", dir + "big.gif",
                                 "--capture-size", "4096x4096", "--screenshot", dir + "last.png"},
                                err, 0, rlim_t(60000) * 1024);
  EXPECT_EQ(code, 3);
  const std::string start = "q7: could not write the capture " + dir + "big.gif: not enough memory";
  EXPECT_EQ(err.compare(0, start.size(), start), 0) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  if (fs::exists(dir + "big.gif")) {
    EXPECT_GT(GifImages(dir + "big.gif"), 0);
  }
  EXPECT_TRUE(ReadPng(dir + "last.png").Valid());
}

// A program of the kit that shows frames, then runs out of memory.
void RunsOutOfMemory() {
  zfmx2::DriverInit();
  zfmx2::SetModeBySize(320, 200, 1);
  for (int frame = 0;; ++frame) {
    zfmx2::FillRect(int16_t(frame), 50, int16_t(frame + 10), 60, uint8_t(frame + 1));
    zfmx2::ShowPage(0);
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) return;
    if (frame == 20) throw std::bad_alloc();
  }
}

// Out of memory anywhere else ends the run with one line and code 5, its outputs ended as whole
// files where the run stopped: the recording's end, the WAV header, the GIF trailer, the PNG.
TEST(Outputs, OutOfMemoryInTheRunIsOneLineAndCodeFive) {
  const std::string dir = TestDir();
  std::string err;
  const int code = InChild(dir, 0, 0, err, [&] {
    const std::vector<std::string> args = {"oomtest",   "--headless", "--seed",       "1",
                                           "--record",  "rec.txt",    "--audio",      "run.wav",
                                           "--capture", "run.gif",    "--screenshot", "last.png"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return modexkit::Run(int(args.size()), argv.data(), RunsOutOfMemory, "oomtest");
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(err, "oomtest: out of memory; the run ended\n");
  const std::string rec = ReadBytes(dir + "rec.txt");
  EXPECT_TRUE(rec.size() > 5 && rec.compare(rec.size() - 5, 5, " end\n") == 0) << rec;
  const std::string wav = ReadBytes(dir + "run.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_GT(GifImages(dir + "run.gif"), 0);
  const RgbImage last = ReadPng(dir + "last.png");
  EXPECT_EQ(last.width, 320);
  EXPECT_EQ(last.height, 200);
}

}  // namespace
