#include "host/headless_host.h"

#include "platform/scanout.h"

namespace host {

void HeadlessHost::FrameShown() {
  ++frames_;
  WaitUntilMicros(platform::scanout::NextFrameMicros(NowMicros()));
}

}  // namespace host
