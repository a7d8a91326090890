// The headless host link: a virtual clock that moves only when the program waits. A retrace
// wait moves it to the retrace; a page flip moves it to the start of the next frame of the
// programmed timing, so a frame loop without retrace waits still runs at the mode's refresh rate.
#pragma once
#include <cstdint>

#include "platform_internal.h"

namespace modexkit::host {

class HeadlessHost : public platform::VirtualClock {
 public:
  void FrameShown() override;
  uint64_t FramesShown() const { return frames_; }

 private:
  uint64_t frames_ = 0;
};

}  // namespace modexkit::host
