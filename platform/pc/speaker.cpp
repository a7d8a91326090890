#include "pc/speaker.h"

#include "modexkit/platform/ports.h"
#include "pc/clock.h"
#include "pc/port_devices.h"
#include "pc/pit.h"
#include "pc/speaker_sound.h"

namespace modexkit::platform::speaker {

namespace {

uint8_t control = 0;
bool refresh = false;

// Bit 4 toggles with memory refresh; bit 5 shows channel 2's output, taken here as high
// while the gate is open.
uint8_t ReadPort(uint16_t) {
  refresh = !refresh;
  uint8_t v = uint8_t(control & 0x0F);
  if (refresh) v |= 0x10;
  if (control & 1) v |= 0x20;
  return v;
}

void WritePort(uint16_t, uint8_t v) {
  control = v;
  Sound().Gates(ClocksAt(NowMicros()), v);
}

}  // namespace

uint8_t Port61() { return control; }
bool Sounding() { return (control & 3) == 3; }
uint32_t FrequencyHz() { return Sounding() ? pit::kInputHz / pit::Divisor(2) : 0; }

void Reset() {
  control = 0;
  refresh = false;
  Sound().PowerOn(ClocksAt(NowMicros()));
  MapPorts(0x61, 0x61, ReadPort, WritePort);
}

}  // namespace modexkit::platform::speaker
