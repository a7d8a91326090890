/*
 * Drives the VGA model through its ports and its video memory calls, then checks where the bytes
 * land in the card's state. Each test powers the machine on first and starts from the text mode
 * this leaves. A word sent with OutW carries the register index in its low byte and the data in
 * its high byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "modexkit/platform/ports.h"
#include "platform/pc/machine.h"
#include "platform/vga/vga.h"

namespace vga = platform::vga;

namespace {

TEST(VgaMemory, PlanarWritesFollowTheMapMaskAndReadsTheReadMap) {
  platform::PowerOn();
  std::memset(vga::State().planes, 0, sizeof vga::State().planes);  // power-on text mode fills planes 0, 1
  platform::OutW(0x3C4, 0x0604);                                    // memory mode: chain-4 off
  platform::OutW(0x3C4, 0x0502);                                    // map mask: planes 0 and 2
  vga::WriteVideo(0x1234, 0x77);
  EXPECT_EQ(vga::State().planes[0][0x1234], 0x77);
  EXPECT_EQ(vga::State().planes[1][0x1234], 0x00);
  EXPECT_EQ(vga::State().planes[2][0x1234], 0x77);
  platform::OutW(0x3CE, 0x0204);  // read map select: plane 2
  EXPECT_EQ(vga::ReadVideo(0x1234), 0x77);
  platform::OutW(0x3CE, 0x0104);
  EXPECT_EQ(vga::ReadVideo(0x1234), 0x00);
}

TEST(VgaMemory, Chain4PicksThePlaneFromTheLowAddressBits) {
  platform::PowerOn();
  platform::OutW(0x3C4, 0x0E04);
  platform::OutW(0x3C4, 0x0F02);
  // The low two address bits pick the plane and the others give the offset, so address 7 lands in
  // plane 3 at offset 4, not 1.
  for (uint16_t a = 0; a < 8; ++a) vga::WriteVideo(a, uint8_t(0x10 + a));
  EXPECT_EQ(vga::State().planes[1][0], 0x11);
  EXPECT_EQ(vga::State().planes[3][4], 0x17);
  EXPECT_EQ(vga::ReadVideo(6), 0x16);
}

TEST(VgaPorts, IndexThenDataAndCrtcProtection) {
  platform::PowerOn();
  platform::OutW(0x3D4, 0x8011);  // protect 0..7
  platform::OutW(0x3D4, 0x3A00);
  EXPECT_EQ(vga::Crtc(0), 0x5F);  // text mode 3's horizontal total stays
  platform::OutW(0x3D4, 0x0011);
  platform::OutW(0x3D4, 0x3A00);
  EXPECT_EQ(vga::Crtc(0), 0x3A);
  platform::OutB(0x3D4, 0x13);
  EXPECT_EQ(platform::InB(0x3D5), 0x28);  // text mode 3's line offset
  platform::OutB(0x3C8, 5);
  // Three components complete a colour and the index moves on, so 4, 5, 6 go to colour 6, whose
  // red reads back first.
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) platform::OutB(0x3C9, v);
  platform::OutB(0x3C7, 6);
  EXPECT_EQ(platform::InB(0x3C9), 4);
}

}  // namespace
