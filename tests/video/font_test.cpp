// The built-in font: where the video BIOS says it is, what its glyphs look like, and strings
// printed with it in a planar and a linear mode, read back from the scanned-out picture.
#include <string>

#include "modexkit/zfmx2/font.h"
#include "modexkit/platform/interrupts.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace scanout = platform::scanout;

struct FontAnswer {
  platform::FarPtr at;
  uint16_t cx;
  uint8_t dl;
};

FontAnswer AskBios(uint8_t bh) {
  platform::Regs r;
  r.ax = 0x1130;
  r.bx = uint16_t(bh << 8);
  r.es = 0x1234;
  r.bp = 0x5678;
  r.cx = 0xABCD;
  r.dx = 0xEEEE;
  platform::Intr(0x10, r);
  return {platform::FarPtr(r.es, r.bp), r.cx, r.dl()};
}

std::vector<uint8_t> Bytes(platform::FarPtr at, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(platform::Peek8(at + i));
  return out;
}

TEST_F(VideoTest, TheBiosPointsAtTheKitsFontInBothHalves) {
  const std::vector<uint8_t> kit(Font8x8(), Font8x8() + 2048);
  const std::vector<uint8_t> low(kit.begin(), kit.begin() + 1024), high(kit.begin() + 1024, kit.end());

  // Text mode 3 after power-on: 16-line characters on the screen, 25 rows.
  FontAnswer a = AskBios(0x03);
  EXPECT_EQ(a.at, kFontAddress);
  EXPECT_EQ(a.cx, 16);
  EXPECT_EQ(a.dl, 24);
  EXPECT_EQ(Bytes(a.at, 1024), low);
  EXPECT_EQ(Bytes(kFontAddress, 2048), kit) << "one table, so that glyph c is 8c bytes from its start";
  a = AskBios(0x04);
  EXPECT_EQ(Bytes(a.at, 1024), high);
  EXPECT_EQ(Bytes(platform::FarPtr(0xF000, 0xFA6E), 1024), low)
      << "the system BIOS's place of the first half";

  // Mode 13h's characters are 8 lines high, still 25 rows.
  SetModeBySize(320, 200, 0);
  ASSERT_NE(VideoState.CurrentMode, 0);
  a = AskBios(0x03);
  EXPECT_EQ(a.at, kFontAddress);
  EXPECT_EQ(a.cx, 8);
  EXPECT_EQ(a.dl, 24);
  EXPECT_EQ(AskBios(0x04).at, kFontAddress + 1024);

  // BH 0 and 1 give vectors 1Fh and 43h; the 8x14 and 8x16 fonts are not fitted.
  platform::SetVector(0x1F, platform::FarPtr(0x2000, 0x0010));
  platform::SetVector(0x43, platform::FarPtr(0x3000, 0x0020));
  EXPECT_EQ(AskBios(0x00).at, platform::FarPtr(0x2000, 0x0010));
  EXPECT_EQ(AskBios(0x01).at, platform::FarPtr(0x3000, 0x0020));
  for (uint8_t bh : {0x02, 0x05, 0x06, 0x07}) {
    a = AskBios(bh);
    EXPECT_EQ(a.at, platform::FarPtr(0x1234, 0x5678)) << int(bh);
    EXPECT_EQ(a.cx, 0xABCD) << int(bh);
  }
}

// Each row as the character looks, '#' a set pixel.
std::vector<std::string> Picture(uint8_t c) {
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) row += (Font8x8()[c * 8 + y] & (0x80 >> x)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(BuiltInFont, GlyphsLookLikeTheirCharacters) {
  const std::vector<std::string> blank(8, "........");
  EXPECT_EQ(Picture(' '), blank);
  EXPECT_EQ(Picture(0x00), blank);
  EXPECT_EQ(Picture(0xFF), blank) << "code page 437's no-break space";
  EXPECT_EQ(Picture(0xDB), std::vector<std::string>(8, "########")) << "full block";
  EXPECT_EQ(Picture('A'), (std::vector<std::string>{"..###...", ".##.##..", "##...##.", "#######.",
                                                    "##...##.", "##...##.", "##...##.", "........"}));
  EXPECT_EQ(Picture('_').back(), "########") << "the underscore sits on the bottom row";
  // Box lines run through the cell to its edges, so that neighbours join: horizontal on one row
  // from edge to edge, vertical in the same two columns on every row.
  const std::vector<std::string> horizontal = {"........", "........", "........", "........",
                                               "########", "........", "........", "........"};
  EXPECT_EQ(Picture(0xC4), horizontal);
  EXPECT_EQ(Picture(0xB3), std::vector<std::string>(8, "...##..."));
  std::vector<std::string> cross(8, "...##...");
  cross[4] = "########";
  EXPECT_EQ(Picture(0xC5), cross);
  std::vector<std::string> corner = {"........", "........", "........", "........",
                                     "...#####", "...##...", "...##...", "...##..."};
  EXPECT_EQ(Picture(0xDA), corner) << "down and right";
}

class DrawStringTest : public VideoTest, public ::testing::WithParamInterface<int> {};

TEST_P(DrawStringTest, PrintsTheGlyphsAtTheirSizeOnPlanarAndLinearScreens) {
  SetModeBySize(320, 200, uint16_t(GetParam()));
  ASSERT_NE(VideoState.CurrentMode, 0);
  ASSERT_EQ(VideoState.PlanarLayout != 0, GetParam() == 1);
  ClearPage(0, 1);
  const std::string text = "A\xC4\xB3 7";
  DrawString(13, 21, text, 14);       // left to right at (13, 21), glyph pixels only
  DrawString(300, 100, "xyz", 9, 5);  // with its background, and cut at the right edge
  const scanout::Picture pic = scanout::ScanOut();
  for (int y = 19; y < 31; ++y)
    for (int x = 11; x < 13 + 8 * int(text.size()) + 2; ++x) {
      const int gx = x - 13, gy = y - 21;
      const bool inside = gx >= 0 && gy >= 0 && gy < 8 && gx < 8 * int(text.size());
      const bool set = inside && (Font8x8()[uint8_t(text[size_t(gx / 8)]) * 8 + gy] & (0x80 >> (gx % 8)));
      ASSERT_EQ(pic.IndexAt(x, y), set ? 14 : 1) << x << "," << y;
    }
  for (int y = 100; y < 108; ++y)
    for (int x = 300; x < 320; ++x) {
      const bool set = Font8x8()[uint8_t("xyz"[(x - 300) / 8]) * 8 + (y - 100)] & (0x80 >> ((x - 300) % 8));
      ASSERT_EQ(pic.IndexAt(x, y), set ? 9 : 5) << x << "," << y;
    }
  EXPECT_EQ(pic.IndexAt(299, 100), 1);
  EXPECT_EQ(pic.IndexAt(300, 108), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DrawStringTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "Planar" : "Linear"; });

}  // namespace
