#include "platform/machine.h"
#include "platform/vga.h"

namespace platform {

// The video BIOS (mode sets, DAC block access) joins the VGA here with the video driver.
void ResetVideoHardware() { vga::Reset(); }

}  // namespace platform
