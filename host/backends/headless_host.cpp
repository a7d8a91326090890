#include "host/backends/headless_host.h"

#include "host/outputs/capture.h"
#include "platform/vga/scanout.h"

namespace modexkit::host {

void HeadlessHost::FrameShown() {
  ++frames_;
  WaitUntilMicros(platform::scanout::NextFrameMicros(NowMicros()));
  CaptureFrame(NowMicros());
}

}  // namespace modexkit::host
