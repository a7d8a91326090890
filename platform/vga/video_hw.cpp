#include "pc/machine.h"
#include "vga/vga.h"
#include "vga/video_bios.h"

namespace modexkit::platform {

// The card comes up the way the BIOS leaves it after the power-on self test: text mode 3.
void ResetVideoHardware() {
  vga::Reset();
  video_bios::Install();
  video_bios::SetMode(0x03);
}

}  // namespace modexkit::platform
