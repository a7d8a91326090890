// A program on the kit that leaves by std::exit or by an exception ends its run as one that
// returns: the screenshot of the last frame shown, the recording's `end`, the WAV header's
// sizes, the GIF's trailer, the exit hooks run. The exit code is the program's own; an
// uncaught exception is one line and code 70.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "devices.h"
#include "../app/png_image.h"
#include "../app/run_program.h"
#include "scratch_dir.h"

namespace {

constexpr int kFramesShown = 20;  // way_out's frames before it leaves
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr int kExitUncaughtException = 70;

const std::string kThrowLine =
    "way_out: uncaught exception (std::runtime_error): the cave fell in\\x0Aon the probe; the run ended";
const std::string kThrowIntLine = "way_out: uncaught exception (int); the run ended";

struct Way {
  const char* name;  // way_out's argument
  int exitCode;      // with every output written
  std::string said;  // its line on standard error, "" for none
};
const Way kWays[] = {
    {"return", 0, ""},
    {"exit", 7, ""},
    {"exit0", 0, ""},
    {"end-exit", 9, ""},
    {"throw", kExitUncaughtException, kThrowLine},
    {"throw-int", kExitUncaughtException, kThrowIntLine},
};

struct Outcome {
  int exitCode = -1;
  std::vector<std::string> errLines;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Runs way_out in `dir` (where it leaves its stored file) with the way out and host options.
Outcome RunWayOut(const std::string& dir, const std::string& way, const std::vector<std::string>& options) {
  if (!devices::Need(devices::kNull)) return {};  // its input and output
  std::string cmd = "cd " + ShellQuote(dir) + " && " + ShellQuote(Q7_WAY_OUT_PATH) + " " + ShellQuote(way);
  for (const std::string& o : options) cmd += " " + ShellQuote(o);
  cmd += " 2>" + ShellQuote(dir + "err.txt") + " </dev/null >/dev/null";
  Outcome out;
  const int status = std::system(cmd.c_str());
  out.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream err(ReadBytes(dir + "err.txt"));
  for (std::string line; std::getline(err, line);) out.errLines.push_back(line);
  return out;
}

// The lines that are not the --stats block.
std::vector<std::string> Said(const Outcome& o) {
  std::vector<std::string> lines;
  for (const std::string& l : o.errLines)
    if (l.rfind("way_out: stats: ", 0) != 0) lines.push_back(l);
  return lines;
}

struct GifRead {
  int images = -1;     // -1: giflib could not read it whole
  int hundredths = 0;  // the frames' delays added up
};
GifRead ReadGif(const std::string& path) {
  GifRead r;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return r;
  if (DGifSlurp(gif) == GIF_OK) {
    r.images = gif->ImageCount;
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb{};
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) r.hundredths += gcb.DelayTime;
    }
  }
  DGifCloseFile(gif, &error);
  return r;
}

// The outputs of one run in `dir`, each checked whole; `baseline` holds a returning program's
// (taken from the first run), which every other way out must give byte for byte.
void CheckOutputs(const std::string& dir, std::vector<std::string>& baseline) {
  // The screenshot is the last frame shown (a bar of kFramesShown * 8 pixels), not the page
  // drawn after it.
  const RgbImage shot = ReadPng(dir + "shot.png");
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) wrong += shot.At(x, y) != (x < kFramesShown * 8 ? kWhite : kBlack);
  EXPECT_EQ(wrong, 0);

  const std::string rec = ReadBytes(dir + "rec.txt");
  std::smatch end;
  ASSERT_TRUE(std::regex_search(rec, end, std::regex("\n([0-9]+(\\.[0-9]+)?) end\n$"))) << rec;
  const double endMs = std::stod(end[1]);
  EXPECT_GT(endMs, 0);

  // Sample n at n / 48000 s, up to the end of the run.
  const std::string wav = ReadBytes(dir + "run.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(std::string(wav, 0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_NEAR(double(wav.size() - 44) / 2 / 48.0, endMs, 1 / 48.0);
  EXPECT_TRUE(std::any_of(wav.begin() + 44, wav.end(), [](char c) { return c != 0; }))
      << "the tone is in the file";

  const std::string gif = ReadBytes(dir + "run.gif");
  ASSERT_FALSE(gif.empty());
  EXPECT_EQ(gif.back(), ';') << "the GIF trailer";
  // The last frame lasts until the next refresh would have shown another: kFramesShown frames
  // of 14.268 ms at 320x200's 70.09 Hz, the rounding to hundredths carried on.
  const GifRead read = ReadGif(dir + "run.gif");
  EXPECT_GT(read.images, 0);
  EXPECT_EQ(read.hundredths, std::lround(kFramesShown * 1.4268));

  const std::string kept = ReadBytes(dir + "kept.zfs");
  ASSERT_EQ(kept.size(), 16u + 8u);
  EXPECT_EQ(kept.substr(0, 3), "ZFS");
  EXPECT_EQ(Le32(kept, 11), 8u) << "the file layer's exit hook closed the stored file";
  EXPECT_EQ(kept.substr(16), "the cave");

  const std::vector<std::string> got = {ReadBytes(dir + "shot.png"), rec, wav, gif};
  if (baseline.empty()) baseline = got;
  const char* names[] = {"screenshot", "recording", "audio", "capture"};
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(got[i] == baseline[i]) << "the " << names[i] << " differs from a returning program's";
}

// Every way out, with every output given: each output ends whole, as a returning program's
// does, byte for byte (the same frames shown, the same emulated end), and the exit hooks ran
// (the stored file left open got its length).
TEST(WayOut, EveryWayOutEndsEveryOutputWhole) {
  std::vector<std::string> baseline;
  for (const Way& w : kWays) {
    SCOPED_TRACE(w.name);
    const std::string dir = ScratchDir(std::string("q7_way_out_") + w.name);
    const Outcome o = RunWayOut(dir, w.name,
                                {"--headless", "--seed", "1", "--screenshot", "shot.png", "--record",
                                 "rec.txt", "--audio", "run.wav", "--capture", "run.gif"});
    EXPECT_EQ(o.exitCode, w.exitCode);
    EXPECT_EQ(o.errLines, w.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{w.said});
    CheckOutputs(dir, baseline);
  }
}

// With a picture that cannot be written and --stats: a program that leaves with code 0 ends with
// 3, as a normal end does; any other code stays the program's. The failure and the exception
// are said once each, and the pacing block comes once, for the frames shown.
TEST(WayOut, TheExitCodeIsTheProgramsOwnAndTheEndIsSaidOnce) {
  if (const std::string why = devices::NotTheDevice(devices::kFull); !why.empty()) GTEST_SKIP() << why;
  const std::string failed = "way_out: could not write /dev/full: No space left on device";
  const struct {
    const char* way;
    int exitCode;
    std::vector<std::string> said;
  } cases[] = {
      {"return", 3, {failed}},
      {"exit", 7, {failed}},
      {"exit0", 3, {failed}},
      {"end-exit", 9, {failed}},
      {"throw", kExitUncaughtException, {kThrowLine, failed}},
      {"throw-int", kExitUncaughtException, {kThrowIntLine, failed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    const std::string dir = ScratchDir(std::string("q7_way_out_full_") + c.way);
    const Outcome o =
        RunWayOut(dir, c.way, {"--headless", "--seed", "1", "--screenshot", "/dev/full", "--stats"});
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(Said(o), c.said);
    const long blocks = std::count(o.errLines.begin(), o.errLines.end(), "way_out: stats: headless run");
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(std::count(o.errLines.begin(), o.errLines.end(),
                         "way_out: stats: frames shown: " + std::to_string(kFramesShown)),
              1);
  }
}

}  // namespace
