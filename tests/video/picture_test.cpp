// What the emulated VGA scans out after the driver has drawn: every mode, every page.
#include <algorithm>

#include "modexkit/platform/ports.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace scanout = platform::scanout;

// The page as it should look: cleared, one rectangle, one string at 1:1.
struct PageModel {
  int w, h;
  std::vector<uint8_t> px;
  PageModel(int w_, int h_, uint8_t colour) : w(w_), h(h_), px(size_t(w_) * size_t(h_), colour) {}
  // Both corners are inclusive and clipped to the page, so a rectangle partly outside paints just
  // its visible part.
  void Rect(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = std::max(y1, 0); y <= std::min(y2, h - 1); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, w - 1); ++x) px[size_t(y * w + x)] = c;
  }
  // A glyph is eight bytes, one per row, with the leftmost pixel in bit 80h. Clear bits leave the
  // pixel as it was, so the text has no background.
  void Text(int x0, int y0, const std::string& s, const std::vector<uint8_t>& font, uint8_t c) {
    for (size_t i = 0; i < s.size(); ++i)
      for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          const int x = x0 + int(i) * 8 + gx, y = y0 + gy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          if (font[uint8_t(s[i]) * 8 + gy] & (0x80 >> gx)) px[size_t(y * w + x)] = c;
        }
  }
};

struct Marks {
  int x1, y1, x2, y2, tx, ty;
  std::string text;
};

// Shifts everything with the page number, so no two pages of a mode look alike: page 3 at 320 x
// 200 has its rectangle from (16, 9) to (121, 59) and the text P3 at (151, 103).
Marks MarksFor(int page, int w, int h) {
  return Marks{page * 5 + 1,      page * 3,     page * 5 + w / 3,          page * 3 + h / 4,
               w / 2 - 12 + page, h / 2 + page, "P" + std::to_string(page)};
}

// Draws all pages of a mode before showing the first, so drawing that spills into another page is
// caught when that page is scanned out.
TEST_F(VideoTest, EveryModeShowsExactlyTheVisiblePage) {
  const std::vector<uint8_t> font = RandomFont();
  for (uint16_t n = 1; n <= VideoState.ModeCount; ++n) {
    SCOPED_TRACE(testing::Message() << "mode " << n << " " << ModeWidth(n) << "x" << ModeHeight(n)
                                    << (ModePlanar(n) ? " planar" : " linear"));
    SetMode(n);
    const int w = ModeWidth(n), h = ModeHeight(n);
    const scanout::Geometry g = scanout::CurrentGeometry();
    ASSERT_EQ(g.width, w);
    ASSERT_EQ(g.height, h);
    ASSERT_EQ(VideoState.PageCount, ModePageCount(n));
    EXPECT_EQ(g.pages, VideoState.PageCount);
    EXPECT_EQ(g.chained, ModePlanar(n) == 0);

    std::vector<PageModel> models;
    for (uint16_t k = 0; k < VideoState.PageCount; ++k) {
      const Marks m = MarksFor(k, w, h);
      SetActivePage(k);
      // Background, rectangle and text take the colours 32, 64 and 96 plus the page number. With
      // at most 13 pages these ranges stay apart, so the value of a wrong pixel tells which page
      // and shape it came from.
      ClearPage(uint8_t(k), uint8_t(32 + k));
      FillRect(int16_t(m.x1), int16_t(m.y1), int16_t(m.x2), int16_t(m.y2), uint8_t(64 + k));
      DrawText(int16_t(m.tx), int16_t(m.ty), uint16_t(8 * m.text.size()), 8, kTextGlyph, font.data(),
               uint16_t(96 + k), 0, m.text);
      models.emplace_back(w, h, uint8_t(32 + k));
      models.back().Rect(m.x1, m.y1, m.x2, m.y2, uint8_t(64 + k));
      models.back().Text(m.tx, m.ty, m.text, font, uint8_t(96 + k));
    }
    for (uint16_t k = 0; k < VideoState.PageCount; ++k) {
      ShowPage(k);
      const scanout::Picture pic = scanout::ScanOut();
      ASSERT_EQ(pic.width, w);
      ASSERT_EQ(pic.height, h);
      // Counts all wrong pixels but remembers the first, so a broken page gives one message
      // instead of thousands.
      size_t wrong = 0, first = 0;
      for (size_t i = 0; i < pic.index.size(); ++i)
        if (pic.index[i] != models[k].px[i] && wrong++ == 0) first = i;
      EXPECT_EQ(wrong, 0u) << "page " << k << ", first at (" << first % size_t(w) << ", " << first / size_t(w)
                           << "): " << int(pic.index[first]) << " instead of " << int(models[k].px[first]);
    }
  }
}

TEST_F(VideoTest, PictureColoursComeFromTheDac) {
  SetMode(2);
  ClearPage(0, 4);  // default palette: 2A 00 00
  FillRect(0, 0, 0, 0, 15);
  const scanout::Picture pic = scanout::ScanOut();
  EXPECT_EQ(pic.rgb[0], 0xFF);
  // Pixel 1 keeps the cleared colour 4. Its six-bit red 2Ah widens to eight bits as (2Ah << 2) |
  // (2Ah >> 4) = AAh.
  EXPECT_EQ(pic.rgb[3 * 1 + 0], 0xAA);
  EXPECT_EQ(pic.rgb[3 * 1 + 1], 0x00);
  EXPECT_EQ(pic.rgb[3 * 1 + 2], 0x00);
}

// A register programmed wrongly shows in the picture.
TEST_F(VideoTest, WrongRegistersGiveAWrongPicture) {
  SetMode(2);
  ClearPage(0, 1);
  FillRect(0, 0, 3, 0, 7);  // four pixels, one in each plane
  FillRect(0, 1, 3, 1, 9);  // the start of row 1, byte 80 of each plane
  platform::OutB(0x3D4, 0x14);
  platform::OutB(0x3D5, 0x40);  // doubleword addressing left on
  scanout::Picture pic = scanout::ScanOut();
  EXPECT_EQ(pic.IndexAt(4, 0), 1) << "the second column should come from address 4";
  // Port 3D4 still selects register 14h, so the data write alone restores it before the next wrong
  // value is set up.
  platform::OutB(0x3D5, 0x00);
  platform::OutB(0x3D4, 0x13);
  platform::OutB(0x3D5, 0x14);  // half the line offset: row 1 starts at byte 40 of row 0
  pic = scanout::ScanOut();
  EXPECT_EQ(pic.IndexAt(0, 0), 7);
  // Byte 40 of each plane is pixel 160 of row 0, which holds the cleared colour. Two half offsets
  // make 80, so row 2 shows what was drawn on row 1.
  EXPECT_EQ(pic.IndexAt(0, 1), 1);
  EXPECT_EQ(pic.IndexAt(0, 2), 9);
  platform::OutB(0x3C0, 0x00);  // palette address source off: the screen goes dark
  pic = scanout::ScanOut();
  EXPECT_EQ(pic.IndexAt(0, 0), 0);
}

}  // namespace
