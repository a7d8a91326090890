/*
 * Paces a run without a window on virtual time, one frame at a time.
 */
#include "host/backends/headless_host.h"

#include "host/outputs/capture.h"
#include "host/run/stats.h"
#include "platform/vga/scanout.h"

namespace modexkit::host {

void HeadlessHost::FrameShown() {
  ++frames_;
  // The wait comes first, so capture and statistics get the new time.
  WaitUntilMicros(platform::scanout::NextFrameMicros(NowMicros()));
  CaptureFrame(NowMicros());
  if (StatsWanted())
    Stats().FrameShown(double(NowMicros()) * 1e-6, platform::scanout::CurrentGeometry().refreshHz, FrameClock::Emulated);
}

}  // namespace modexkit::host
