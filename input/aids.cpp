// Key presses kept between looks, mouse presses counted by the driver, and a tone on the speaker.
#include "modexkit/input.h"
#include "modexkit/tone.h"

#include "zfbios_internal.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfbios.h"
#include "platform_internal.h"

namespace modexkit {

bool KeyPressed(uint8_t key) {
  if (platform::checks::On() && !zfbios::detail::KeyboardHandlerInstalled())
    platform::checks::Note(platform::checks::Mistake::kKeyPressedNoHandler,
                           "modexkit::KeyPressed with no keyboard handler installed, so no press is ever seen",
                           "install the unit's handler first: zfbios::SetKeyboardHandler(nullptr, 2)");
  // Interrupts arrive only at safe points: nothing sets the press between the read and the clear.
  const bool pressed = zfbios::detail::KeyPresses[key] != 0;
  zfbios::detail::KeyPresses[key] = 0;
  return pressed;
}

void ForgetKeyPresses() {
  for (uint8_t& p : zfbios::detail::KeyPresses) p = 0;
}

uint16_t MousePresses(uint8_t button) {
  if (button > 2 || platform::GetVector(0x33).IsNil()) return 0;
  platform::Regs r;
  r.ax = 0x0005;
  r.bx = button;
  platform::Intr(0x33, r);
  return r.bx;
}

bool Tone(uint32_t hz) {
  if (hz < kToneMinHz || hz > kToneMaxHz) return false;
  const uint32_t divisor = (kToneMaxHz + hz / 2) / hz;  // 1 .. 62799 in this range
  platform::OutB(0x43, 0xB6);                           // channel 2, low then high byte, mode 3, binary
  platform::OutB(0x42, uint8_t(divisor));
  platform::OutB(0x42, uint8_t(divisor >> 8));
  platform::OutB(0x61, uint8_t(platform::InB(0x61) | 0x03));
  zfbios::SpeakerOn = 1;
  return true;
}

void NoTone() {
  platform::OutB(0x61, uint8_t(platform::InB(0x61) & ~0x03));
  zfbios::SpeakerOn = 0;
}

}  // namespace modexkit
