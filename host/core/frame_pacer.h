// When a paced host (the window) runs each emulated frame and which of the display's vblanks
// shows it. No clock of its own: the host hands in its real time and does the waiting, so a
// simulated clock and simulated vblanks drive it exactly as the window does.
//
// The emulated clock always keeps the mode's rate on the timer. With a display whose refresh is
// known and whose presents wait for its vblank (vsync), a flipped frame is held until just before
// the first vblank at or after its due time; a newer frame flipped before then takes its place,
// and the held one is left out. So a display slower than the mode leaves out frames evenly and
// never shows one twice, and a faster one shows every frame, once, from its own vblank on.
// Without a known refresh or without vsync every frame is presented as it is flipped.
#pragma once

namespace modexkit::host {

class FramePacer {
 public:
  // A stall longer than this starts the pace anew instead of running frames to catch up.
  static constexpr double kMaxLag = 0.25;
  // How long before its vblank a held frame is presented: a present's own work must fit in it.
  static constexpr double kLead = 0.002;

  // The display: its refresh (0 when unknown) and whether a present waits for its vblank.
  // `lead` is capped at half a refresh period.
  void SetDisplay(double refreshHz, bool vsync, double lead = kLead);
  double RefreshHz() const { return refreshHz_; }
  bool Vsync() const { return vsync_; }
  // Frames are held for the display's vblanks (refresh known, vsync on).
  bool Synced() const { return refreshHz_ > 0 && vsync_; }

  // The real time the emulated moment `emulated` (seconds) is due at, given the real time `now`:
  // the host waits until `until`, or goes on at once when that has passed. After a stall longer
  // than kMaxLag the pace starts again from `now` (`restarted`).
  struct Wait {
    double until;
    bool restarted;
  };
  Wait WaitFor(double emulated, double now);
  double DueAt(double emulated) const { return origin_ + emulated; }

  // Frame `frame` (a number that grows by one a flip) was flipped for emulated time `emulated`
  // and is ready at real time `now`. `presentNow`: present it at once; else it is held until
  // PresentBy(). `leftOut`: the number of a held frame it replaced, -1 when none.
  struct Flipped {
    bool presentNow;
    long leftOut;
  };
  Flipped Flip(long frame, double emulated, double now);
  bool Holding() const { return held_ >= 0; }
  // When the held frame must be presented (a huge time when none is held). The host presents it
  // then, and before it flips the next frame once this has come.
  double PresentBy() const;
  // The held frame's number; it is presented now and no longer held.
  long TakeHeld();
  // A present started at `start` returned at `end`. When synced, the first one places the
  // vblanks; later ones that waited (at least half the lead) keep them in step.
  void Presented(double start, double end);

  // The vblank the pacer expects at or after `t` (t itself when no vblank is known yet).
  double NextVblank(double t) const;
  long LeftOut() const { return leftOut_; }

 private:
  double refreshHz_ = 0, period_ = 0, lead_ = kLead;
  bool vsync_ = false;
  double origin_ = 0;  // the real time emulated time 0 is due at
  bool phaseKnown_ = false;
  double phase_ = 0;  // a vblank's real time
  long held_ = -1;
  double heldVblank_ = 0;
  long leftOut_ = 0;
};

}  // namespace modexkit::host
