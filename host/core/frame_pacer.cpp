#include "frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace modexkit::host {

void FramePacer::SetDisplay(double refreshHz, bool vsync, double lead) {
  const bool same = refreshHz == refreshHz_ && vsync == vsync_;
  refreshHz_ = refreshHz > 0 ? refreshHz : 0;
  vsync_ = vsync;
  period_ = refreshHz_ > 0 ? 1 / refreshHz_ : 0;
  lead_ = std::clamp(lead, 0.0, period_ / 2);
  // Another display has vblanks of its own: they are found again from its first present.
  if (!same) phaseKnown_ = false;
}

FramePacer::Wait FramePacer::WaitFor(double emulated, double now) {
  const double due = DueAt(emulated);
  if (now > due + kMaxLag) {
    origin_ += now - due;
    return {now, true};
  }
  return {due, false};
}

double FramePacer::NextVblank(double t) const {
  if (!phaseKnown_ || period_ <= 0) return t;
  // A vblank a hair before `t` (rounding) counts as at `t`.
  const double k = std::ceil((t - phase_) / period_ - 1e-6);
  return phase_ + k * period_;
}

FramePacer::Flipped FramePacer::Flip(long frame, double emulated, double now) {
  // A frame still held (its present was not yet due) is older than this one, which replaces it.
  const long replaced = TakeHeld();
  if (replaced >= 0) ++leftOut_;
  if (!Synced() || !phaseKnown_) return {true, replaced};
  // The first vblank at or after its due time that a present started now can still reach.
  double vblank = NextVblank(std::max(DueAt(emulated), now));
  if (vblank - lead_ < now) vblank = NextVblank(vblank + period_ / 2);
  held_ = frame;
  heldVblank_ = vblank;
  return {false, replaced};
}

double FramePacer::PresentBy() const { return held_ >= 0 ? heldVblank_ - lead_ : HUGE_VAL; }

long FramePacer::TakeHeld() {
  const long frame = held_;
  held_ = -1;
  return frame;
}

void FramePacer::Presented(double start, double end) {
  if (!Synced()) return;
  if (!phaseKnown_) {
    phase_ = end;
    phaseKnown_ = true;
    return;
  }
  // A present that did not wait says nothing of the vblanks.
  if (end - start < lead_ / 2) return;
  const double nearest = phase_ + std::round((end - phase_) / period_) * period_;
  const double off = end - nearest;
  // Far off the expected vblanks: the display's timing changed; else follow it smoothly, so one
  // late wake-up moves the grid little.
  phase_ = std::abs(off) > period_ / 4 ? end : nearest + off / 16;
}

}  // namespace modexkit::host
