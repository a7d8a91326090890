#include "modexkit/zfmx2.h"

#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"

namespace zfmx2 {

VideoStateRec VideoState;

namespace {
platform::ExitProcedure SavedExit = nullptr;
}

void DriverInit() {
  platform::IdentifyUnit(kUnitId);
  VideoState.StatusPort = uint16_t(platform::Peek16(platform::BiosData(platform::bda::kCrtcPort)) + 6);
  SelectPixelOperations(false);
  BuildModeTable(false, false);
  SavedExit = platform::ExitProc;
  platform::ExitProc = DriverExit;
}

// The driver leaves the text mode to the program: it only unchains itself.
void DriverExit() { platform::ExitProc = SavedExit; }

}  // namespace zfmx2
