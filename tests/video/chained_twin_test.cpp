// The driver's runs of writes (FillVideo, CopyToVideo, and through them FillRect and ClearPage)
// against the card's per-byte CPU path: chained or not, plain write state or not, runs that wrap
// the 64 KB window or pass it, in every mode of the table.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "modexkit/platform/ports.h"
#include "zfmx2_internal.h"
#include "video_fixture.h"

namespace {

using namespace zfmx2;
namespace vga = platform::vga;

// A random picture in the planes and random latches.
void RandomCard(std::mt19937& rng) {
  vga::VgaState& card = vga::State();
  for (auto& plane : card.planes)
    for (uint32_t i = 0; i < vga::kPlaneSize; i += 4) {
      const uint32_t r = rng();
      std::memcpy(plane + i, &r, 4);
    }
  for (uint8_t& l : card.latch) l = uint8_t(rng());
}

// The card's write state: mostly plain, now and then a bit mask, set/reset, a rotation, a
// logical operation or another write mode; any map mask; chained or not.
void RandomWriteState(std::mt19937& rng, bool chained) {
  vga::VgaState& card = vga::State();
  card.seq[4] = chained ? 0x0E : 0x06;
  card.seq[2] = uint8_t(rng() % 16);
  card.gc[0] = uint8_t(rng() % 16);
  card.gc[1] = rng() % 6 == 0 ? uint8_t(rng() % 16) : 0;
  card.gc[3] = rng() % 8 == 0 ? uint8_t(rng() % 32) : 0;
  card.gc[5] = rng() % 8 == 0 ? uint8_t(rng() % 4) : 0;
  card.gc[8] = rng() % 8 == 0 ? uint8_t(rng()) : 0xFF;
}

::testing::AssertionResult SameCard(const vga::VgaState& a, const vga::VgaState& b) {
  for (int p = 0; p < 4; ++p)
    for (uint32_t i = 0; i < vga::kPlaneSize; ++i)
      if (a.planes[p][i] != b.planes[p][i])
        return ::testing::AssertionFailure() << "plane " << p << " offset " << i << ": "
                                             << int(a.planes[p][i]) << " vs " << int(b.planes[p][i]);
  if (std::memcmp(a.latch, b.latch, sizeof a.latch) != 0) return ::testing::AssertionFailure() << "latches";
  if (std::memcmp(a.seq, b.seq, sizeof a.seq) != 0 || std::memcmp(a.gc, b.gc, sizeof a.gc) != 0)
    return ::testing::AssertionFailure() << "registers";
  return ::testing::AssertionSuccess();
}

TEST_F(VideoTest, RunsOfWritesEqualTheirBytesThroughTheCard) {
  std::mt19937 rng(31);
  auto before = std::make_unique<vga::VgaState>();
  auto fast = std::make_unique<vga::VgaState>();
  std::vector<uint8_t> src(3 * vga::kPlaneSize);
  for (uint8_t& b : src) b = uint8_t(rng());
  // Lengths at and around the window's size and its multiples of four, and short ones.
  const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 65532, 65535, 65536, 65537, 65540, 131075};
  for (int round = 0; round < 400; ++round) {
    if (round % 20 == 0) RandomCard(rng);
    RandomWriteState(rng, round % 2 == 0);
    const uint16_t ofs = rng() % 4 == 0 ? uint16_t(65536 - rng() % 8) : uint16_t(rng());
    const uint32_t count = rng() % 3 == 0 ? lengths[rng() % std::size(lengths)] : rng() % 1000;
    const uint8_t value = uint8_t(rng());
    const uint8_t* from = src.data() + rng() % 1000;
    const bool fill = rng() % 2 == 0;
    SCOPED_TRACE(testing::Message() << (fill ? "FillVideo" : "CopyToVideo") << " ofs " << ofs << " count "
                                    << count << " seq4 " << int(vga::State().seq[4]) << " mask "
                                    << int(vga::State().seq[2]));
    *before = vga::State();
    if (fill)
      vga::FillVideo(ofs, count, value);
    else
      vga::CopyToVideo(ofs, from, count);
    *fast = vga::State();
    vga::State() = *before;
    for (uint32_t i = 0; i < count; ++i) vga::WriteVideo(uint16_t(ofs + i), fill ? value : from[i]);
    ASSERT_TRUE(SameCard(*fast, vga::State()));
  }
}

// FillRect and ClearPage in every mode of the table against the same pixels written one by
// one through the card: the linear modes' runs go straight into chained memory.
TEST_F(VideoTest, FillRectAndClearPageInEveryModeEqualTheirBytesThroughTheCard) {
  std::mt19937 rng(32);
  auto before = std::make_unique<vga::VgaState>();
  auto fast = std::make_unique<vga::VgaState>();
  ASSERT_EQ(VideoState.ModeCount, 172);
  for (uint16_t mode = 1; mode <= VideoState.ModeCount; ++mode) {
    ApplyModeState(mode);
    const bool chained = !VideoState.PlanarLayout;
    RandomCard(rng);
    const int w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
    for (int round = 0; round < 12; ++round) {
      RandomWriteState(rng, chained);
      SetActivePage(uint16_t(rng() % VideoState.PageCount));
      if (rng() % 4 == 0) VideoState.ActivePageOffset = uint16_t(rng());  // rows that wrap the window
      SetClipWindow(int16_t(rng() % w - 10), int16_t(rng() % h - 10), int16_t(rng() % (w + 20)),
                    int16_t(rng() % (h + 20)));
      const int16_t x1 = int16_t(int(rng() % (w + 40)) - 20), x2 = int16_t(int(rng() % (w + 40)) - 20);
      const int16_t y1 = int16_t(int(rng() % (h + 40)) - 20), y2 = int16_t(int(rng() % (h + 40)) - 20);
      const uint8_t colour = uint8_t(rng());
      const bool clear = round % 6 == 0;
      const uint8_t page = uint8_t(rng() % VideoState.PageCount);
      SCOPED_TRACE(testing::Message()
                   << "mode " << mode << (clear ? " ClearPage " : " FillRect ") << x1 << "," << y1 << ","
                   << x2 << "," << y2 << " page at " << VideoState.ActivePageOffset);
      const VideoStateRec video = VideoState;
      *before = vga::State();
      if (clear)
        ClearPage(page, colour);
      else
        FillRect(x1, y1, x2, y2, colour);
      *fast = vga::State();
      const VideoStateRec afterFast = VideoState;
      vga::State() = *before;
      VideoState = video;
      // The twin: the same bytes one by one (planar: one plane at a time, as the map mask picks).
      if (clear) {
        const uint16_t base = VideoState.PageOffsets[page];
        const uint32_t bytes = chained ? VideoState.PagePixels : VideoState.PagePixels / 4;
        if (!chained) platform::OutW(0x3C4, 0x0F02);
        for (uint32_t i = 0; i < (bytes < 65536 ? bytes : 65536); ++i)
          vga::WriteVideo(uint16_t(base + i), colour);
        if (!chained) VideoState.WritePlane = VideoState.ReadPlane = kNoPlane;
      } else {
        const ClipRect c = VideoState.ClipWindow;
        const int lx = std::max<int>(std::min(x1, x2), c.x1), rx = std::min<int>(std::max(x1, x2), c.x2);
        const int ty = std::max<int>(std::min(y1, y2), c.y1), by = std::min<int>(std::max(y1, y2), c.y2);
        for (int y = ty; y <= by; ++y)
          for (int x = lx; x <= rx; ++x) {
            if (!chained) platform::OutW(0x3C4, uint16_t((0x100 << (x & 3)) | 0x02));
            const uint16_t row = uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[y]);
            vga::WriteVideo(uint16_t(row + (chained ? x : x / 4)), colour);
          }
      }
      // The planar fill leaves the map mask of its own last step, the twin that of its last pixel.
      if (!chained) vga::State().seq[2] = fast->seq[2];
      ASSERT_TRUE(SameCard(*fast, vga::State()));
      if (chained || clear) {
        ASSERT_EQ(std::memcmp(&afterFast, &VideoState, sizeof afterFast), 0);
      }
      vga::State() = *fast;
      VideoState = afterFast;
    }
  }
}

}  // namespace
