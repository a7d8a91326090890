// Emulated time and the link to the host backend. The host decides what time is: real time
// in the window, a virtual clock that moves only when the program waits, headless.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

class HostLink {
 public:
  virtual ~HostLink() = default;
  // Emulated microseconds since power-on.
  virtual uint64_t NowMicros() = 0;
  // Lets emulated time pass until `micros` (virtual clock: jumps there; window: sleeps).
  virtual void WaitUntilMicros(uint64_t micros) = 0;
  // A safe point: hand pending host input to the emulated devices.
  virtual void Poll() {}
  // The emulated display may have changed (page flip, retrace wait).
  virtual void FrameShown() {}
  // Time of day at power-on, in hundredths of a second since midnight.
  virtual uint32_t StartTimeOfDay() { return 0; }
};

// A clock that stands still until the program waits: every run is reproducible.
class VirtualClock : public HostLink {
 public:
  uint64_t NowMicros() override { return now_; }
  void WaitUntilMicros(uint64_t micros) override {
    if (micros > now_) now_ = micros;
  }
  void Advance(uint64_t micros) { now_ += micros; }
  void SetStartTimeOfDay(uint32_t centis) { startTod_ = centis; }
  uint32_t StartTimeOfDay() override { return startTod_; }

 private:
  uint64_t now_ = 0;
  uint32_t startTod_ = 0;
};

// nullptr selects the built-in virtual clock.
void SetHostLink(HostLink* link);
HostLink& Host();
inline uint64_t NowMicros() { return Host().NowMicros(); }

// Hours, minutes, seconds and hundredths of the emulated time of day.
struct TimeOfDay {
  uint8_t hours, minutes, seconds, hundredths;
};
TimeOfDay CurrentTimeOfDay();

// Runs the devices' pending work (host input, timer ticks, interrupts) at a safe point:
// retrace waits, input polls and status-port reads call this, never an inner drawing loop.
void SafePoint();
using SafePointHook = void (*)();
void AddSafePointHook(SafePointHook hook);

}  // namespace modexkit::platform
