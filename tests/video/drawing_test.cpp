// Pixels, rectangles, the clip window and the plane cache, checked in the planes, the port
// traffic and the scanned-out picture.
#include <cstring>
#include <random>

#include "modexkit/platform/ports.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace vga = platform::vga;
namespace scanout = platform::scanout;

// The values written to the map mask, in order.
std::vector<uint8_t> MapMaskWrites(const std::vector<vga::PortAccess>& log) {
  std::vector<uint8_t> masks;
  uint8_t index = 0xFF;
  for (const auto& a : log) {
    if (!a.write) continue;
    if (a.port == 0x3C4) index = a.value;
    if (a.port == 0x3C5 && index == 2) masks.push_back(a.value);
  }
  return masks;
}

TEST_F(VideoTest, FillRectEdgesMasksAndPixels) {
  struct Case {
    int16_t x1, x2;
    std::vector<uint8_t> masks;
  };
  const Case cases[] = {
      {5, 6, {0x06}},               // one byte column
      {4, 11, {0x0F}},              // no edge columns, middle of two bytes
      {3, 4, {0x08, 0x01, 0x0F}},   // both edges, empty middle
      {10, 5, {0x0E, 0x07, 0x0F}},  // swapped corners
      {1, 17, {0x0E, 0x03, 0x0F}},
  };
  SetMode(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2);
    ClearPage(0, 1);
    std::vector<vga::PortAccess> log;
    vga::TracePorts(&log);
    FillRect(c.x1, 20, c.x2, 10, 5);
    vga::TracePorts(nullptr);
    EXPECT_EQ(MapMaskWrites(log), c.masks);
    EXPECT_EQ(VideoState.WritePlane, kNoPlane);
    const scanout::Picture pic = scanout::ScanOut();
    const int lo = std::min(c.x1, c.x2), hi = std::max(c.x1, c.x2);
    for (int y = 9; y <= 21; ++y)
      for (int x = 0; x < 24; ++x)
        ASSERT_EQ(pic.IndexAt(x, y), (x >= lo && x <= hi && y >= 10 && y <= 20) ? 5 : 1)
            << "(" << x << ", " << y << ")";
  }
}

TEST_F(VideoTest, FillRectFollowsTheClipWindowInBothLayouts) {
  for (uint16_t mode : {uint16_t(2), uint16_t(13)}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    SetMode(mode);
    ClearPage(0, 0);
    SetClipWindow(10, 20, 100, 50);
    FillRect(-300, -300, 1000, 1000, 9);
    scanout::Picture pic = scanout::ScanOut();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool inside = x >= 10 && x <= 100 && y >= 20 && y <= 50;
        ASSERT_EQ(pic.IndexAt(x, y), inside ? 9 : 0) << "(" << x << ", " << y << ")";
      }
    SetClipWindow(400, 0, 500, 10);  // wholly right of the screen: empty
    FillRect(0, 0, 319, 199, 3);
    VideoState.PutPixel(0, 5, 3);
    VideoState.PutPixel(255, 5, 3);
    DrawText(0, 0, 320, 200, kTextGlyph | kTextBackground, RandomFont().data(), 3, 3, "X");
    pic = scanout::ScanOut();
    for (uint8_t v : pic.index) ASSERT_NE(v, 3);
  }
}

TEST_F(VideoTest, SetClipWindowLimits) {
  SetMode(2);
  struct Case {
    int16_t in[4];
    ClipRect out;
  };
  const Case cases[] = {
      {{-10, -10, 1000, 1000}, {0, 0, 319, 199}},
      {{400, 0, 500, 10}, {255, 0, 0, 10}},
      {{10, 300, 20, 400}, {10, 255, 20, 0}},
      {{-50, 5, -1, 6}, {255, 5, 0, 6}},
      {{50, 60, 10, 20}, {50, 60, 10, 20}},  // reversed by the caller: kept, and empty
      // On, one inside and one past the screen's last column and row, and column and row 0.
      {{0, 0, 319, 199}, {0, 0, 319, 199}},
      {{0, 0, 320, 200}, {0, 0, 319, 199}},
      {{1, 1, 318, 198}, {1, 1, 318, 198}},
      {{319, 199, 319, 199}, {319, 199, 319, 199}},
      {{320, 200, 320, 200}, {255, 255, 0, 0}},
      {{-1, -1, 0, 0}, {0, 0, 0, 0}},
      {{-1, -1, -1, -1}, {255, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SetClipWindow(c.in[0], c.in[1], c.in[2], c.in[3]);
    const ClipRect& w = VideoState.ClipWindow;
    EXPECT_EQ((std::array<int, 4>{w.x1, w.y1, w.x2, w.y2}),
              (std::array<int, 4>{c.out.x1, c.out.y1, c.out.x2, c.out.y2}))
        << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
  }
}

TEST_F(VideoTest, PlaneCacheSavesMapMaskWrites) {
  SetMode(2);
  std::vector<vga::PortAccess> log;
  vga::TracePorts(&log);
  VideoState.PutPixel(8, 0, 1);
  VideoState.PutPixel(12, 0, 2);
  EXPECT_EQ(MapMaskWrites(log), std::vector<uint8_t>{0x01});
  log.clear();
  VideoState.PutPixel(uint16_t(VideoState.ClipWindow.x2 + 1), 0, 3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(VideoState.WritePlane, 0);
  VideoState.PutPixel(13, 0, 4);
  EXPECT_EQ(MapMaskWrites(log), std::vector<uint8_t>{0x02});
  EXPECT_EQ(VideoState.GetPixel(12, 0), 2);
  EXPECT_EQ(VideoState.GetPixel(8, 0), 1);  // same plane: read map select written once
  EXPECT_EQ(VideoState.ReadPlane, 0);
  size_t readSelects = 0;
  for (const auto& a : log) readSelects += a.write && a.port == 0x3CE && a.value == 4;
  EXPECT_EQ(readSelects, 1u);
  SetActivePage(1);
  EXPECT_EQ(VideoState.WritePlane, kNoPlane);
  EXPECT_EQ(VideoState.ReadPlane, kNoPlane);
}

// Random pixel operations on random pages against a plain array per page, in both layouts.
TEST_F(VideoTest, PixelOperationsAgreeWithAPlainModel) {
  std::mt19937 rng(42);
  for (uint16_t mode : {uint16_t(83), uint16_t(60), uint16_t(142)}) {
    SetMode(mode);
    const int w = VideoState.ScreenWidth, h = VideoState.ScreenHeight, pages = VideoState.PageCount;
    std::vector<std::vector<uint8_t>> model(size_t(pages), std::vector<uint8_t>(size_t(w * h), 0));
    for (int k = 0; k < pages; ++k) ClearPage(uint8_t(k), 0);
    for (int i = 0; i < 20000; ++i) {
      const uint16_t x = uint16_t(rng() % unsigned(w)), y = uint16_t(rng() % unsigned(h));
      const uint16_t page = uint16_t(rng() % unsigned(pages));
      const uint8_t c = uint8_t(rng());
      if (rng() & 1) {
        SetActivePage(page);
        VideoState.PutPixel(x, y, c);
      } else {
        VideoState.PutPixelOnPage(x, y, c, page);
      }
      model[page][size_t(y * w + x)] = c;
      const uint16_t rx = uint16_t(rng() % unsigned(w)), ry = uint16_t(rng() % unsigned(h));
      ASSERT_EQ(VideoState.GetPixelFromPage(rx, ry, page), model[page][size_t(ry * w + rx)]);
    }
    for (int k = 0; k < pages; ++k) {
      ShowPage(uint16_t(k));
      ASSERT_EQ(scanout::ScanOut().index, model[size_t(k)]) << "mode " << mode << " page " << k;
    }
  }
}

// The pixel operations' limits: on the clip window's edges a pixel is drawn, one past them not;
// with ClipPixels off row 599 is drawn and row 600 (past the line table) is not, page 12 is
// drawn and page 13 (past the page table) is not, and reads there give 0. Both layouts.
TEST_F(VideoTest, PixelOperationsStopExactlyAtTheirLimits) {
  struct Case {
    uint16_t x, y;
    bool drawn;
  };
  const Case clipped[] = {{10, 20, true},   {9, 20, false},   {10, 19, false}, {100, 50, true},
                          {101, 50, false}, {100, 51, false}, {9, 50, false},  {101, 20, false}};
  for (uint16_t mode : {uint16_t(2), uint16_t(13)}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    SetMode(mode);
    const uint16_t bpl = VideoState.BytesPerLine;
    ClearPage(0, 0);
    SetClipWindow(10, 20, 100, 50);
    for (const Case& c : clipped) VideoState.PutPixel(c.x, c.y, 7);
    for (const Case& c : clipped) {
      EXPECT_EQ(scanout::ScanOut().IndexAt(c.x, c.y), c.drawn ? 7 : 0) << c.x << "," << c.y;
      VideoState.ClipPixels = 0;
      EXPECT_EQ(VideoState.GetPixel(c.x, c.y), c.drawn ? 7 : 0) << c.x << "," << c.y;
      VideoState.ClipPixels = 1;
      EXPECT_EQ(VideoState.GetPixel(c.x, c.y), c.drawn ? 7 : 0) << "clipped read " << c.x << "," << c.y;
    }
    // Rows past the screen but inside the line table are the caller's business.
    VideoState.ClipPixels = 0;
    for (auto& p : vga::State().planes) std::memset(p, 0x33, vga::kPlaneSize);
    VideoState.PutPixel(5, 599, 9);
    VideoState.PutPixel(5, 600, 9);
    const bool planar = VideoState.PlanarLayout != 0;
    const uint16_t at599 = uint16_t(599u * bpl + (planar ? 1 : 5)),
                   at600 = uint16_t(600u * bpl + (planar ? 1 : 5));
    const int plane = planar ? 1 : 5 & 3;
    EXPECT_EQ(vga::State().planes[plane][planar ? at599 : at599 & ~3], 9);
    EXPECT_EQ(vga::State().planes[plane][planar ? at600 : at600 & ~3], 0x33);
    EXPECT_EQ(VideoState.GetPixel(5, 599), 9);
    EXPECT_EQ(VideoState.GetPixel(5, 600), 0);
    VideoState.ClipPixels = 1;
  }
  SetMode(60);  // 128 x 150: thirteen pages, the most the page table holds
  ASSERT_EQ(VideoState.PageCount, 13);
  for (int k = 0; k < 13; ++k) ClearPage(uint8_t(k), 0);
  VideoState.PutPixelOnPage(0, 0, 4, 12);
  VideoState.PutPixelOnPage(1, 0, 4, 13);
  EXPECT_EQ(vga::State().planes[0][12 * 32 * 150], 4);
  EXPECT_EQ(VideoState.GetPixelFromPage(0, 0, 12), 4);
  EXPECT_EQ(VideoState.GetPixelFromPage(1, 0, 13), 0);
  for (int p = 0; p < 4; ++p)
    for (uint32_t a = 0; a < vga::kPlaneSize; ++a)
      ASSERT_EQ(vga::State().planes[p][a], p == 0 && a == 12 * 32 * 150 ? 4 : 0) << p << ":" << a;
}

TEST_F(VideoTest, ClearPageOfAFullSegmentFillsEveryPlane) {
  SetModeBySize(512, 512, 1);
  ASSERT_EQ(VideoState.PagePixels, 262144u);
  platform::OutW(0x3C4, 0x0102);  // a stale map mask that ClearPage must replace
  ClearPage(0, 0x5A);
  for (int p = 0; p < 4; ++p)
    for (uint32_t a = 0; a < vga::kPlaneSize; ++a) ASSERT_EQ(vga::State().planes[p][a], 0x5A);
  EXPECT_EQ(VideoState.WritePlane, kNoPlane);
  ClearPage(1, 0x11);  // no second page: nothing
  EXPECT_EQ(vga::State().planes[2][0], 0x5A);
}

TEST_F(VideoTest, PagesOutOfRangeChangeNothing) {
  SetMode(53);
  SetActivePage(1);
  ShowPage(1);
  SetActivePage(VideoState.PageCount);
  ShowPage(VideoState.PageCount);
  EXPECT_EQ(VideoState.ActivePage, 1);
  EXPECT_EQ(VideoState.VisiblePage, 1);
  EXPECT_EQ(VideoState.ActivePageOffset, 30000);
  EXPECT_EQ((vga::Crtc(0x0C) << 8) | vga::Crtc(0x0D), 30000);
  SetMode(13);
  ShowPage(0);
  EXPECT_EQ((vga::Crtc(0x0C) << 8) | vga::Crtc(0x0D), 0);
}

}  // namespace
