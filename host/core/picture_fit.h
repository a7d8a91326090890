// Where a window or canvas shows the picture: the largest 4:3 rectangle, or (integer scaling,
// as source ports offer) the largest whole multiple of the picture's width at 4:3, centred.
#pragma once

namespace modexkit::host {

struct PictureRect {
  int x = 0, y = 0, w = 1, h = 1;
};

// In an output of outW x outH pixels, for a picture picW pixels across. With `integer`, k times
// picW wide and k times picW * 3/4 high for the largest k that fits; an output too small for
// k = 1 takes the 4:3 rectangle, as without it.
PictureRect FitPicture(int outW, int outH, int picW, bool integer);

}  // namespace modexkit::host
