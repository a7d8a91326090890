/*
 * Counts a shown frame, then waits for the next frame's time before capturing.
 */
#include "host/headless_host.h"

#include "host/capture.h"
#include "platform/vga/scanout.h"

namespace host {

void HeadlessHost::FrameShown() {
  ++frames_;
  WaitUntilMicros(platform::scanout::NextFrameMicros(NowMicros()));
  CaptureFrame(NowMicros());
}

}  // namespace host
