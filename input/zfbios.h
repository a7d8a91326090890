// ZFBIOS: keyboard, timer, speaker and mouse. The input record and the handlers arrive with
// the unit's own work; for now it answers identification and chains its exit hook.
#pragma once

namespace zfbios {

constexpr const char* kUnitId = "*U:ZFBIOS__/v01.06:input_output_utils";

void InputInit();
void InputExit();

}  // namespace zfbios
