// Switching the emulated PC on: memory cleared, firmware tables filled, devices reset.
#pragma once

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

// Brings the whole emulated PC to its power-on state. The runtime (exit hook, command line)
// is separate: see ResetRuntime.
void PowerOn();

// Device groups reset by PowerOn; each lives with its devices.
void ResetVideoHardware();  // VGA and video BIOS
void ResetInputHardware();  // timer, interrupt controller, keyboard, speaker, mouse driver

}  // namespace modexkit::platform
