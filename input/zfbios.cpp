#include "modexkit/zfbios.h"

#include "zfbios_internal.h"
#include "platform_internal.h"

namespace zfbios {

namespace {
platform::ExitProcedure SavedExit = nullptr;
}

void InputInit() {
  platform::IdentifyUnit(kUnitId);
  SavedExit = platform::ExitProc;
  platform::ExitProc = InputExit;
}

void InputExit() {
  // Relinking comes first, so the chain goes on even if a later step halts.
  platform::ExitProc = SavedExit;
  SetTimerHandler(nullptr, 0, 0);
  SetKeyboardHandler(nullptr, 0);
  if (SpeakerOn) SpeakerSwitch(false);
  SwapMouseHandler(platform::kNil, 0);
}

void ResetInputUnit() {
  SavedExit = nullptr;
  detail::ResetKeyboardRecord();
  detail::ResetTimer();
  detail::ResetMouse();
  detail::ResetKeyboardHandler();
}

}  // namespace zfbios
