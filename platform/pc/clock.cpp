/*
 * Sends time queries to the attached host, or to a built-in virtual clock when none is set, and
 * runs the registered hooks at safe points.
 */
#include "pc/clock.h"

#include <vector>

namespace modexkit::platform {

namespace {
VirtualClock& BuiltIn() {
  static VirtualClock clock;
  return clock;
}
HostLink* current = nullptr;
std::vector<SafePointHook>& Hooks() {
  static std::vector<SafePointHook> hooks;
  return hooks;
}
}  // namespace

void SetHostLink(HostLink* link) { current = link; }

HostLink& Host() { return current ? *current : BuiltIn(); }

TimeOfDay CurrentTimeOfDay() {
  constexpr uint64_t kDay = 24ull * 3600 * 100;
  // Wraps at midnight: a start of 8639999 plus 20000 microseconds gives 1, which is 00:00:00.01.
  uint64_t centis = (Host().StartTimeOfDay() + NowMicros() / 10000) % kDay;
  TimeOfDay t;
  t.hundredths = uint8_t(centis % 100);
  t.seconds = uint8_t(centis / 100 % 60);
  t.minutes = uint8_t(centis / 6000 % 60);
  t.hours = uint8_t(centis / 360000);
  return t;
}

void SafePoint() {
  Host().Poll();
  // Polling comes first so that the hooks can handle the input it delivers.
  for (SafePointHook h : Hooks()) h();
}

void AddSafePointHook(SafePointHook hook) {
  // ResetInputHardware adds its hook at every power-on; a duplicate would run twice per safe
  // point.
  for (SafePointHook h : Hooks())
    if (h == hook) return;
  Hooks().push_back(hook);
}

}  // namespace modexkit::platform
