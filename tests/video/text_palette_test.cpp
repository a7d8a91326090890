// Scaled text and the palette.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

#include "cpu_internal.h"
#include "modexkit/platform/ports.h"
#include "text_reference.h"
#include "video/text_rows.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace vga = platform::vga;
namespace scanout = platform::scanout;

class TextTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    SetMode(2);
    ClearPage(0, 1);
    // Glyph 'A': a frame; glyph 'B': alternating columns; glyph 'C': only column 4 of row 0.
    font_.assign(2048, 0);
    const uint8_t a[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
    for (int r = 0; r < 8; ++r) {
      font_['A' * 8 + r] = a[r];
      font_['B' * 8 + r] = 0xAA;
    }
    font_['C' * 8] = 0x08;
  }
  bool Glyph(char c, int gx, int gy) const { return font_[uint8_t(c) * 8 + gy] & (0x80 >> gx); }
  std::vector<uint8_t> font_;
};

TEST_F(TextTest, OneToOneAndDoubled) {
  DrawText(10, 10, 16, 8, kTextGlyph, font_.data(), 7, 3, "AB");
  DrawText(40, 40, 32, 16, kTextGlyph | kTextBackground, font_.data(), 7, 3, "AB");
  const scanout::Picture pic = scanout::ScanOut();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const char c = x < 8 ? 'A' : 'B';
      EXPECT_EQ(pic.IndexAt(10 + x, 10 + y), Glyph(c, x % 8, y) ? 7 : 1) << x << "," << y;
      for (int d = 0; d < 4; ++d)
        EXPECT_EQ(pic.IndexAt(40 + 2 * x + d % 2, 40 + 2 * y + d / 2), Glyph(c, x % 8, y) ? 7 : 3);
    }
  EXPECT_EQ(pic.IndexAt(26, 10), 1);
  EXPECT_EQ(pic.IndexAt(72, 40), 1);
}

TEST_F(TextTest, NinthRow) {
  DrawText(10, 10, 16, 8, kTextGlyph | kTextNinthRow | kTextUnderline, font_.data(), 7, 3, "BB");
  DrawText(50, 10, 16, 8, kTextBackground | kTextNinthRow, font_.data(), 7, 3, "BB");
  const scanout::Picture pic = scanout::ScanOut();
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(pic.IndexAt(10 + x, 18), 7);  // underline in the colour
    EXPECT_EQ(pic.IndexAt(50 + x, 18), 3);  // spacing line in the background
    EXPECT_EQ(pic.IndexAt(10 + x, 19), 1);
  }
}

TEST_F(TextTest, ShrunkAndClippedSampling) {
  // Box 6 wide for one character: glyph columns 0, 1, 2, 3, 5, 6.
  DrawText(100, 100, 6, 8, kTextGlyph | kTextBackground, font_.data(), 7, 3, "C");  // bit 4 only
  scanout::Picture pic = scanout::ScanOut();
  for (int x = 0; x < 6; ++x) EXPECT_EQ(pic.IndexAt(100 + x, 100), 3) << "column 4 is skipped";
  DrawText(100, 110, 7, 8, kTextGlyph | kTextBackground, font_.data(), 7, 3, "C");
  pic = scanout::ScanOut();
  int shown = 0;
  for (int x = 0; x < 7; ++x) shown += pic.IndexAt(100 + x, 110) == 7;
  EXPECT_EQ(shown, 1);

  // A 1:1 box starting 3 pixels left of the clip window shows glyph column 3 first.
  SetClipWindow(200, 0, 319, 199);
  DrawText(197, 50, 8, 8, kTextGlyph | kTextBackground, font_.data(), 7, 3, "C");
  pic = scanout::ScanOut();
  EXPECT_EQ(pic.IndexAt(199, 50), 1);
  EXPECT_EQ(pic.IndexAt(200, 50), 3);
  EXPECT_EQ(pic.IndexAt(201, 50), 7);  // glyph column 4
}

TEST_F(TextTest, NothingWithoutGlyphOrBackgroundFlags) {
  for (uint16_t flags : {uint16_t(0), kTextNinthRow, uint16_t(kTextNinthRow | kTextUnderline)}) {
    std::vector<vga::PortAccess> log;
    vga::TracePorts(&log);
    DrawText(0, 0, 64, 64, flags, font_.data(), 7, 3, "AB");
    vga::TracePorts(nullptr);
    EXPECT_TRUE(log.empty());
  }
  DrawText(0, 0, 0, 8, kTextGlyph, font_.data(), 7, 3, "AB");
  DrawText(0, 0, 8, 0, kTextGlyph, font_.data(), 7, 3, "AB");
  DrawText(0, 0, 8, 8, kTextGlyph, font_.data(), 7, 3, "");
  for (uint8_t v : scanout::ScanOut().index) ASSERT_EQ(v, 1);
}

TEST_F(TextTest, PlanarPassesAndPlaneCache) {
  // Box from column 13, 2 wide: passes for planes 1, 2, 3, 0 in this order, the last two with
  // no column to draw; the plane cache then names plane 0, which the card must hold.
  std::vector<vga::PortAccess> log;
  vga::TracePorts(&log);
  DrawText(13, 0, 2, 8, kTextGlyph | kTextBackground, font_.data(), 7, 3, "A");
  vga::TracePorts(nullptr);
  std::vector<uint8_t> masks;
  uint8_t index = 0;
  for (const auto& a : log) {
    if (a.port == 0x3C4) index = a.value;
    if (a.port == 0x3C5 && index == 2) masks.push_back(a.value);
  }
  EXPECT_EQ(masks, (std::vector<uint8_t>{0x02, 0x04, 0x08, 0x01}));
  EXPECT_EQ(VideoState.WritePlane, (13 + 3) % 4);
  EXPECT_EQ(vga::State().seq[2], 1 << VideoState.WritePlane);
  // A pixel drawn next trusts the cache: column 16 is in plane 0.
  VideoState.PutPixel(16, 20, 9);
  const scanout::Picture pic = scanout::ScanOut();
  EXPECT_EQ(pic.IndexAt(16, 20), 9);
  EXPECT_EQ(pic.IndexAt(13, 20), 1);
}

// The same stretched strings in the planar and the linear 320 × 200 layout look the same.
TEST_F(TextTest, PlanarAndLinearDrawTheSame) {
  const std::vector<uint8_t> font = RandomFont(3);
  auto draw = [&](uint16_t mode) {
    SetMode(mode);
    ClearPage(0, 1);
    SetClipWindow(5, 7, 300, 190);
    DrawText(-13, 3, 331, 37, kTextGlyph | kTextBackground, font.data(), 7, 3, "Mode X!");
    DrawText(17, 60, 50, 100, kTextGlyph | kTextNinthRow | kTextUnderline, font.data(), 9, 3, "ab");
    DrawText(100, 150, 13, 5, kTextBackground, font.data(), 7, 4, "wxyz");
    DrawText(280, 170, 90, 90, kTextGlyph | kTextBackground, font.data(), 10, 11, "Q");
    return scanout::ScanOut().index;
  };
  const auto planar = draw(2);
  const auto linear = draw(13);
  EXPECT_EQ(planar, linear);
  EXPECT_NE(std::count(planar.begin(), planar.end(), 7), 0);
}

// Text drawn pixel by pixel through the card's write path, each pixel with its own map mask:
// the twin of DrawText's row-at-a-time drawing.
void TextByPixels(int16_t x, int16_t y, uint16_t width, uint16_t height, uint16_t flags, const uint8_t* font,
                  uint8_t colour, uint8_t background, const std::string& text) {
  const int32_t rows = (flags & kTextNinthRow) ? 9 : 8;
  if (flags & kTextNinthRow) height = uint16_t(height + height / 8);
  const ClipRect& c = VideoState.ClipWindow;
  const int32_t hstep = int32_t(text.size() * 8 * 65536) / width, vstep = rows * 65536 / height;
  for (int32_t py = std::max<int32_t>(y, c.y1); py <= std::min<int32_t>(y + height - 1, c.y2); ++py) {
    const int32_t gy = ((py - y) * vstep) >> 16;
    for (int32_t px = std::max<int32_t>(x, c.x1); px <= std::min<int32_t>(x + width - 1, c.x2); ++px) {
      const int32_t gx = ((px - x) * hstep) >> 16;
      const bool glyph = gy == 8 ? (flags & kTextUnderline) != 0
                                 : (font[uint8_t(text[size_t(gx / 8)]) * 8 + gy] & (0x80 >> (gx % 8))) != 0;
      if (!(flags & (glyph ? kTextGlyph : kTextBackground))) continue;
      const uint16_t row = uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[py]);
      if (!VideoState.PlanarLayout) {
        vga::WriteVideo(uint16_t(row + px), glyph ? colour : background);  // linear: one byte per pixel
        continue;
      }
      platform::OutW(0x3C4, uint16_t(0x0002 | (0x100 << (px & 3))));
      vga::WriteVideo(uint16_t(row + px / 4), glyph ? colour : background);
    }
  }
}

// Random boxes, strings, clip windows and write-path states (plain, bit mask, logic operation,
// set/reset, chain-4 switched) over random plane contents and latches, in the planar and the
// linear layout: the same plane bytes as the twin.
TEST_F(TextTest, RowsEqualPixelByPixelTwin) {
  const std::vector<uint8_t> font = RandomFont(11);
  std::mt19937 rng(5);
  struct WriteState {
    uint8_t setResetEnable, rotateLogic, mode, bitMask, memoryMode;
  };
  const WriteState states[] = {{0, 0, 0, 0xFF, 0x06},    {0, 0, 0, 0x3C, 0x06}, {0, 0x18, 0, 0xFF, 0x06},
                               {0x05, 0, 0, 0xFF, 0x06}, {0, 0, 0, 0xFF, 0x0E}, {0, 0, 2, 0xFF, 0x06}};
  auto before = std::make_unique<vga::VgaState>(), twin = std::make_unique<vga::VgaState>();
  for (int n = 0; n < 600; ++n) {
    // The planar and the linear 320 x 200 mode by turns; the linear one's plain state is chain-4.
    const bool linear = n % 2 != 0;
    SetMode(linear ? 13 : 2);
    SetActivePage(uint16_t(rng() % 2));
    const auto clipY1 = int16_t(rng() % 80);
    SetClipWindow(int16_t(rng() % 100), clipY1, int16_t(150 + rng() % 200), int16_t(100 + rng() % 120));
    const auto x = int16_t(int(rng() % 400) - 40), y = int16_t(int(rng() % 240) - 20);
    // Now and then a page whose plane rows run past the end of the 64 KB plane within the box.
    if (rng() % 3 == 0)
      VideoState.ActivePageOffset =
          uint16_t(0x10000 - VideoState.BytesPerLine * (std::max<int>(y, clipY1) + rng() % 8) - rng() % 80);
    const auto width = uint16_t(1 + rng() % 300), height = uint16_t(1 + rng() % 90);
    const auto flags = uint16_t(rng() % 16);
    std::string text(1 + rng() % 12, ' ');
    for (char& ch : text) ch = char(rng());
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 0x10000; ++i) vga::State().planes[p][i] = uint8_t(rng());
    (void)vga::ReadVideo(uint16_t(rng()));  // latches from somewhere
    // Half the cases in the plain state, which the fast path takes.
    const size_t state = rng() % 2 ? 0 : rng() % std::size(states);
    const WriteState& st = states[state];
    platform::OutW(0x3CE, uint16_t(0x0A00));  // set/reset value
    platform::OutW(0x3CE, uint16_t(st.setResetEnable << 8 | 0x01));
    platform::OutW(0x3CE, uint16_t(st.rotateLogic << 8 | 0x03));
    platform::OutW(0x3CE, uint16_t(st.mode << 8 | 0x05));
    platform::OutW(0x3CE, uint16_t(st.bitMask << 8 | 0x08));
    platform::OutW(0x3C4, uint16_t((linear ? st.memoryMode ^ 0x08 : st.memoryMode) << 8 | 0x04));
    *before = vga::State();
    TextByPixels(x, y, width, height, flags, font.data(), 7, 3, text);
    *twin = vga::State();
    vga::State() = *before;
    DrawText(x, y, width, height, flags, font.data(), 7, 3, text);
    for (int p = 0; p < 4; ++p) {
      ASSERT_EQ(0, std::memcmp(twin->planes[p], vga::State().planes[p], 0x10000))
          << "case " << n << " plane " << p << " state " << state;
    }
  }
}

// The direct paths against the slow twin in every mode of the table: random strings (some
// past the 255 characters drawn), boxes stretched and shrunk, all sixteen flag combinations,
// clip windows, pages (some whose rows wrap the 64 KB window) and colours over random plane
// contents and latches, mostly with the plain write and now and then with another write state.
// The whole card (planes, latches, registers), the port writes and the driver state must agree.
TEST_F(TextTest, EqualsSlowTwinInEveryMode) {
  static_assert(std::is_trivially_copyable_v<VideoStateRec>);
  // Every row store this machine can run, each against the same slow twin.
  for (const modexkit::cpu::VectorPath path : modexkit::cpu::kVectorPaths) {
    if (!modexkit::cpu::ForceVectorPath(path)) continue;
    SCOPED_TRACE(modexkit::cpu::VectorPathName(path));
    std::mt19937 rng(17);
    const std::vector<uint8_t> font = RandomFont(13);
    std::vector<uint8_t> noise(8 * vga::kPlaneSize);
    for (uint8_t& b : noise) b = uint8_t(rng());
    struct WriteState {
      uint8_t setResetEnable, rotateLogic, mode, bitMask;
    };
    const WriteState others[] = {{0, 0, 0, 0x3C},    {0, 0x18, 0, 0xFF}, {0x05, 0, 0, 0xFF}, {0, 0, 2, 0xFF},
                                 {0, 0x03, 0, 0xFF}, {0, 0, 1, 0xFF},    {0, 0, 3, 0xFF}};
    // Heights that stretch, shrink, and one whose ninth row wraps the grown height to 0.
    const uint16_t heights[] = {1, 5, 7, 8, 9, 12, 16, 37, 100, 58255};
    auto card = std::make_unique<vga::VgaState>(), twin = std::make_unique<vga::VgaState>();
    VideoStateRec driver, twinDriver;
    int drawn = 0;
    for (uint16_t mode = 1; mode <= VideoState.ModeCount; ++mode) {
      SetMode(mode);
      const int32_t sw = VideoState.ScreenWidth, sh = VideoState.ScreenHeight;
      for (int n = 0; n < 16; ++n) {
        SetActivePage(uint16_t(rng() % VideoState.PageCount));
        if (rng() % 2) {
          SetClipWindow(0, 0, 32767, 32767);
        } else {
          const auto cx = int16_t(int32_t(rng() % uint32_t(sw)) - 20),
                     cy = int16_t(int32_t(rng() % uint32_t(sh)) - 20);
          SetClipWindow(cx, cy, int16_t(cx + int32_t(rng() % uint32_t(sw))),
                        int16_t(cy + int32_t(rng() % uint32_t(sh))));
        }
        std::string text(rng() % 8 == 0 ? 250 + rng() % 20 : 1 + rng() % 40, ' ');
        for (char& ch : text) ch = char(rng());
        // Boxes from a little left of and above the clip window to its far edge.
        const ClipRect& clip = VideoState.ClipWindow;
        const auto x = int16_t(clip.x1 - 40 + int32_t(rng() % uint32_t(clip.x2 - clip.x1 + 41)));
        const auto y = int16_t(clip.y1 - 20 + int32_t(rng() % uint32_t(clip.y2 - clip.y1 + 21)));
        // Now and then a page whose rows run past the end of the 64 KB window within the box.
        const uint32_t pitch = VideoState.BytesPerLine;
        if (rng() % 4 == 0)
          VideoState.ActivePageOffset = uint16_t(
              0x10000 - pitch * (uint32_t(std::max<int32_t>(y, clip.y1)) + rng() % 8) - rng() % pitch);
        // Widths around the string's own, from shrunk to stretched, now and then one pixel,
        // and often the string's own 8 pixels a character.
        const uint32_t shape = rng() % 10;
        const auto width = uint16_t(shape == 0  ? 1
                                    : shape < 4 ? 8 * text.size()
                                                : 1 + rng() % (8 * std::min<size_t>(text.size(), 60) * 3));
        const uint16_t height = heights[rng() % std::size(heights)];
        const auto flags = uint16_t(rng() % 16);
        const auto colour = uint16_t(rng()), background = uint16_t(rng());
        std::memcpy(vga::State().planes, noise.data() + rng() % (4 * vga::kPlaneSize), 4 * vga::kPlaneSize);
        (void)vga::ReadVideo(uint16_t(rng()));  // latches from somewhere
        if (rng() % 4 == 0) {
          const WriteState& st = others[rng() % std::size(others)];
          platform::OutW(0x3CE, 0x0A00);  // set/reset value
          platform::OutW(0x3CE, uint16_t(st.setResetEnable << 8 | 0x01));
          platform::OutW(0x3CE, uint16_t(st.rotateLogic << 8 | 0x03));
          platform::OutW(0x3CE, uint16_t(st.mode << 8 | 0x05));
          platform::OutW(0x3CE, uint16_t(st.bitMask << 8 | 0x08));
        }
        if (rng() % 5 == 0) platform::OutW(0x3C4, uint16_t((rng() & 0x0F) << 8 | 0x02));  // another map mask
        std::memcpy(card.get(), &vga::State(), sizeof(vga::VgaState));
        std::memcpy(&driver, &VideoState, sizeof driver);
        // Every other case untraced: the port writes then need only leave the same registers.
        const bool traced = n % 2 == 0;
        std::vector<vga::PortAccess> twinLog, log;
        vga::TracePorts(traced ? &twinLog : nullptr);
        reference::DrawText(x, y, width, height, flags, font.data(), colour, background, text);
        vga::TracePorts(nullptr);
        std::memcpy(twin.get(), &vga::State(), sizeof(vga::VgaState));
        std::memcpy(&twinDriver, &VideoState, sizeof twinDriver);
        std::memcpy(&vga::State(), card.get(), sizeof(vga::VgaState));
        std::memcpy(&VideoState, &driver, sizeof driver);
        vga::TracePorts(traced ? &log : nullptr);
        DrawText(x, y, width, height, flags, font.data(), colour, background, text);
        vga::TracePorts(nullptr);
        const std::string what = "mode " + std::to_string(mode) + " case " + std::to_string(n);
        for (int p = 0; p < 4; ++p)
          ASSERT_EQ(0, std::memcmp(twin->planes[p], vga::State().planes[p], vga::kPlaneSize))
              << what << " plane " << p;
        ASSERT_EQ(0, std::memcmp(twin.get(), &vga::State(), sizeof(vga::VgaState))) << what << " registers";
        ASSERT_EQ(0, std::memcmp(&twinDriver, &VideoState, sizeof twinDriver)) << what << " driver state";
        ASSERT_EQ(FormatTrace(twinLog), FormatTrace(log)) << what;
        drawn += std::memcmp(twin->planes, card->planes, 4 * vga::kPlaneSize) != 0;
      }
      platform::OutW(0x3CE, 0xFF08);  // back to the plain write for the next mode's set-up
      platform::OutW(0x3CE, 0x0005);
      platform::OutW(0x3CE, 0x0003);
      platform::OutW(0x3CE, 0x0001);
    }
    EXPECT_GT(drawn, int(VideoState.ModeCount) * 8);  // most cases draw something
  }
  modexkit::cpu::ResetVectorPath();
}

TEST_F(VideoTest, PaletteRoundTripAndDefaults) {
  // Before any mode: whatever the DAC holds, widened from 6 bits (0EEh is no widened value).
  std::vector<uint8_t> pal(768, 0xEE);
  GetPalette(pal.data());
  for (int i = 0; i < 768; ++i) {
    const uint8_t v = vga::State().dac[i / 3][i % 3];
    ASSERT_EQ(pal[size_t(i)], uint8_t(v * 4 | v / 16)) << i;
  }
  SetMode(2);
  GetPalette(pal.data());
  const std::pair<int, std::array<uint8_t, 3>> defaults[] = {
      {1, {0x00, 0x00, 0xAA}},   {6, {0xAA, 0x55, 0x00}},  {15, {0xFF, 0xFF, 0xFF}}, {17, {0x14, 0x14, 0x14}},
      {32, {0x00, 0x00, 0xFF}},  {33, {0x41, 0x00, 0xFF}}, {40, {0xFF, 0x00, 0x00}}, {56, {0x7D, 0x7D, 0xFF}},
      {247, {0x2C, 0x30, 0x41}}, {248, {0, 0, 0}}};
  for (const auto& [i, rgb] : defaults)
    EXPECT_EQ((std::array<uint8_t, 3>{pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]}), rgb) << i;

  for (int i = 0; i < 768; ++i) pal[size_t(i)] = uint8_t(i * 7);
  pal[0] = 255;
  pal[1] = 130;
  pal[2] = 3;
  SetPalette(pal.data());
  EXPECT_EQ(vga::State().dac[0][0], 63);
  EXPECT_EQ(vga::State().dac[0][1], 32);
  EXPECT_EQ(vga::State().dac[0][2], 0);
  EXPECT_EQ(vga::State().dac[255][2], uint8_t(767 * 7) / 4);
  std::vector<uint8_t> back(768);
  GetPalette(back.data());
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 130);
  EXPECT_EQ(back[2], 0);
  for (int i = 0; i < 768; ++i) {
    const uint8_t v = pal[size_t(i)] / 4;
    ASSERT_EQ(back[size_t(i)], uint8_t(v * 4 | v / 16)) << i;
  }
}

}  // namespace
