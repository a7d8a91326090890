// The input status register follows emulated time through the programmed timing.
#include "modexkit/platform/ports.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace vga = platform::vga;
namespace scanout = platform::scanout;

TEST_F(VideoTest, RefreshRatesFromTheTimingRegisters) {
  struct Case {
    uint16_t w, h, planar;
    double hz;
  };
  // dot clock / (horizontal total × dots per character) / vertical total
  const Case cases[] = {{320, 200, 1, 25175000.0 / 800 / 449},  {360, 240, 1, 28322000.0 / 896 / 527},
                        {400, 300, 1, 25175000.0 / 1008 / 342}, {128, 150, 1, 12587500.0 / 352 / 342},
                        {256, 300, 1, 25175000.0 / 672 / 624},  {180, 200, 0, 14161000.0 / 448 / 449}};
  for (const Case& c : cases) {
    SetModeBySize(c.w, c.h, c.planar);
    ASSERT_EQ(VideoState.ScreenWidth, c.w);
    EXPECT_NEAR(scanout::CurrentTiming().RefreshHz(), c.hz, 1e-6) << c.w << "x" << c.h;
  }
  platform::PowerOn();  // text mode 3: 720 × 400 at 28.322 MHz, 9-dot characters
  const scanout::Geometry g = scanout::CurrentGeometry();
  EXPECT_EQ(g.width, 720);
  EXPECT_EQ(g.height, 400);
  EXPECT_NEAR(g.refreshHz, 28322000.0 / 900 / 449, 1e-6);
}

TEST_F(VideoTest, RetraceBitFollowsEmulatedTime) {
  SetMode(2);  // 800 dots per line, 449 lines, retrace on lines 412 and 413
  auto micros = [](double line) { return uint64_t(line * 800 / 25.175); };
  struct Probe {
    double line;
    uint8_t bits;
  };
  const Probe probes[] = {{0.1, 0x00},   {0.9, 0x01},   {399.5, 0x00}, {399.9, 0x01}, {400.2, 0x01},
                          {412.1, 0x09}, {413.9, 0x09}, {414.5, 0x01}, {449.1, 0x00}};
  for (const Probe& p : probes) {
    clock_.WaitUntilMicros(micros(p.line));
    EXPECT_EQ(platform::InB(0x3DA) & 0x09, p.bits) << "line " << p.line;
  }
}

TEST_F(VideoTest, WaitRetraceWaitsForTheNextRetraceOnly) {
  SetMode(53);
  const scanout::Timing t = scanout::CurrentTiming();
  const double dotMicros = 1e6 / t.dotClockHz;
  WaitRetrace();
  const uint64_t first = clock_.NowMicros();
  EXPECT_NEAR(double(first), t.retraceStart * t.dotsPerLine * dotMicros, 1.0);
  EXPECT_TRUE(platform::InB(VideoState.StatusPort) & 0x08);
  WaitRetrace();  // already in the retrace: returns at once
  EXPECT_EQ(clock_.NowMicros(), first);
  clock_.Advance(1000);  // past this retrace
  WaitRetrace();
  EXPECT_NEAR(double(clock_.NowMicros() - first), double(t.FrameMicros()), 1.0);
}

TEST_F(VideoTest, StatusReadResetsTheAttributeFlipFlop) {
  platform::OutB(0x3C0, 0x10);  // index, leaves the flip-flop at data
  platform::InB(0x3DA);
  platform::OutB(0x3C0, 0x31);  // an index again, with the screen on
  platform::OutB(0x3C0, 0x4D);
  EXPECT_EQ(vga::Attr(0x11), 0x4D);
  EXPECT_EQ(vga::State().attrIndex, 0x31);
}

}  // namespace
