/*
 * Checks what setting a mode leaves behind: the register values on the emulated card, the order of
 * the port accesses, and the driver's own VideoState. SetMode and SetModeBySize change both the
 * card and VideoState; the tests read the card back directly or log its ports with TracePorts. A
 * mode is built on top of mode 13h by adjusting registers, while a request that matches no mode
 * must touch neither side.
 */
#include <cstring>

#include "platform/pc/bios_data.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace vga = platform::vga;

struct RegisterCase {
  const char* name;
  uint16_t index;
  uint8_t misc, seq1, seq4;
  std::array<uint8_t, 24> crtc;  // 00h..17h
};

// Mode 13h's values with the width's and the scan-line count's changes worked out by hand.
const RegisterCase kRegisterCases[] = {
    {"320x200 planar", 2, 0x63, 0x01, 0x06, {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F,
                                             0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3}},
    {"320x480 planar", 6, 0xE3, 0x01, 0x06, {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0D, 0x3E,
                                             0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x06, 0xE3}},
    {"360x240 planar", 9, 0xE7, 0x01, 0x06, {0x6B, 0x59, 0x5A, 0x8E, 0x5E, 0x8A, 0x0D, 0x3E,
                                             0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0xEA, 0x8C, 0xDF, 0x2D, 0x00, 0xE7, 0x06, 0xE3}},
    {"400x300 planar", 53, 0xAB, 0x01, 0x06, {0x79, 0x63, 0x64, 0x80, 0x6A, 0x00, 0x54, 0x1F,
                                              0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x36, 0x80, 0x2B, 0x32, 0x00, 0x33, 0x00, 0xE3}},
    {"256x300 planar", 35, 0xE3, 0x01, 0x06, {0x4F, 0x3F, 0x40, 0x90, 0x43, 0x05, 0x36, 0x1F,
                                              0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x2D, 0x80, 0x2B, 0x20, 0x00, 0x2C, 0x00, 0xE7}},
    {"128x150 planar", 60, 0xA3, 0x09, 0x06, {0x27, 0x1F, 0x20, 0x80, 0x24, 0x00, 0x54, 0x1F,
                                              0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x36, 0x80, 0x2B, 0x10, 0x00, 0x33, 0x00, 0xE3}},
    {"180x200 planar", 83, 0x67, 0x09, 0x06, {0x33, 0x2C, 0x2D, 0x80, 0x30, 0x00, 0xBF, 0x1F,
                                              0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x9C, 0x8E, 0x8F, 0x17, 0x00, 0x96, 0xB9, 0xE3}},
    {"320x200 linear", 13, 0x63, 0x01, 0x0E, {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F,
                                              0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3}},
};

// The 320x200 planar case, traced: register 12h holds 8Fh and bit 1 of 07h adds 100h, so 18Fh + 1
// = 400 scan lines are shown. The low bits of 09h are 1, which shows each row twice and leaves 200
// rows. Register 13h counts words, so 28h means 80 bytes a line.
TEST_F(VideoTest, RegisterValuesOfSetMode) {
  // The cases follow each other on one card, so a value left from the mode before would show:
  // 256x300 sets bit 2 of register 17h, which makes the vertical timing count lines in pairs, and
  // 128x150 after it must have it clear.
  for (const RegisterCase& c : kRegisterCases) {
    SCOPED_TRACE(c.name);
    SetMode(c.index);
    EXPECT_EQ(vga::State().misc, c.misc);
    EXPECT_EQ(vga::Seq(1), c.seq1);
    EXPECT_EQ(vga::Seq(2), 0x0F);
    EXPECT_EQ(vga::Seq(4), c.seq4);
    EXPECT_EQ(vga::Gc(8), 0xFF);
    for (uint8_t r = 0; r < 24; ++r) EXPECT_EQ(vga::Crtc(r), c.crtc[r]) << "CRTC " << int(r);
  }
}

// The whole port conversation of one mode set that needs every step: planar, undoubled,
// horizontal and vertical timing.
TEST_F(VideoTest, PortOrderOfSetMode400x300) {
  std::vector<vga::PortAccess> log;
  vga::TracePorts(&log);
  SetMode(53);
  vga::TracePorts(nullptr);
  // Each entry is a write (w) or read (r) of a port, in hex. The first reads find mode 13h's
  // values, such as chain-4 on in 3C5:0E. Port 3C2 is written while the sequencer is held in reset
  // (index 0 set to 1, then back to 3), and bit 7 of CRTC register 11h is cleared before registers
  // 00h to 07h change, since it write-protects them.
  const std::string expected = Compact(R"(
    w3C4:04 r3C5:0E w3C5:06  w3D4:14 r3D5:40 w3D5:00  w3D4:17 r3D5:A3 w3D5:E3
    w3D4:09 r3D5:41 w3D5:40
    r3CC:63 w3C4:00 w3C5:01 w3C2:6B w3C4:00 w3C5:03
    w3D4:11 r3D5:8E w3D5:0E  w3D4:00 w3D5:79 w3D4:01 w3D5:63 w3D4:02 w3D5:64 w3D4:04 w3D5:6A
    w3D4:05 r3D5:80 w3D5:80  w3D4:03 r3D5:82 w3D5:80  w3D4:05 r3D5:80 w3D5:00
    w3D4:11 r3D5:0E w3D5:8E  w3D4:13 w3D5:32
    r3CC:6B w3C4:00 w3C5:01 w3C2:AB w3C4:00 w3C5:03
    w3D4:11 r3D5:8E w3D5:0E  w3D4:06 w3D5:54  w3D4:07 r3D5:1F w3D5:1F
    w3D4:12 w3D5:2B  w3D4:07 r3D5:1F w3D5:1F  w3D4:15 w3D5:33  w3D4:07 r3D5:1F w3D5:1F
    w3D4:09 r3D5:40 w3D5:40  w3D4:10 w3D5:36  w3D4:07 r3D5:1F w3D5:1F
    w3D4:11 r3D5:0E w3D5:00  w3D4:16 w3D5:00  w3D4:11 r3D5:00 w3D5:80
    w3C4:02 w3C5:0F w3CE:08 w3CF:FF)");
  EXPECT_EQ(FormatTrace(log), expected);
}

TEST_F(VideoTest, VariantsOf384WideTimings) {
  struct Case {
    uint16_t w, h;
    uint8_t ht, shr, vt;
  };
  const Case cases[] = {{384, 175, 0x6E, 0x64, 0x8B},
                        {384, 240, 0x6C, 0x61, 0x0D},
                        {384, 150, 0x6C, 0x64, 0x54},
                        {384, 192, 0x6C, 0x64, 0x8F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    SetModeBySize(c.w, c.h, 1);
    // A size that is not found leaves the previous registers in place, so the test stops here
    // rather than compare those.
    ASSERT_EQ(VideoState.ScreenHeight, c.h);
    EXPECT_EQ(vga::Crtc(0), c.ht);
    EXPECT_EQ(vga::Crtc(4), c.shr);
    EXPECT_EQ(vga::Crtc(6), c.vt);
  }
  SetModeBySize(400, 192, 1);  // 384 scan lines, wider than 384: total 18Dh
  EXPECT_EQ(vga::Crtc(6), 0x8D);
  // Both modes show 384 scan lines, yet the vertical total differs with the width. Switching back
  // shows that 8Fh does not hang on the mode set before.
  SetModeBySize(384, 192, 1);
  EXPECT_EQ(vga::Crtc(6), 0x8F);
}

TEST_F(VideoTest, InvalidSetModeChangesNothing) {
  SetMode(53);
  // Page 1 is made active and visible so that the state differs from a fresh mode set, and even a
  // partial reset would be noticed.
  ClearPage(1, 9);
  SetActivePage(1);
  ShowPage(1);
  const VideoStateRec before = VideoState;
  const vga::VgaState card = vga::State();
  std::vector<vga::PortAccess> log;
  vga::TracePorts(&log);
  SetMode(0);
  SetMode(173);
  SetModeBySize(640, 480, 1);
  vga::TracePorts(nullptr);
  // An empty log rules out reads and rewrites of the same value, which the two comparisons below
  // could not show.
  EXPECT_TRUE(log.empty()) << FormatTrace(log);
  EXPECT_EQ(std::memcmp(&before, &VideoState, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&card, &vga::State(), sizeof card), 0);
}

TEST_F(VideoTest, StartUpStateAndModeChangeState) {
  EXPECT_EQ(VideoState.StatusPort, 0x3DA);
  EXPECT_EQ(VideoState.CurrentMode, 0);
  EXPECT_EQ(VideoState.WritePlane, kNoPlane);
  EXPECT_EQ(VideoState.ClipWindow.x2, 32767);
  EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), 0x03);

  SetMode(83);  // 180 × 200 planar: a line of 46 bytes though 45 are shown
  EXPECT_EQ(platform::Peek8(platform::BiosData(platform::bda::kVideoMode)), 0x13);
  EXPECT_EQ(VideoState.ScreenWidth, 180);
  EXPECT_EQ(VideoState.BytesPerLine, 46);
  // Counts the padded line: 46 bytes x 4 planes x 200 rows = 36800, against 180 x 200 = 36000
  // shown.
  EXPECT_EQ(VideoState.PagePixels, 36800u);
  EXPECT_EQ(VideoState.PageCount, 7);
  EXPECT_EQ(VideoState.PageOffsets[1], 9200);
  // Seven pages fit, but the offsets are filled in beyond them and wrap at 16 bits: 12 x 9200 =
  // 110400 becomes 44864.
  EXPECT_EQ(VideoState.PageOffsets[12], uint16_t(12 * 9200));
  EXPECT_EQ(VideoState.LineOffsets[599], uint16_t(599 * 46));
  EXPECT_EQ(VideoState.ClipWindow.x2, 179);
  EXPECT_EQ(VideoState.ClipWindow.y2, 199);
  EXPECT_EQ(VideoState.PlanarLayout, 1);

  SetMode(13);
  EXPECT_EQ(VideoState.BytesPerLine, 320);
  EXPECT_EQ(VideoState.PageCount, 1);
  EXPECT_EQ(VideoState.PlanarLayout, 0);
}

}  // namespace
