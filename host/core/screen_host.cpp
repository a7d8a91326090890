/*
 * Supplies the wall-clock start time; startTod_ of -1 means not read yet, as a real reading is
 * never negative.
 */
#include "screen_host.h"

#include <ctime>

namespace modexkit::host {

uint32_t ScreenHost::RealStartTimeOfDay() {
  if (startTod_ < 0) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    startTod_ = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100;
  }
  return uint32_t(startTod_);
}

}  // namespace modexkit::host
