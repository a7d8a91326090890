// The whole program's --audio file: a standard WAV header, one sample per 1/48000 s of the
// emulated run, and a file that cannot be opened stopping the run before it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"
#include "scripted_run.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The 44 bytes a mono 16-bit PCM WAV at 48000 Hz starts with, for `dataBytes` of samples.
std::vector<uint8_t> ExpectedHeader(uint32_t dataBytes) {
  const uint32_t riff = dataBytes + 36;
  return {'R',
          'I',
          'F',
          'F',
          uint8_t(riff),
          uint8_t(riff >> 8),
          uint8_t(riff >> 16),
          uint8_t(riff >> 24),
          'W',
          'A',
          'V',
          'E',
          'f',
          'm',
          't',
          ' ',
          16,
          0,
          0,
          0,  // fmt chunk: 16 bytes
          1,
          0,  // PCM
          1,
          0,  // one channel
          0x80,
          0xBB,
          0,
          0,  // 48000 samples a second
          0x00,
          0x77,
          0x01,
          0,  // 96000 bytes a second
          2,
          0,  // 2 bytes a sample
          16,
          0,  // 16 bits
          'd',
          'a',
          't',
          'a',
          uint8_t(dataBytes),
          uint8_t(dataBytes >> 8),
          uint8_t(dataBytes >> 16),
          uint8_t(dataBytes >> 24)};
}

TEST(Audio, AHeadlessRunWritesOneSilentSamplePerSampleTimeOfTheRun) {
  // A script without events ends the run one emulated second after the start, at the end of
  // the frame under way (a frame lasts at most 1/60 s).
  const ScriptedRun r = RunScript("# no events\n", {"--audio", "{dir}run.wav"});
  ASSERT_EQ(r.run.exitCode, 0) << ReadText(r.dir + "stderr.txt");
  EXPECT_EQ(ReadText(r.dir + "stderr.txt"), "");
  const std::vector<uint8_t> wav = ReadBytes(r.dir + "run.wav");
  ASSERT_GT(wav.size(), 44u);
  const uint32_t dataBytes = uint32_t(wav.size() - 44);
  EXPECT_EQ(std::vector<uint8_t>(wav.begin(), wav.begin() + 44), ExpectedHeader(dataBytes));
  EXPECT_EQ(dataBytes % 2, 0u);
  EXPECT_GE(dataBytes / 2, 48000u);
  EXPECT_LE(dataBytes / 2, 48000u + 800u);
  // The test program never switches the speaker on.
  for (size_t i = 44; i < wav.size(); ++i) ASSERT_EQ(wav[i], 0) << "byte " << i;
}

TEST(Audio, AFileThatCannotBeOpenedIsNamedAndTheRunDoesNotStart) {
  const ScriptedRun r =
      RunScript("# no events\n", {"--audio", "{dir}missing/run.wav", "--screenshot", "{dir}last.png"});
  EXPECT_EQ(r.run.exitCode, 2);
  const std::string err = ReadText(r.dir + "stderr.txt");
  EXPECT_NE(err.find(r.dir + "missing/run.wav"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(std::filesystem::exists(r.dir + "last.png"));
}

}  // namespace
