/*
 * Reports drawing calls that cannot show anything, reading VideoState to tell a driver without its
 * status port from one with no mode set.
 */
#include "zfmx2_internal.h"

#include <string>

#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"

namespace zfmx2::detail {

using platform::checks::Mistake;

bool DriverReady() { return VideoState.StatusPort != 0; }

void CheckDrawing(std::string_view what) {
  if (!platform::checks::On()) return;
  // The status port is tested first, so a call made before both steps gets only the DriverInit
  // note.
  if (!DriverReady()) {
    platform::checks::Note(Mistake::kNoDriverInit, std::string(what) + " before zfmx2::DriverInit",
                           "call zfmx2::DriverInit() once at start-up, before setting a mode or drawing");
  } else if (VideoState.CurrentMode == 0) {
    platform::checks::Note(Mistake::kNoMode,
                           std::string(what) + " with no video mode set, so nothing is drawn",
                           "set a mode first, e.g. zfmx2::SetModeBySize(320, 200, 1)");
  }
}

}  // namespace zfmx2::detail
