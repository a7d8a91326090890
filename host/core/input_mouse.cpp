#include "input_mouse.h"

#include <algorithm>

#include "platform_internal.h"

namespace modexkit::host {

namespace {
bool placed = false;
int lastX = 0, lastY = 0, lastW = 0, lastH = 0;
constexpr int kPush = 32767;  // far enough to reach any limit in one event
}  // namespace

void MovePointerTo(int x, int y, int w, int h) {
  if (w < 1 || h < 1) return;
  x = std::clamp(x, 0, w - 1);
  y = std::clamp(y, 0, h - 1);
  if (!placed || w != lastW || h != lastH) {
    platform::mouse::HostMotion(-kPush, -kPush);
    platform::mouse::HostMotion(x, y);
  } else {
    int dx = x - lastX, dy = y - lastY;
    if (dx == 0 && dy == 0) return;
    // At an edge the program's pointer is pushed onto its limit as well.
    int pushX = x == 0 && dx < 0 ? -kPush : x == w - 1 && dx > 0 ? kPush : 0;
    int pushY = y == 0 && dy < 0 ? -kPush : y == h - 1 && dy > 0 ? kPush : 0;
    if (pushX || pushY) {
      platform::mouse::HostMotion(pushX ? pushX : dx, pushY ? pushY : dy);
    } else {
      platform::mouse::HostMotion(dx, dy);
    }
  }
  placed = true;
  lastX = x;
  lastY = y;
  lastW = w;
  lastH = h;
}

void ResetPointer() { placed = false; }

}  // namespace modexkit::host
