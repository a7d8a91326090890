// A freshly powered-on PC with the video driver started, and helpers to read what it shows.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "platform/vga/vga.h"

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetRuntime();
    platform::SetHostLink(&clock_);
    platform::PowerOn();
    zfmx2::VideoState = zfmx2::VideoStateRec{};
    zfmx2::DriverInit();
  }
  void TearDown() override {
    platform::vga::TracePorts(nullptr);
    platform::SetHostLink(nullptr);
  }
  platform::VirtualClock clock_;
};

// A font of random glyphs: every bit position matters, so a wrong bit order or row shows.
inline std::vector<uint8_t> RandomFont(uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> font(2048);
  for (auto& b : font) b = uint8_t(rng());
  return font;
}

// Port accesses as "w3C4:02 r3C5:0E ..." for readable comparisons.
inline std::string FormatTrace(const std::vector<platform::vga::PortAccess>& log) {
  std::string s;
  char buf[16];
  for (const auto& a : log) {
    std::snprintf(buf, sizeof buf, "%c%03X:%02X ", a.write ? 'w' : 'r', a.port, a.value);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

inline std::string Compact(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}
