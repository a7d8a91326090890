/*
 * Moves the virtual clock to the next frame's start at each shown frame, before the capture and
 * the statistics read the time.
 */
#include "headless_host.h"

#include "capture.h"
#include "stats.h"
#include "platform_internal.h"

namespace modexkit::host {

void HeadlessHost::FrameShown() {
  ++frames_;
  WaitUntilMicros(platform::scanout::NextFrameMicros(NowMicros()));
  CaptureFrame(NowMicros());
  if (StatsWanted())
    Stats().FrameShown(double(NowMicros()) * 1e-6, platform::scanout::CurrentGeometry().refreshHz,
                       FrameClock::Emulated);
}

}  // namespace modexkit::host
