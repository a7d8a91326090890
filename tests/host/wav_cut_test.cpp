// The WAV file when its writing fails (a full disk, here a file size limit): at every kind of
// byte, in the header, at a sample's first or second byte, at a write's end, one byte short of
// the whole. The file keeps the whole samples written before the failure and a header that
// counts them; a header that cannot be written leaves no file; the failure is said once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "host/core/audio.h"
#include "host/core/png.h"
#include "messages_internal.h"
#include "modexkit/platform/ports.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "scratch_dir.h"

namespace host = modexkit::host;

namespace {

constexpr uint64_t kFrameMicros = 14286;
constexpr uint64_t kEndMicros = 100000;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A tone of 1193182 / 2711 Hz from the start, rendered frame by frame as a host moves the
// clock, to 100 ms. Returns 0 when the file was written, 1 + the failures counted when its
// writing failed, 20 + (errno is EFBIG) when it could not be started.
int PlayInto(const std::string& path) {
  platform::VirtualClock clock;
  platform::SetHostLink(&clock);
  platform::ResetRuntime();
  platform::PowerOn();
  host::ResetFailedWrites();
  if (!host::StartAudioFile(path)) return 20 + (errno == EFBIG);
  platform::OutB(0x43, 0xB6);
  platform::OutB(0x42, uint8_t(2711 & 0xFF));
  platform::OutB(0x42, uint8_t(2711 >> 8));
  platform::OutB(0x61, uint8_t(platform::InB(0x61) | 3));
  for (uint64_t t = kFrameMicros; t < kEndMicros; t += kFrameMicros) {
    clock.WaitUntilMicros(t);
    platform::SafePoint();
  }
  clock.WaitUntilMicros(kEndMicros);
  const bool ok = host::FinishAudio(kEndMicros);
  platform::SetHostLink(nullptr);
  return ok ? 0 : 1 + host::FailedWrites();
}

TEST(WavCut, AFailedWriteKeepsTheWholeSamplesBeforeItWithAHeaderThatCountsThem) {
  const std::string path = ScratchDir("q7_wav_cut") + "speaker.wav";
  const ChildResult unlimited = RunInChild([&] { return PlayInto(path); });
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
  const std::vector<uint8_t> whole = ReadBytes(path);
  const size_t data = whole.size() - 44;
  ASSERT_EQ(data, 2 * 4800u) << "100 ms at 48000 Hz";
  const size_t perFrame = 2 * (kFrameMicros * 48000 / 1000000);  // about what one safe point writes

  const size_t limits[] = {0,
                           1,
                           43,
                           44,
                           45,
                           46,
                           47,
                           44 + perFrame - 1,
                           44 + perFrame,
                           44 + perFrame + 1,
                           44 + 2001,
                           44 + 2002,
                           whole.size() - 2,
                           whole.size() - 1,
                           whole.size()};
  for (const size_t limit : limits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    ::unlink(path.c_str());
    const ChildResult child = RunInChild([&] { return PlayInto(path); }, rlim_t(limit));
    if (limit < 44) {
      EXPECT_EQ(child.exitCode, 21) << "the header could not be written: EFBIG";
      EXPECT_NE(::access(path.c_str(), F_OK), 0) << "no file without a whole header";
      continue;
    }
    const std::vector<uint8_t> cut = ReadBytes(path);
    const size_t kept = std::min(limit - 44, data) & ~size_t(1);
    ASSERT_EQ(cut.size(), 44 + kept);
    EXPECT_EQ(Le32(cut, 4), 36 + kept) << "RIFF size";
    EXPECT_EQ(Le32(cut, 40), kept) << "data size";
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + 4, whole.begin()));
    EXPECT_TRUE(std::equal(cut.begin() + 8, cut.begin() + 40, whole.begin() + 8))
        << "the format as in the whole";
    EXPECT_TRUE(std::equal(cut.begin() + 44, cut.end(), whole.begin() + 44)) << "the samples before the cut";
    if (limit >= whole.size()) {
      EXPECT_EQ(child.exitCode, 0);
      EXPECT_EQ(child.err, "");
      continue;
    }
    EXPECT_EQ(child.exitCode, 2) << "failed, and counted once";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", double(kept / 2) / 48000.0);
    EXPECT_EQ(child.err, std::string(host::ProgramName()) + ": could not write the audio " + path + ": " +
                             std::strerror(EFBIG) + "; it ends after " + seconds + " s\n");
  }
}

}  // namespace
