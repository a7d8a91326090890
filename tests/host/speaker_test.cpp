// The PC speaker heard through its WAV: timer channel 2 and the gate bits of port 61h driven at
// known emulated times, the file read back, and pitch and timing measured from its zero
// crossings. Expected values come from the timer's facts: 1193182 Hz divided by the count
// (0 standing for 65536), sound only while bits 0 and 1 of port 61h are both set, mode 3 high
// for the larger half of an odd count, a rising gate restarting the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/core/audio.h"
#include "zfbios_internal.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfbios.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "scratch_dir.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr double kClockHz = 1193182.0;
constexpr double kRate = 48000.0;
constexpr uint64_t kFrameMicros = 14286;  // a 70 Hz frame: the host renders once per frame

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The samples of a mono 16-bit 48000 Hz PCM WAV, read chunk by chunk.
std::vector<int16_t> ReadWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return samples;
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVE", 4), 0);
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le32(b, at + 4);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
      fmt = true;
      EXPECT_EQ(Le16(b, at + 8), 1);   // PCM
      EXPECT_EQ(Le16(b, at + 10), 1);  // mono
      EXPECT_EQ(Le32(b, at + 12), 48000u);
      EXPECT_EQ(Le16(b, at + 22), 16);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      EXPECT_TRUE(fmt);
      EXPECT_EQ(at + 8 + size, b.size());
      for (size_t i = at + 8; i + 1 < at + 8 + size; i += 2) samples.push_back(int16_t(Le16(b, i)));
    }
    at += 8 + size;
  }
  return samples;
}

// Zero crossings in samples (sample n stands at n + 0.5), interpolated between the non-zero
// samples on either side.
std::vector<double> Crossings(const std::vector<int16_t>& s, size_t from, size_t to) {
  std::vector<double> out;
  long last = -1;
  for (size_t i = from; i < to && i < s.size(); ++i) {
    if (s[i] == 0) continue;
    if (last >= 0 && (s[i] > 0) != (s[size_t(last)] > 0)) {
      const double a = s[size_t(last)], b = s[i];
      out.push_back(double(last) + 0.5 + (double(i) - double(last)) * a / (a - b));
    }
    last = long(i);
  }
  return out;
}

double SampleAt(double ms) { return ms * kRate / 1000.0; }

enum class Do { Tone, Count, Bits, UnitOn, UnitOff };
struct Step {
  double ms;
  Do what;
  uint32_t value = 0;
};
struct Sound {
  double onMs, offMs;
  double hz;  // 0: the speaker moves but holds a level, no tone
};
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Sound> sounds;  // empty: nothing may cross zero
  double endMs = 700;
};

class Speaker : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = ScratchDir("q7_speaker") + info->name() + ".wav";
  }
  // A machine just switched on at emulated time 0, its speaker going into the WAV.
  void Begin() {
    clock_ = platform::VirtualClock();
    platform::SetHostLink(&clock_);
    platform::ResetRuntime();
    platform::PowerOn();
    zfbios::ResetInputUnit();
    ASSERT_TRUE(modexkit::host::StartAudioFile(path_));
  }
  void TearDown() override { platform::SetHostLink(nullptr); }

  // Emulated time passes frame by frame with a safe point at each, as a host moves it; the
  // port writes between fall in the middle of frames.
  void RunTo(uint64_t micros) {
    for (;;) {
      const uint64_t next = (clock_.NowMicros() / kFrameMicros + 1) * kFrameMicros;
      if (next > micros) break;
      clock_.WaitUntilMicros(next);
      platform::SafePoint();
    }
    clock_.WaitUntilMicros(micros);
  }
  static uint64_t Micros(double ms) { return uint64_t(std::llround(ms * 1000.0)); }

  static void Tone(uint32_t count) {
    platform::OutB(0x43, 0xB6);  // channel 2, low then high byte, mode 3
    platform::OutB(0x42, uint8_t(count));
    platform::OutB(0x42, uint8_t(count >> 8));
  }
  static void Bits(uint8_t bits) { platform::OutB(0x61, uint8_t((platform::InB(0x61) & ~3) | bits)); }

  void Play(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      RunTo(Micros(s.ms));
      switch (s.what) {
        case Do::Tone:
          Tone(s.value);
          break;
        case Do::Count:  // a new count alone: the mode and the byte order stay
          platform::OutB(0x42, uint8_t(s.value));
          platform::OutB(0x42, uint8_t(s.value >> 8));
          break;
        case Do::Bits:
          Bits(uint8_t(s.value));
          break;
        case Do::UnitOn:
          zfbios::SpeakerSwitch(true);
          break;
        case Do::UnitOff:
          zfbios::SpeakerSwitch(false);
          break;
      }
    }
  }
  std::vector<int16_t> Finish(double endMs) {
    RunTo(Micros(endMs));
    EXPECT_TRUE(modexkit::host::FinishAudio(Micros(endMs)));
    return ReadWav(path_);
  }

  platform::VirtualClock clock_;
  std::string path_;
};

TEST_F(Speaker, PitchAndOnOffTimesFollowTheCountAndTheGateBits) {
  const std::vector<Case> cases = {
      {"A 440 Hz",
       {{0, Do::Tone, 2711}, {123.4, Do::Bits, 3}, {623.4, Do::Bits, 0}},
       {{123.4, 623.4, kClockHz / 2711}}},
      {"count 0 is 65536",
       {{0, Do::Tone, 0}, {100.7, Do::Bits, 3}, {1600.3, Do::Bits, 0}},
       {{100.7, 1600.3, kClockHz / 65536}},
       1700},
      {"1 kHz",
       {{0, Do::Tone, 1193}, {33.3, Do::Bits, 3}, {333.3, Do::Bits, 0}},
       {{33.3, 333.3, kClockHz / 1193}}},
      {"8 kHz",
       {{0, Do::Tone, 149}, {40.1, Do::Bits, 3}, {90.2, Do::Bits, 0}},
       {{40.1, 90.2, kClockHz / 149}}},
      // A count of 1 holds OUT high: the cone is pushed out and stays there.
      {"count 1", {{0, Do::Tone, 1}, {200.5, Do::Bits, 3}, {400.9, Do::Bits, 0}}, {{200.5, 400.9, 0}}},
      // 596591 Hz: nothing of it is a tone one can hear.
      {"count 2", {{0, Do::Tone, 2}, {200.5, Do::Bits, 3}, {400.9, Do::Bits, 0}}, {}},
      {"gate only", {{0, Do::Tone, 2711}, {100.1, Do::Bits, 1}, {500.1, Do::Bits, 0}}, {}},
      {"speaker data only", {{0, Do::Tone, 2711}, {100.1, Do::Bits, 2}, {500.1, Do::Bits, 0}}, {}},
      {"neither", {{0, Do::Tone, 2711}, {100.1, Do::Bits, 0}}, {}},
      {"two beeps",
       {{0, Do::Tone, 1193},
        {50.3, Do::Bits, 3},
        {150.6, Do::Bits, 0},
        {250, Do::Tone, 2711},
        {300.2, Do::Bits, 3},
        {410.8, Do::Bits, 2},
        {420.8, Do::Bits, 0}},
       {{50.3, 150.6, kClockHz / 1193}, {300.2, 410.8, kClockHz / 2711}}},
      // The input unit's switch sets mode 0 (OUT low, a level) until a mode 3 count comes.
      {"through the input unit",
       {{100.1, Do::UnitOn}, {130.5, Do::Tone, 1193}, {380.2, Do::UnitOff}},
       {{100.1, 380.2, kClockHz / 1193}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Begin();
    Play(c.steps);
    const std::vector<int16_t> s = Finish(c.endMs);
    ASSERT_EQ(s.size(), size_t(std::llround(SampleAt(c.endMs))));
    if (c.sounds.empty()) {
      EXPECT_TRUE(Crossings(s, 0, s.size()).empty());
      continue;
    }
    size_t from = 0;
    for (const Sound& sound : c.sounds) {
      const double on = SampleAt(sound.onMs), off = SampleAt(sound.offMs);
      size_t first = from, last = 0;
      while (first < s.size() && s[first] == 0) ++first;
      for (size_t i = first; i < s.size() && double(i) < off + 3; ++i)
        if (s[i] != 0) last = i;
      EXPECT_NEAR(double(first), on, 2.0);
      EXPECT_NEAR(double(last) + 1, off, 2.0);
      const std::vector<double> x = Crossings(s, first, last + 1);
      if (sound.hz == 0) {
        EXPECT_TRUE(x.empty()) << x.size() << " crossings";
        EXPECT_GT(s[(first + last) / 2], 0);
      } else {
        ASSERT_GE(x.size(), 10u);
        const double hz = double(x.size() - 1) / 2 / ((x.back() - x.front()) / kRate);
        EXPECT_NEAR(hz, sound.hz, sound.hz * 0.01);
      }
      from = last + 1;
    }
    EXPECT_TRUE(Crossings(s, from, s.size()).empty()) << "sound after the last switch-off";
  }
}

// The wave's phase is the counter's: clearing bit 1 alone lets the counter run on, a rising
// gate starts a new period with OUT high, and a count written while counting takes over only
// when the current half-cycle ends.
TEST_F(Speaker, PhaseFollowsTheCounterAcrossSwitching) {
  constexpr int64_t kCount = 2711, kHigh = 1356, kNewCount = 1193;  // odd: high 1356, low 1355
  auto clocks = [](double ms) { return int64_t(Micros(ms) * 1193182 / 1000000); };
  auto samples = [](int64_t clock) { return double(clock) * kRate / kClockHz; };
  // The distance of a crossing from the nearest edge of a wave that starts high at `origin`.
  auto offGrid = [&](double x, int64_t origin) {
    double best = 1e9;
    const double p = samples(kCount), h = samples(kHigh), o = samples(origin);
    const double k = std::floor((x - o) / p);
    for (double e : {o + k * p, o + k * p + h, o + (k + 1) * p, o + (k + 1) * p + h})
      best = std::min(best, std::fabs(x - e));
    return best;
  };
  Begin();
  Play({{0, Do::Tone, kCount},
        {100, Do::Bits, 3},
        {200.05, Do::Bits, 1},
        {300.52, Do::Bits, 3},
        {400, Do::Bits, 2},
        {450.3, Do::Bits, 3},
        {500.77, Do::Count, kNewCount},
        {600, Do::Bits, 0}});
  const std::vector<int16_t> s = Finish(650);
  const int64_t start = clocks(100), restart = clocks(450.3);
  // A wave that started anew at either switch would be far off the grid it should keep.
  ASSERT_GT(offGrid(SampleAt(300.52), start), 10.0);
  ASSERT_GT(offGrid(SampleAt(450.3), start), 10.0);

  auto within = [&](double fromMs, double toMs) {
    return Crossings(s, size_t(SampleAt(fromMs)) + 1, size_t(SampleAt(toMs)));
  };
  const std::vector<double> first = within(100, 200.05), second = within(300.52, 400);
  ASSERT_GT(first.size(), 80u);
  ASSERT_GT(second.size(), 80u);
  for (double x : first) EXPECT_LT(offGrid(x, start), 1.0) << x;
  for (double x : second) EXPECT_LT(offGrid(x, start), 1.0) << "bit 1 alone stopped the counter at " << x;
  const std::vector<double> third = within(450.3, 500.77);
  ASSERT_GT(third.size(), 40u);
  for (double x : third) EXPECT_LT(offGrid(x, restart), 1.0) << "the gate did not restart the count at " << x;

  const std::vector<double> fourth = within(500.77, 600);
  ASSERT_GT(fourth.size(), 100u);
  EXPECT_LT(offGrid(fourth[0], restart), 1.0) << "the half-cycle under way was cut short";
  for (size_t i = 1; i < fourth.size(); ++i)
    EXPECT_NEAR(fourth[i] - fourth[i - 1], samples(kNewCount) / 2, 1.0) << i;
}

// The window's sound device: the driver SDL_AUDIODRIVER names (SDL's "dummy" plays the queue
// silently), one that does not exist, and whatever this machine has. None of them fails the run,
// changes the file, writes a file of its own into the current folder, or says more than one line.
TEST_F(Speaker, TheSoundDeviceNeverFailsTheRunNorLeavesFiles) {
  const std::string folder = ScratchDir("q7_speaker_device");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  const std::string savedDriver = saved ? saved : "";
  struct Row {
    const char* driver;  // nullptr: unset
    int mostLines, leastLines;
  };
  for (const Row& row : {Row{"dummy", 0, 0}, Row{"no-such-driver", 1, 1}, Row{nullptr, 1, 0}}) {
    SCOPED_TRACE(row.driver ? row.driver : "(unset)");
    if (row.driver)
      setenv("SDL_AUDIODRIVER", row.driver, 1);
    else
      unsetenv("SDL_AUDIODRIVER");
    Begin();
    modexkit::host::UseAudioDevice();
    ::testing::internal::CaptureStderr();
    Play({{0, Do::Tone, 1193}, {50.5, Do::Bits, 3}, {250.5, Do::Bits, 0}});
    const std::vector<int16_t> s = Finish(300);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const long lines = std::count(err.begin(), err.end(), '\n');
    EXPECT_LE(lines, row.mostLines) << err;
    EXPECT_GE(lines, row.leastLines) << err;
    EXPECT_EQ(s.size(), 14400u);
    EXPECT_NEAR(double(Crossings(s, 0, s.size()).size()), 2 * 200 * kClockHz / 1193 / 1000, 2.0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  if (saved)
    setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  std::filesystem::current_path(before);
}

}  // namespace

namespace {

// The WAV header of mono 16-bit PCM at 48000 Hz, byte for byte, for data lengths at the edges:
// none, one sample, the largest a RIFF size can count, and the stream length of a file that
// is still being written.
TEST(WavFile, HeaderFieldsForEveryLength) {
  for (uint32_t data : {0u, 2u, 0xFFFFFFFFu - 36, 0xFFFFFFFFu}) {
    uint8_t h[44];
    modexkit::host::WavHeader(data, h);
    const std::vector<uint8_t> b(h, h + 44);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(b, 4), data == 0xFFFFFFFFu ? 0xFFFFFFFFu : data + 36) << data;
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(b, 16), 16u);
    EXPECT_EQ(Le16(b, 20), 1);       // PCM
    EXPECT_EQ(Le16(b, 22), 1);       // one channel
    EXPECT_EQ(Le32(b, 24), 48000u);  // samples a second
    EXPECT_EQ(Le32(b, 28), 96000u);  // bytes a second
    EXPECT_EQ(Le16(b, 32), 2);       // bytes a sample frame
    EXPECT_EQ(Le16(b, 34), 16);      // bits a sample
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(Le32(b, 40), data);
  }
}

// Sample n covers [n, n + 1) / 48000 s: a run that ends at T holds the samples that ended by
// then, one more each 20.83 microseconds.
TEST_F(Speaker, ARunHoldsEverySampleThatEndedByItsEnd) {
  for (uint64_t end : {0u, 20u, 21u, 41u, 42u, 1000u, 14286u, 14287u, 700000u}) {
    Begin();
    RunTo(end);
    ASSERT_TRUE(modexkit::host::FinishAudio(end));
    EXPECT_EQ(ReadWav(path_).size(), end * 48000 / 1000000) << end;
  }
}

}  // namespace
