#include "pc/speaker_sound.h"

#include <algorithm>

#include "pc/pit.h"

namespace modexkit::platform::speaker {

namespace {

constexpr int64_t kClockHz = pit::kInputHz;
constexpr int64_t kRate = kSampleRate;

int64_t FloorMod(int64_t a, int64_t n) {
  const int64_t r = a % n;
  return r < 0 ? r + n : r;
}

}  // namespace

uint64_t ClocksAt(uint64_t micros) { return uint64_t((unsigned __int128)micros * pit::kInputHz / 1000000u); }

// Mode 3 is high for the larger half of an odd count, as the 8254 does. Mode 2 drops OUT for
// the last clock of each period. A count of 1 is below both modes' minimum of 2; the chip then
// keeps OUT high, so it renders as a level that does not move: only the switching is heard.
int64_t Wave::HighPart(int64_t n) const {
  if (mode_ == 3) return (n + 1) / 2;
  return n > 1 ? n - 1 : 1;
}

void Wave::Advance(int64_t t) {
  if (pending_ && pendingAt_ <= t) {
    pending_ = false;
    period_ = count_;
    origin_ = pendingOrigin_;
  }
  if (t > last_) last_ = t;
}

void Wave::PowerOn(uint64_t clock) {
  // Power-on with a clock that went back is a new machine: its time starts over.
  if (int64_t(clock) < last_) {
    last_ = int64_t(clock);
    pieces_.clear();
  }
  Advance(int64_t(clock));
  gate_ = data_ = false;
  mode_ = 3;
  count_ = 0x10000;
  hasCount_ = true;
  running_ = pending_ = false;
  highAt_ = -1;
  Describe(last_);
}

// A control word stops the channel until a count arrives: modes 2 and 3 hold OUT high, the
// one-shot modes hold it low.
void Wave::Control(uint64_t clock, uint8_t mode) {
  Advance(int64_t(clock));
  mode_ = mode > 5 ? uint8_t(mode - 4) : mode;
  hasCount_ = running_ = pending_ = false;
  highAt_ = -1;
  Describe(last_);
}

void Wave::Count(uint64_t clock, uint32_t count) {
  Advance(int64_t(clock));
  const int64_t t = last_;
  count_ = count == 0 ? 0x10000 : count;
  hasCount_ = true;
  if (!Periodic()) {
    // The gate's pause of a one-shot count is not followed: nothing here relies on it.
    highAt_ = t + count_;
  } else if (running_) {
    // A new count while counting waits for the end of the current half-cycle (mode 3) or
    // period (mode 2), so the wave never breaks off in the middle of a half.
    const int64_t p = FloorMod(t - origin_, period_);
    const int64_t high = HighPart(period_);
    pending_ = true;
    if (mode_ == 3 && p < high) {
      pendingAt_ = t - p + high;
      pendingOrigin_ = pendingAt_ - HighPart(count_);  // the low half of the new count follows
    } else {
      pendingAt_ = t - p + period_;
      pendingOrigin_ = pendingAt_;
    }
  } else if (gate_) {
    running_ = true;
    origin_ = t;
    period_ = count_;
  }
  Describe(t);
}

// Bit 0 gates the counter: in modes 2 and 3 a rising gate reloads the count and starts a new
// period with OUT high, a falling one stops it. Bit 1 only passes OUT on to the speaker, so
// switching it alone leaves the phase running.
void Wave::Gates(uint64_t clock, uint8_t port61) {
  Advance(int64_t(clock));
  const bool gate = port61 & 1, data = port61 & 2;
  if (Periodic()) {
    if (!gate_ && gate && hasCount_) {
      running_ = true;
      pending_ = false;
      origin_ = last_;
      period_ = count_;
    } else if (gate_ && !gate) {
      running_ = pending_ = false;
    }
  }
  gate_ = gate;
  data_ = data;
  Describe(last_);
}

void Wave::Describe(int64_t t) {
  if (!keep_) pieces_.clear();
  while (!pieces_.empty() && pieces_.back().start >= t) pieces_.pop_back();
  auto constant = [&](int64_t start, int level) {
    Piece p;
    p.start = start;
    p.level = level;
    pieces_.push_back(p);
  };
  auto periodic = [&](int64_t start, int64_t origin, int64_t period) {
    Piece p;
    p.start = start;
    p.periodic = true;
    p.origin = origin;
    p.period = period;
    p.high = HighPart(period);
    pieces_.push_back(p);
  };
  if (gate_ && data_) sounded_ = true;
  if (!gate_ || !data_) {
    constant(t, 0);
  } else if (Periodic()) {
    if (!running_) {
      constant(t, 1);
    } else {
      periodic(t, origin_, period_);
      if (pending_) periodic(pendingAt_, pendingOrigin_, count_);
    }
  } else if (highAt_ >= 0 && highAt_ <= t) {
    constant(t, 1);
  } else {
    constant(t, -1);
    if (highAt_ > t) constant(highAt_, 1);
  }
}

// The level integrated over [from, to), both in units of 1 / (clock rate × sample rate)
// seconds, so that clock edges and sample edges are both whole numbers.
int64_t Wave::Integral(const Piece& p, int64_t from, int64_t to) const {
  if (!p.periodic) return p.level * (to - from);
  const int64_t diff = 2 * p.high - p.period;  // high minus low clocks in one period
  // A tone above half the sample rate cannot be carried; what is left of it is its average
  // level (0 for an even count in mode 3), rather than aliases folded down into hearing.
  if (p.period * kRate < 2 * kClockHz) return (to - from) * diff / p.period;
  const int64_t period = p.period * kRate, high = p.high * kRate;
  auto upTo = [&](int64_t x) {
    const int64_t y = x - p.origin * kRate;
    const int64_t cycles = y >= 0 ? y / period : -((-y + period - 1) / period);
    const int64_t r = y - cycles * period;
    return cycles * diff * kRate + (r < high ? r : 2 * high - r);
  };
  return upTo(to) - upTo(from);
}

void Wave::RenderUntil(uint64_t micros, std::vector<int16_t>& out) {
  // Exact at sample boundaries, which whole clocks are not: 700 ms ends sample 33599.
  const int64_t end = int64_t((unsigned __int128)micros * (kClockHz * kRate) / 1000000u);
  for (;;) {
    const int64_t a = int64_t(next_) * kClockHz, b = a + kClockHz;
    if (b > end) break;
    while (pieces_.size() >= 2 && pieces_[1].start * kRate <= a) pieces_.pop_front();
    int64_t sum = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
      const int64_t s = std::max(a, pieces_[i].start * kRate);
      const int64_t e = i + 1 < pieces_.size() ? std::min(b, pieces_[i + 1].start * kRate) : b;
      if (s >= b) break;
      if (s < e) sum += Integral(pieces_[i], s, e);
    }
    const int64_t scaled = sum * kLevel;
    out.push_back(
        int16_t(scaled >= 0 ? (scaled + kClockHz / 2) / kClockHz : -((-scaled + kClockHz / 2) / kClockHz)));
    ++next_;
  }
}

void Wave::Keep(bool on) {
  keep_ = on;
  if (!on) Describe(last_);
}

void Wave::Restart() {
  next_ = 0;
  Keep(true);
}

Wave& Sound() {
  static Wave wave;
  return wave;
}

void StartSound() { Sound().Restart(); }
void StopSound() { Sound().Keep(false); }

void RenderSound(uint64_t micros, std::vector<int16_t>& out) { Sound().RenderUntil(micros, out); }

}  // namespace modexkit::platform::speaker
