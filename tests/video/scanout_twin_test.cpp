// The scan-out against its slow twin: the same picture, index and RGB, on the driver's and the
// BIOS's modes, on random register states of every kind of picture the card makes, and at the
// edges (the split line, panning, the start address wrapping, the largest modes, blanking).
#include <cstring>
#include <random>
#include <string>

#include "platform/vga/video_bios.h"
#include "scanout_reference.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace vga = platform::vga;
namespace scanout = platform::scanout;

class ScanOutTwinTest : public VideoTest {
 protected:
  vga::VgaState& card() { return vga::State(); }

  void RandomMemory() {
    for (auto& plane : card().planes)
      for (uint32_t i = 0; i < vga::kPlaneSize; i += 4) {
        const uint32_t v = rng_();
        std::memcpy(plane + i, &v, 4);
      }
  }
  void RandomDac() {
    for (auto& c : card().dac)
      for (uint8_t& v : c) v = uint8_t(rng_());
  }

  // The fast scan-out, into a picture kept from case to case (of other sizes), against the twin.
  void ExpectTwin(const std::string& what) {
    SCOPED_TRACE(what);
    const scanout::Picture want = scanout::reference::ScanOut();
    scanout::ScanOut(kept_);
    ASSERT_EQ(kept_.width, want.width);
    ASSERT_EQ(kept_.height, want.height);
    ASSERT_EQ(kept_.index.size(), want.index.size());
    ASSERT_EQ(kept_.rgb.size(), want.rgb.size());
    for (size_t i = 0; i < want.index.size(); ++i) {
      const int x = int(i % size_t(want.width)), y = int(i / size_t(want.width));
      ASSERT_EQ(kept_.index[i], want.index[i]) << "index at " << x << "," << y;
      ASSERT_EQ(0, std::memcmp(&kept_.rgb[i * 3], &want.rgb[i * 3], 3)) << "RGB at " << x << "," << y;
    }
  }

  std::mt19937 rng_{36};
  scanout::Picture kept_;
};

TEST_F(ScanOutTwinTest, EveryModeOfTheDriverAndTheBiosOnRandomMemory) {
  for (uint16_t n = 1; n <= VideoState.ModeCount; ++n) {
    SetMode(n);
    RandomMemory();
    RandomDac();
    ExpectTwin("driver mode " + std::to_string(n));
    // A start address near the end of video memory: the picture wraps to its start.
    card().crtc[0x0C] = 0xFF;
    card().crtc[0x0D] = uint8_t(0xF0 + n);
    ExpectTwin("driver mode " + std::to_string(n) + " near the end");
  }
  for (uint8_t mode : {0x03, 0x13}) {
    platform::video_bios::SetMode(mode);
    RandomMemory();
    RandomDac();
    ExpectTwin("BIOS mode " + std::to_string(mode));
  }
}

// The register bits that make the kind of picture; all the others are drawn at random.
struct Family {
  const char* name;
  bool graphics, colors256, dword, byteMode, chain4;
};

constexpr Family kFamilies[] = {
    {"256 colours, byte mode (unchained)", true, true, false, true, false},
    {"256 colours, doubleword (chain-4)", true, true, true, false, true},
    {"256 colours, word mode", true, true, false, false, false},
    {"16 colours, byte mode", true, false, false, true, false},
    {"16 colours, word mode", true, false, false, false, false},
    {"text, word mode", false, false, false, false, false},
    {"text, byte mode", false, false, false, true, false},
    {"text, doubleword", false, false, true, false, false},
};

TEST_F(ScanOutTwinTest, RandomRegisterStatesOfEveryKindOfPicture) {
  for (const Family& f : kFamilies) {
    for (int k = 0; k < 24; ++k) {
      RandomMemory();
      RandomDac();
      vga::VgaState& s = card();
      for (uint8_t& r : s.crtc) r = uint8_t(rng_());
      for (uint8_t& r : s.attr) r = uint8_t(rng_());
      s.seq[0] = 3;
      s.seq[1] = uint8_t(rng_() & 0x09);  // 8 or 9 dots, the halved clock; never the screen off
      s.seq[4] = f.chain4 ? 0x0E : 0x06;
      s.gc[5] = f.colors256 ? 0x40 : 0x00;
      s.gc[6] = uint8_t((f.graphics ? 0x01 : 0x00) | (rng_() & 0x0C));
      s.attrIndex = 0x20;
      s.dacMask = k % 3 == 0 ? uint8_t(rng_()) : 0xFF;
      s.crtc[0x14] = uint8_t((s.crtc[0x14] & ~0x40) | (f.dword ? 0x40 : 0));
      s.crtc[0x17] = uint8_t((s.crtc[0x17] & ~0x40) | (f.byteMode ? 0x40 : 0));
      // Mostly the sizes of real modes, now and then anything up to the largest.
      if (k % 4 != 3) {
        s.crtc[1] = uint8_t(rng_() % 100);
        s.crtc[7] &= uint8_t(~0x40);
        s.crtc[0x17] &= uint8_t(~0x04);
      }
      ExpectTwin(std::string(f.name) + ", case " + std::to_string(k));
    }
  }
}

// Line compare at scan line `lc` of a screen that starts at 4000h: the split comes at the first,
// the last, past the last and at the top value; in 320x200 and 400x300 planar and the first
// linear mode of the driver.
TEST_F(ScanOutTwinTest, SplitScreenAtEachEdge) {
  uint16_t linear = 1;
  while (linear < VideoState.ModeCount && ModePlanar(linear)) ++linear;
  for (uint16_t n : {uint16_t(2), uint16_t(53), linear}) {
    SetMode(n);
    RandomMemory();
    RandomDac();
    vga::VgaState& s = card();
    s.crtc[0x0C] = 0x40;
    s.crtc[0x0D] = 0x00;
    const uint32_t lines = scanout::CurrentTiming().displayLines;
    for (uint32_t lc : {0u, 1u, lines / 2, lines - 1, lines, lines + 1, 0x3FFu}) {
      s.crtc[0x18] = uint8_t(lc);
      s.crtc[7] = uint8_t((s.crtc[7] & ~0x10) | ((lc & 0x100) ? 0x10 : 0));
      s.crtc[9] = uint8_t((s.crtc[9] & ~0x40) | ((lc & 0x200) ? 0x40 : 0));
      ExpectTwin("mode " + std::to_string(n) + " line compare " + std::to_string(lc));
    }
  }
}

// The pel panning and preset row scan registers at each value (the card shows neither), and the
// start address at each step of the last characters before video memory wraps.
TEST_F(ScanOutTwinTest, PanningAndStartAddressWrapping) {
  SetMode(2);
  RandomMemory();
  RandomDac();
  vga::VgaState& s = card();
  for (int v = 0; v < 16; ++v) {
    s.attr[0x13] = uint8_t(v);
    s.crtc[8] = uint8_t(v * 17);
    ExpectTwin("panning " + std::to_string(v));
  }
  for (uint8_t mode : {0x03, 0x13}) {
    platform::video_bios::SetMode(mode);
    RandomMemory();
    for (uint32_t start = 0xFFFF - 100; start <= 0xFFFF; start += 7) {
      s.crtc[0x0C] = uint8_t(start >> 8);
      s.crtc[0x0D] = uint8_t(start);
      ExpectTwin("BIOS mode " + std::to_string(mode) + " start " + std::to_string(start));
    }
  }
}

// The largest picture of each kind: 256 characters a line, 1024 rows of single scan lines.
TEST_F(ScanOutTwinTest, LargestPictures) {
  RandomMemory();
  RandomDac();
  for (const Family& f : kFamilies) {
    vga::VgaState& s = card();
    s.seq[0] = 3;
    s.seq[1] = 0x00;  // 9 dots in text
    s.gc[5] = f.colors256 ? 0x40 : 0x00;
    s.gc[6] = f.graphics ? 0x01 : 0x00;
    s.attrIndex = 0x20;
    s.dacMask = 0xFF;
    s.crtc[1] = 0xFF;
    s.crtc[0x12] = 0xFF;
    s.crtc[7] = 0x42;
    s.crtc[9] = 0x00;
    s.crtc[0x13] = 0xFF;
    s.crtc[0x14] = f.dword ? 0x40 : 0;
    s.crtc[0x17] = uint8_t(0x83 | (f.byteMode ? 0x40 : 0));
    s.crtc[0x18] = 0xFF;
    ExpectTwin(std::string("largest, ") + f.name);
  }
}

TEST_F(ScanOutTwinTest, BlankedScreensAndTheDacMask) {
  SetMode(2);
  RandomMemory();
  RandomDac();
  vga::VgaState& s = card();
  for (uint8_t mask : {0x00, 0x0F, 0xF0, 0xFF}) {
    s.dacMask = mask;
    ExpectTwin("DAC mask " + std::to_string(mask));
  }
  s.seq[0] = 1;
  ExpectTwin("sequencer in reset");
  s.seq[0] = 3;
  s.seq[1] |= 0x20;
  ExpectTwin("screen off");
  s.seq[1] &= uint8_t(~0x20);
  s.attrIndex = 0;
  ExpectTwin("palette address source clear");
}

// A caller that scans out each frame into the same picture gets its buffers back, not new ones.
TEST_F(ScanOutTwinTest, AFrameIntoTheSamePictureKeepsItsBuffers) {
  SetMode(2);
  scanout::Picture pic;
  scanout::ScanOut(pic);
  const uint8_t* index = pic.index.data();
  const uint8_t* rgb = pic.rgb.data();
  FillRect(0, 0, 10, 10, 5);
  scanout::ScanOut(pic);
  EXPECT_EQ(pic.index.data(), index);
  EXPECT_EQ(pic.rgb.data(), rgb);
  EXPECT_EQ(pic.IndexAt(3, 3), 5);
}

}  // namespace
