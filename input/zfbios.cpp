/*
 * Links the input unit into the program's exit chain, so that InputExit gives back the timer,
 * keyboard, speaker and mouse when the program ends.
 */
#include "modexkit/zfbios.h"

#include "input/zfbios_private.h"
#include "platform/runtime/identify.h"
#include "platform/runtime/runtime.h"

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
