#include "picture_fit.h"

#include <algorithm>

namespace modexkit::host {

PictureRect FitPicture(int outW, int outH, int picW, bool integer) {
  int w = outW, h = outW * 3 / 4;
  if (h > outH) {
    h = outH;
    w = outH * 4 / 3;
  }
  if (integer && picW > 0) {
    // 4:3 of k * picW is k * picW * 3 / 4, so k is bound by both sides.
    const long k = std::min<long>(outW / picW, long(outH) * 4 / (3L * picW));
    if (k >= 1) {
      w = int(k * picW);
      h = int(k * picW * 3 / 4);
    }
  }
  PictureRect r;
  r.w = w > 0 ? w : 1;
  r.h = h > 0 ? h : 1;
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

}  // namespace modexkit::host
