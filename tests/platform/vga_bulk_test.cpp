// The card's runs of writes (FillVideo: rep stosb, CopyToVideo: rep movsb) against a model of
// the VGA's write path written from its documented rules: chain-4 or planar, every write mode,
// rotation, logical operation, set/reset and bit mask, any map mask, runs that wrap the 64 KiB
// window or pass it. The model writes byte by byte; the card's runs must leave the same planes,
// and leave the latches and registers alone (only reads load the latches).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/vga/vga.h"

namespace vga = platform::vga;

namespace {

// One CPU byte write as the VGA documents it. Chain-4: the offset's two low bits pick the
// plane (if the map mask has it), the byte lands at the offset with those bits cleared.
// Planar: every plane of the map mask at the offset. Per plane: write mode 0 rotates the byte,
// set/reset (where enabled) replaces it; mode 1 stores the latch; mode 2 spreads bit p of the
// byte over plane p; mode 3 takes set/reset as data and the rotated byte as a further bit mask.
// Modes 0, 2, 3 then combine with the latch (AND, OR, XOR) and keep the latch's bits outside
// the bit mask.
void ModelWrite(vga::VgaState& s, uint16_t ofs, uint8_t value) {
  const bool chained = (s.seq[4] & 0x08) != 0;
  const uint16_t at = chained ? uint16_t(ofs & ~3u) : ofs;
  const unsigned mode = s.gc[5] & 3, rotate = s.gc[3] & 7, logic = (s.gc[3] >> 3) & 3;
  const uint8_t rotated = uint8_t((value >> rotate) | (value << ((8 - rotate) & 7)));
  for (unsigned p = 0; p < 4; ++p) {
    if (!(s.seq[2] & (1u << p))) continue;
    if (chained && (ofs & 3u) != p) continue;
    const uint8_t latch = s.latch[p];
    const uint8_t setReset = (s.gc[0] >> p) & 1 ? 0xFF : 0x00;
    if (mode == 1) {
      s.planes[p][at] = latch;
      continue;
    }
    uint8_t data = rotated, mask = s.gc[8];
    if (mode == 0 && ((s.gc[1] >> p) & 1)) data = setReset;
    if (mode == 2) data = (value >> p) & 1 ? 0xFF : 0x00;
    if (mode == 3) {
      mask &= rotated;
      data = setReset;
    }
    if (logic == 1) data &= latch;
    if (logic == 2) data |= latch;
    if (logic == 3) data ^= latch;
    s.planes[p][at] = uint8_t((data & mask) | (latch & ~mask));
  }
}

// Where two cards' planes first differ, or that they do not.
::testing::AssertionResult SamePlanes(const vga::VgaState& got, const vga::VgaState& want) {
  for (int p = 0; p < 4; ++p)
    if (std::memcmp(got.planes[p], want.planes[p], vga::kPlaneSize) != 0)
      for (uint32_t i = 0; i < vga::kPlaneSize; ++i)
        if (got.planes[p][i] != want.planes[p][i])
          return ::testing::AssertionFailure()
                 << "plane " << p << " offset " << i << ": " << int(got.planes[p][i]) << ", the model "
                 << int(want.planes[p][i]);
  return ::testing::AssertionSuccess();
}

struct WriteState {
  const char* name;
  uint8_t mode, rotateLogic, setReset, enable, bitMask;
};

// Every kind of write state: the plain one the runs go straight into the planes for, each
// register that takes them off it, and set/reset enabled only on planes the map mask leaves out
// (still plain for those writes).
constexpr WriteState kStates[] = {
    {"plain", 0, 0x00, 0x0A, 0x0, 0xFF},
    {"bit mask", 0, 0x00, 0x00, 0x0, 0x3C},
    {"set/reset on planes 0 and 3", 0, 0x00, 0x05, 0x9, 0xFF},
    {"set/reset on every plane", 0, 0x00, 0x06, 0xF, 0xFF},
    {"rotate by 3", 0, 0x03, 0x00, 0x0, 0xFF},
    {"AND with the latches", 0, 0x08, 0x00, 0x0, 0xFF},
    {"OR with the latches, rotate by 1", 0, 0x11, 0x00, 0x0, 0xF0},
    {"XOR with the latches", 0, 0x18, 0x00, 0x0, 0xFF},
    {"write mode 1", 1, 0x00, 0x00, 0x0, 0xFF},
    {"write mode 2", 2, 0x00, 0x00, 0x0, 0x81},
    {"write mode 3", 3, 0x02, 0x0B, 0x0, 0xFF},
};
constexpr uint8_t kMapMasks[] = {0x0, 0x1, 0x2, 0x4, 0x8, 0x6, 0x9, 0xF};

// Offsets and lengths at the window's edges: nothing, one to five bytes, a run across the
// wrap, exactly the window, one byte over it, two windows and a bit.
struct WriteRun {
  uint16_t ofs;
  uint32_t count;
};
constexpr WriteRun kRuns[] = {{0x1234, 0},       {0x1235, 1},       {0x1236, 2},       {0x1237, 3},
                              {0x2000, 4},       {0x2001, 5},       {0xFFFD, 7},       {0xFFFF, 2},
                              {0x0000, 0x10000}, {0x0001, 0x10000}, {0x0003, 0x10001}, {0xFFFE, 0x20003},
                              {0x7FFF, 0x10004}};

class VgaBulk : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::PowerOn();
    std::mt19937 rng(7);
    picture_ = std::make_unique<vga::VgaState>();
    for (auto& plane : picture_->planes)
      for (uint8_t& b : plane) b = uint8_t(rng());
    for (uint8_t& b : source_) b = uint8_t(rng());
  }
  // The card with the random picture, the latches 5A C3 0F F0 and the given write state.
  void Prepare(vga::VgaState& s, const WriteState& w, uint8_t mapMask, bool chained) {
    std::memcpy(s.planes, picture_->planes, sizeof s.planes);
    const uint8_t latches[4] = {0x5A, 0xC3, 0x0F, 0xF0};
    std::memcpy(s.latch, latches, 4);
    s.seq[2] = mapMask;
    s.seq[4] = chained ? 0x0E : 0x06;
    s.gc[0] = w.setReset;
    s.gc[1] = w.enable;
    s.gc[3] = w.rotateLogic;
    s.gc[5] = uint8_t(0x40 | w.mode);
    s.gc[8] = w.bitMask;
  }

  std::unique_ptr<vga::VgaState> picture_;
  std::vector<uint8_t> source_ = std::vector<uint8_t>(0x20010);
};

TEST_F(VgaBulk, RunsOfWritesLeaveWhatTheirBytesWrittenOneByOneLeave) {
  auto model = std::make_unique<vga::VgaState>();
  for (const bool chained : {false, true})
    for (const WriteState& w : kStates)
      for (const uint8_t mapMask : kMapMasks)
        for (const WriteRun& r : kRuns)
          for (const bool fill : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << (chained ? "chained, " : "planar, ") << w.name << ", map mask " << int(mapMask)
                         << (fill ? ", fill " : ", copy ") << r.count << " bytes at " << r.ofs);
            vga::VgaState& card = vga::State();
            Prepare(card, w, mapMask, chained);
            *model = card;
            const uint8_t* src = source_.data() + 3;
            if (fill)
              vga::FillVideo(r.ofs, r.count, 0xA7);
            else
              vga::CopyToVideo(r.ofs, src, r.count);
            for (uint32_t i = 0; i < r.count; ++i)
              ModelWrite(*model, uint16_t(r.ofs + i), fill ? 0xA7 : src[i]);
            ASSERT_TRUE(SamePlanes(card, *model));
            ASSERT_EQ(std::memcmp(card.latch, model->latch, 4), 0) << "a write loaded the latches";
            ASSERT_EQ(std::memcmp(card.seq, model->seq, sizeof card.seq), 0);
            ASSERT_EQ(std::memcmp(card.gc, model->gc, sizeof card.gc), 0);
          }
}

// The same rules as single writes, so that the model above is the card's own per-byte path.
TEST_F(VgaBulk, SingleWritesFollowTheSameRules) {
  auto model = std::make_unique<vga::VgaState>();
  const uint16_t offsets[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x4567, 0xFFFC, 0xFFFF};
  for (const bool chained : {false, true})
    for (const WriteState& w : kStates)
      for (const uint8_t mapMask : kMapMasks)
        for (const uint16_t ofs : offsets)
          for (const uint8_t value : {0x00, 0x5A, 0x96, 0xFF}) {
            SCOPED_TRACE(::testing::Message()
                         << (chained ? "chained, " : "planar, ") << w.name << ", map mask " << int(mapMask)
                         << ", " << int(value) << " at " << ofs);
            vga::VgaState& card = vga::State();
            Prepare(card, w, mapMask, chained);
            *model = card;
            vga::WriteVideo(ofs, value);
            ModelWrite(*model, ofs, value);
            ASSERT_TRUE(SamePlanes(card, *model));
          }
}

// Worked by hand: where each byte of a short run lands, in chain-4 and planar memory.
TEST_F(VgaBulk, ChainedAndPlanarRunsPutEachByteWhereItsOffsetSays) {
  vga::VgaState& card = vga::State();
  std::memset(card.planes, 0, sizeof card.planes);
  card.gc[5] = 0x40;
  card.gc[8] = 0xFF;
  card.gc[0] = card.gc[1] = card.gc[3] = 0;

  // Chain-4, all planes: FFFE and FFFF go to planes 2 and 3 at FFFC, then the offset wraps to 0.
  card.seq[4] = 0x0E;
  card.seq[2] = 0x0F;
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  vga::CopyToVideo(0xFFFE, bytes, 6);
  EXPECT_EQ(card.planes[2][0xFFFC], 1);
  EXPECT_EQ(card.planes[3][0xFFFC], 2);
  EXPECT_EQ(card.planes[0][0x0000], 3);
  EXPECT_EQ(card.planes[1][0x0000], 4);
  EXPECT_EQ(card.planes[2][0x0000], 5);
  EXPECT_EQ(card.planes[3][0x0000], 6);
  EXPECT_EQ(card.planes[0][0xFFFC], 0) << "plane 0 takes no byte of the run before the wrap";
  EXPECT_EQ(card.planes[0][0x0004], 0);
  EXPECT_EQ(card.planes[0][0x0001], 0) << "chain-4 stores only at multiples of four";

  // Chain-4, map mask of plane 1 alone: a fill of 9 bytes from 1 touches offsets 1, 5 and 9.
  card.seq[2] = 0x02;
  vga::FillVideo(1, 9, 0xEE);
  EXPECT_EQ(card.planes[1][0x0000], 0xEE);
  EXPECT_EQ(card.planes[1][0x0004], 0xEE);
  EXPECT_EQ(card.planes[1][0x0008], 0xEE);
  EXPECT_EQ(card.planes[1][0x000C], 0);
  EXPECT_EQ(card.planes[2][0x0000], 5) << "plane 2 is not in the map mask";

  // Planar, planes 0 and 3: the run goes into both at the same offsets, across the wrap.
  card.seq[4] = 0x06;
  card.seq[2] = 0x09;
  vga::CopyToVideo(0xFFFF, bytes, 3);
  EXPECT_EQ(card.planes[0][0xFFFF], 1);
  EXPECT_EQ(card.planes[3][0xFFFF], 1);
  EXPECT_EQ(card.planes[0][0x0000], 2);
  EXPECT_EQ(card.planes[3][0x0001], 3);
  EXPECT_EQ(card.planes[1][0x0000], 0xEE) << "plane 1 is not in the map mask";

  // A run longer than the window: the last 64 KiB of it stay.
  std::vector<uint8_t> longRun(0x10000 + 2);
  for (size_t i = 0; i < longRun.size(); ++i) longRun[i] = uint8_t(i / 0x100);
  longRun[0] = 0x11;
  longRun[0x10000] = 0x22;
  longRun[0x10001] = 0x33;
  vga::CopyToVideo(0x0010, longRun.data(), uint32_t(longRun.size()));
  EXPECT_EQ(card.planes[0][0x0010], 0x22);
  EXPECT_EQ(card.planes[0][0x0011], 0x33);
  EXPECT_EQ(card.planes[0][0x0012], longRun[2]);
  EXPECT_EQ(card.planes[0][0x000F], longRun[0xFFFF]);
}

}  // namespace
