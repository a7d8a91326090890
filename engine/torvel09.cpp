/*
 * Puts EngineExit at the head of the exit chain; running it restores the previous procedure.
 */
#include "modexkit/torvel09.h"

#include "platform_internal.h"

namespace torvel09 {

namespace {
platform::ExitProcedure SavedExit = nullptr;
}

void EngineInit() {
  platform::IdentifyUnit(kUnitId);
  // Must precede the overwrite, or the earlier procedure is lost.
  SavedExit = platform::ExitProc;
  platform::ExitProc = EngineExit;
}

void EngineExit() { platform::ExitProc = SavedExit; }

}  // namespace torvel09
