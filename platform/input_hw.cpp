#include "platform/machine.h"

namespace platform {

// Timer, interrupt controller, keyboard controller and mouse driver come with the input unit.
void ResetInputHardware() {}

}  // namespace platform
