#include "platform/machine.h"

namespace platform {

// The VGA device model and the video BIOS are added with the video driver.
void ResetVideoHardware() {}

}  // namespace platform
