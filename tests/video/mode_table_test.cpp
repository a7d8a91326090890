/*
 * Checks the table of video modes: how many modes each build option yields, the size and layout
 * behind each index, the lookup by size, and the answers for indices outside the table. The tests
 * share the global VideoState, so BuildModeTable changes what the accessors see after it. They
 * count on starting with the full table of 172 modes, numbered from 1, because 0 means that no
 * mode matches.
 */
#include "video_fixture.h"
#include "zfmx2_internal.h"

namespace {

using namespace zfmx2;

TEST_F(VideoTest, TableSizesForEachBuildOption) {
  EXPECT_EQ(VideoState.ModeCount, 172);
  BuildModeTable(true, false);
  EXPECT_EQ(VideoState.ModeCount, 15);
  BuildModeTable(false, true);
  EXPECT_EQ(VideoState.ModeCount, 140);
}

// The whole table, group by group, in index order.
TEST_F(VideoTest, EveryIndexHoldsItsSizeAndLayout) {
  struct Group {
    int first, width, planar;
    std::vector<int> heights;
  };
  const std::vector<Group> groups = {
      {1, 320, 1, {175, 200, 240, 350, 400, 480}},
      {7, 360, 1, {175, 200, 240, 350, 400, 480}},
      {13, 320, 0, {200}},
      {14, 320, 0, {175}},
      {15, 360, 0, {175}},
      {16, 320, 1, {256, 150, 192, 512, 300, 600, 384}},
      {23, 360, 1, {256, 150, 192, 512, 300, 600, 384}},
      {30, 256, 1, {175, 200, 240, 256, 150, 300, 192, 350, 400, 480, 512, 600, 384}},
      {43, 400, 1, {175, 200, 240, 256, 150, 192, 350, 400, 480, 512, 300, 600, 384}},
      {56, 128, 1, {175, 200, 240, 256, 150, 300, 192, 350, 400, 480, 512, 600, 384}},
      {69, 160, 1, {175, 200, 240, 256, 150, 300, 192, 350, 400, 480, 512, 600, 384}},
      {82, 180, 1, {175, 200, 240, 256, 150, 192, 350, 400, 480, 512, 300, 600, 384}},
      {95, 440, 1, {175, 200, 240, 256, 150, 192, 350, 400, 480, 512, 300, 384}},
      {107, 512, 1, {175, 200, 240, 256, 150, 192, 350, 400, 480, 512, 300, 384}},
      {119, 384, 1, {175, 200, 240, 256, 150, 192, 350, 400, 480, 512, 300, 600, 384}},
      {132, 320, 0, {150, 192}},
      {134, 360, 0, {150}},
      {135, 256, 0, {175, 200, 240, 256, 150, 192}},
      {141, 400, 0, {150}},
      {142, 128, 0, {175, 200, 240, 256, 150, 300, 192, 350, 400, 480, 512, 384}},
      {154, 160, 0, {175, 200, 240, 256, 150, 300, 192, 350, 400, 384}},
      {164, 180, 0, {175, 200, 240, 256, 150, 192, 350, 300}},
      {172, 384, 0, {150}},
  };
  // Runs on across the groups, so a gap or overlap between them stops the test: six heights from
  // index 1 lead to 7, where the 360-wide group must begin.
  int expectedIndex = 1;
  for (const Group& g : groups) {
    ASSERT_EQ(g.first, expectedIndex);
    for (size_t k = 0; k < g.heights.size(); ++k, ++expectedIndex) {
      const uint16_t n = uint16_t(g.first + k);
      EXPECT_EQ(ModeWidth(n), g.width) << "index " << n;
      EXPECT_EQ(ModeHeight(n), g.heights[k]) << "index " << n;
      EXPECT_EQ(ModePlanar(n), g.planar) << "index " << n;
    }
  }
  EXPECT_EQ(expectedIndex, 173);
}

// Two modes of 300 rows reach them differently. LineIndex picks the entry of ScanLines that holds
// the count of scan lines, not of rows.
TEST_F(VideoTest, DoubledAndUndoubledThreeHundredRows) {
  EXPECT_EQ(VideoState.DoubleScan[35], 1);  // 256 × 300: 600 scan lines doubled
  EXPECT_EQ(ScanLines[VideoState.LineIndex[35]], 600);
  EXPECT_EQ(VideoState.DoubleScan[53], 0);  // 400 × 300: 300 scan lines
  EXPECT_EQ(ScanLines[VideoState.LineIndex[53]], 300);
}

TEST_F(VideoTest, FindModeAndPageCounts) {
  struct Case {
    uint16_t w, h, planar;
    uint8_t index;
    uint16_t pages;
  };
  // A planar page takes a quarter of its pixels in each 64 KB plane, and a fraction of a page is
  // dropped: 320 x 200 needs 80 x 200 = 16000 bytes, and 65536 / 16000 = 4.09 gives 4 pages.
  const Case cases[] = {
      {320, 200, 0, 13, 1},
      {320, 200, 1, 2, 4},
      {400, 300, 1, 53, 2},
      {640, 480, 1, 0, 0},
      {320, 240, 1, 3, 3},
      {360, 256, 1, 23, 2},
      {256, 200, 1, 31, 5},
      {128, 150, 1, 60, 13},
      {180, 200, 1, 83, 7},
      {512, 512, 1, 116, 1},
      {384, 150, 0, 172, 1},
      // A page of exactly 64 KB is in the table, one byte more is not: 256 x 256 and 128 x 512
      // linear, 512 x 512 planar (above) fit; 128 x 600, 160 x 480 linear and 440 x 600 planar do not.
      {256, 256, 0, 138, 1},
      {128, 512, 0, 152, 1},
      {128, 600, 0, 0, 0},
      {160, 400, 0, 162, 1},
      {160, 480, 0, 0, 0},
      {440, 512, 1, 104, 1},
      {440, 600, 1, 0, 0},
      // Pages count lines rounded up to 8 pixels: 184 x 240 x 5 fits 4 x 64 KB, 184 x 240 x 6 does not
      // (176 x 240 x 6 would); 184 x 300 in one 64 KB segment.
      {180, 240, 1, 84, 5},
      {180, 300, 0, 171, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindMode(c.w, c.h, c.planar), c.index) << c.w << "x" << c.h;
    // Asks with the expected index rather than FindMode's answer, so a failed lookup does not
    // spoil this check too.
    EXPECT_EQ(ModePageCount(c.index), c.pages) << c.w << "x" << c.h;
  }
}

TEST_F(VideoTest, InvalidIndicesAnswerNothing) {
  // 173 is the first index past the end. 280 cut to eight bits is 24, a valid index, so a lookup
  // that narrowed its argument would answer here.
  for (uint16_t n : {0, 173, 280, 65535}) {
    EXPECT_EQ(ModeWidth(n), 0);
    EXPECT_EQ(ModeHeight(n), 0);
    // 0 already means linear, so an invalid index needs a third value.
    EXPECT_EQ(ModePlanar(n), -1);
    EXPECT_EQ(ModePageCount(n), 0);
  }
}

}  // namespace
