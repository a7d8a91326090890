#include "input/zfbios.h"

#include "platform/identify.h"
#include "platform/runtime.h"

namespace zfbios {

namespace {
platform::ExitProcedure SavedExit = nullptr;
}

void InputInit() {
  platform::IdentifyUnit(kUnitId);
  SavedExit = platform::ExitProc;
  platform::ExitProc = InputExit;
}

// Removing the timer and keyboard handlers, the speaker and the mouse handler lands with them.
void InputExit() { platform::ExitProc = SavedExit; }

}  // namespace zfbios
