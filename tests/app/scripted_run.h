// Runs the real program headless with a script and reads back its screenshots, and the
// picture facts the tests compare them with: colours of the BIOS palette and the text
// sampling of the driver's scaled text.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/content.h"
#include "png_image.h"
#include "run_program.h"
#include "scratch_dir.h"

// A fresh folder for scripts and screenshots, new at every call.
inline std::string TestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ScratchDir(std::string("q7_") + info->test_suite_name() + "_" + info->name());
}

struct ScriptedRun {
  ProgramRun run;
  std::string dir;
  RgbImage Shot(const std::string& name) const { return ReadPng(dir + name); }
};

// Writes `script` and runs q7 with it; "{dir}" in the script stands for the test folder.
inline ScriptedRun RunScript(std::string script, std::vector<std::string> extra = {}) {
  ScriptedRun r;
  r.dir = TestDir();
  for (size_t at; (at = script.find("{dir}")) != std::string::npos;) script.replace(at, 5, r.dir);
  for (std::string& e : extra)
    for (size_t at; (at = e.find("{dir}")) != std::string::npos;) e.replace(at, 5, r.dir);
  std::ofstream(r.dir + "script.txt") << script;
  std::vector<std::string> args = {"--headless", "--seed", "1", "--script", r.dir + "script.txt"};
  args.insert(args.end(), extra.begin(), extra.end());
  r.run = RunQ7(args, "2>" + ShellQuote(r.dir + "stderr.txt"));
  return r;
}

// The video BIOS default palette as the scan-out shows it (6-bit DAC values widened).
inline uint32_t Dac8(uint8_t r, uint8_t g, uint8_t b) {
  auto w = [](uint8_t v) { return uint32_t((v * 4) | (v >> 4)); };
  return w(r) << 16 | w(g) << 8 | w(b);
}
inline uint32_t DefaultColour(int index) {
  static const uint8_t ega[16][3] = {
      {0, 0, 0},          {0, 0, 0x2A},       {0, 0x2A, 0},       {0, 0x2A, 0x2A},
      {0x2A, 0, 0},       {0x2A, 0, 0x2A},    {0x2A, 0x15, 0},    {0x2A, 0x2A, 0x2A},
      {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
      {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
  static const uint8_t greys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                    0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  if (index < 16) return Dac8(ega[index][0], ega[index][1], ega[index][2]);
  if (index < 32) return Dac8(greys[index - 16], greys[index - 16], greys[index - 16]);
  return 0xFFFFFFFF;  // not needed by the tests
}

// The program's font, descrambled, for computing text pixels.
inline const uint8_t* Font() {
  static const uint8_t* font = [] {
    q7::ResetFont();
    q7::DescrambleFont();
    static uint8_t copy[2048];
    std::copy(q7::FontData(), q7::FontData() + 2048, copy);
    return copy;
  }();
  return font;
}

// Whether pixel (px, py) of the text box (x, y, width, height) is a glyph pixel: the driver's
// 16.16 sampling of a box with no clipping on its left and top.
inline bool GlyphPixel(const std::string& text, int x, int y, int width, int height, int px, int py) {
  const int32_t hstep = int32_t(text.size() * 8 * 65536) / width;
  const int32_t vstep = int32_t(8 * 65536) / height;
  const int gx = int((int64_t(px - x) * hstep) >> 16);
  const int gy = int((int64_t(py - y) * vstep) >> 16);
  const uint8_t ch = uint8_t(text[size_t(gx / 8)]);
  return (Font()[ch * 8 + gy] & (0x80 >> (gx % 8))) != 0;
}

// Counts the pixels of the box that differ from the text drawn in `fg` over `bg` (style 3),
// or, with bg = -1, glyph pixels that are not `fg` (style 1; background pixels not checked).
inline int TextMismatches(const RgbImage& img, const std::string& text, int x, int y, int width, int height,
                          uint32_t fg, int64_t bg) {
  int bad = 0;
  for (int py = y; py < y + height && py < img.height; ++py) {
    for (int px = x; px < x + width && px < img.width; ++px) {
      const bool glyph = GlyphPixel(text, x, y, width, height, px, py);
      if (glyph && img.At(px, py) != fg) ++bad;
      if (!glyph && bg >= 0 && img.At(px, py) != uint32_t(bg)) ++bad;
    }
  }
  return bad;
}

// Reads `count` characters of 1:1 text at (x, y) drawn in fg over bg: each cell is matched
// exactly against every glyph of the font; '?' where none matches.
inline std::string ReadText(const RgbImage& img, int x, int y, int count, uint32_t fg, uint32_t bg) {
  // Printable characters first, so that a blank cell reads as a space.
  std::vector<int> order;
  for (int ch = 32; ch < 127; ++ch) order.push_back(ch);
  for (int ch = 0; ch < 256; ++ch)
    if (ch < 32 || ch >= 127) order.push_back(ch);
  std::string out;
  for (int i = 0; i < count; ++i) {
    int found = -1;
    for (int ch : order) {
      if (found >= 0) break;
      bool ok = true;
      for (int r = 0; r < 8 && ok; ++r) {
        if (y + r >= img.height) break;
        for (int c = 0; c < 8 && ok; ++c) {
          const bool bit = Font()[ch * 8 + r] & (0x80 >> c);
          ok = img.At(x + i * 8 + c, y + r) == (bit ? fg : bg);
        }
      }
      if (ok) found = ch;
    }
    out += found < 0 ? '?' : char(found);
  }
  return out;
}
