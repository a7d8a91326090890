// Where the window puts the picture: the largest 4:3 rectangle, or with --scale integer the
// largest whole multiple of the picture's width at 4:3; both centred.
#include <gtest/gtest.h>

#include "host_internal.h"

namespace modexkit::host {
namespace {

struct FitCase {
  int outW, outH, picW;
  bool integer;
  PictureRect want;
};

TEST(PictureFit, LargestRectangleOrLargestWholeMultiple) {
  const FitCase cases[] = {
      // 4:3 of 1000 is 750, too high: the height decides.
      {1000, 700, 320, false, {33, 0, 933, 700}},
      // Three times 320 is 960 wide but 720 high: twice is the most that fits.
      {1000, 700, 320, true, {180, 110, 640, 480}},
      // Exactly four times, one pixel short of it either way.
      {1280, 960, 320, true, {0, 0, 1280, 960}},
      {1279, 960, 320, true, {159, 120, 960, 720}},
      {1280, 959, 320, true, {160, 119, 960, 720}},
      // Exactly once; and too small for once: the 4:3 rectangle, as without it.
      {320, 240, 320, true, {0, 0, 320, 240}},
      {300, 200, 320, true, {17, 0, 266, 200}},
      {319, 240, 320, true, {0, 0, 319, 239}},
      // A 400x300 mode.
      {800, 600, 400, true, {0, 0, 800, 600}},
      {799, 600, 400, true, {199, 150, 400, 300}},
      // A wide window: the bars left and right.
      {1920, 1080, 320, false, {240, 0, 1440, 1080}},
      {1920, 1080, 320, true, {320, 60, 1280, 960}},
      // No picture yet.
      {640, 480, 0, true, {0, 0, 640, 480}},
      // A window shrunk to nothing still has a pixel to draw into.
      {0, 0, 320, false, {0, 0, 1, 1}},
  };
  for (const FitCase& c : cases) {
    const PictureRect r = FitPicture(c.outW, c.outH, c.picW, c.integer);
    const std::string what = std::to_string(c.outW) + "x" + std::to_string(c.outH) + " picture " +
                             std::to_string(c.picW) + (c.integer ? " integer" : " fit");
    EXPECT_EQ(r.x, c.want.x) << what;
    EXPECT_EQ(r.y, c.want.y) << what;
    EXPECT_EQ(r.w, c.want.w) << what;
    EXPECT_EQ(r.h, c.want.h) << what;
  }
}

}  // namespace
}  // namespace modexkit::host
