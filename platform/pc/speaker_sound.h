// What the PC speaker plays, rendered on emulated time: timer channel 2's output while both
// bits 0 (timer 2 gate) and 1 (speaker data) of port 61h are set, silence otherwise. Every
// change (control word, count, gate bits) is kept with its emulated time and the samples are
// rendered from those changes afterwards, so sample n always belongs to emulated time
// n / kSampleRate however the host moves the clock.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::speaker {

// 48000 Hz: the rate today's sound servers run at (no resampling in the window), and a whole
// 48 samples per emulated millisecond.
constexpr uint32_t kSampleRate = 48000;
// Height of the square wave: about a quarter of full scale, loud enough without clipping
// whatever the host's mixer adds.
constexpr int16_t kLevel = 8192;

// Emulated microseconds as timer input clocks (1193182 Hz), the unit of all changes.
uint64_t ClocksAt(uint64_t micros);

// Channel 2 and the speaker gate as an 8254 and port 61h behave, turned into samples.
// Modes 2 and 3 count periodically; the one-shot modes (0, 1, 4, 5) are taken as mode 0:
// OUT low from the control word until the written count has run out, then high.
class Wave {
 public:
  // Power-on: mode 3 counting 65536 (the timer's reset state), both gate bits clear.
  void PowerOn(uint64_t clock);
  // A control word for channel 2 with counting mode 0..5.
  void Control(uint64_t clock, uint8_t mode);
  // A complete count written to channel 2 (1..65536; the timer takes a written 0 as 65536).
  void Count(uint64_t clock, uint32_t count);
  // Port 61h written; only bits 0 and 1 matter here.
  void Gates(uint64_t clock, uint8_t port61);

  // Appends every sample that ends by emulated time `micros`; sample n covers
  // [n, n + 1) / kSampleRate seconds, box-filtered so that an edge inside a sample lands at its
  // true time. Changes are kept only while someone renders (see Keep).
  void RenderUntil(uint64_t micros, std::vector<int16_t>& out);
  uint64_t SamplesRendered() const { return next_; }
  // Whether both gate bits have been set since the start: the speaker has been heard.
  bool Sounded() const { return sounded_; }
  // Off (the default): changes update the state but nothing is kept for rendering.
  void Keep(bool on);
  // Keeps changes and renders again from sample 0 (emulated time 0).
  void Restart();

 private:
  // The speaker's level from `start` on: constant (-1, 0, +1) or a periodic OUT that is high
  // for `high` of every `period` clocks counted from `origin`.
  struct Piece {
    int64_t start = 0;
    bool periodic = false;
    int level = 0;
    int64_t origin = 0;
    int64_t period = 1, high = 1;
  };
  void Advance(int64_t t);
  void Describe(int64_t t);
  bool Periodic() const { return mode_ == 2 || mode_ == 3; }
  int64_t HighPart(int64_t n) const;
  int64_t Integral(const Piece& p, int64_t from, int64_t to) const;

  bool gate_ = false, data_ = false;
  uint8_t mode_ = 3;
  int64_t count_ = 0x10000;  // the count register: the next count loaded
  bool hasCount_ = true;
  bool running_ = false;  // periodic modes: counting, with origin_ and period_
  int64_t origin_ = 0, period_ = 0x10000;
  bool pending_ = false;  // periodic modes: count_ takes over at pendingAt_
  int64_t pendingAt_ = 0, pendingOrigin_ = 0;
  int64_t highAt_ = -1;  // one-shot modes: OUT goes high then (-1: not counting)
  int64_t last_ = 0;     // clock of the latest change

  bool keep_ = false;
  bool sounded_ = false;
  std::deque<Piece> pieces_;
  uint64_t next_ = 0;  // next sample to render
};

// The emulated PC's speaker, fed by ports 42h/43h and 61h.
Wave& Sound();

// Starts keeping the speaker's changes, rendering from emulated time 0 on; call it before the
// speaker is first used (before power-on, as the hosts do).
void StartSound();
void StopSound();
// Appends the samples of the emulated PC's speaker up to emulated time `micros`.
void RenderSound(uint64_t micros, std::vector<int16_t>& out);

}  // namespace modexkit::platform::speaker
