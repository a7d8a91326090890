#include "video/zfmx2.h"

#include "video/video_state.h"

#include "platform/identify.h"
#include "platform/runtime.h"

namespace zfmx2 {

namespace {
platform::ExitProcedure SavedExit = nullptr;
}

void DriverInit() {
  platform::IdentifyUnit(kUnitId);
  // The status port, pixel operations and mode table are set up here once the driver lands.
  SavedExit = platform::ExitProc;
  platform::ExitProc = DriverExit;
}

// The driver leaves the text mode to the program: it only unchains itself.
void DriverExit() { platform::ExitProc = SavedExit; }

}  // namespace zfmx2

namespace zfmx2 {
VideoStateRec VideoState;
}
