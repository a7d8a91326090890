// Timer, interrupt controller, keyboard, speaker and mouse driver of the emulated PC, and the
// BIOS clock at vector 8.
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "pc/bios_data.h"
#include "pc/bios_keyboard.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/mouse.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/speaker.h"

namespace modexkit::platform {

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;

// BIOS timer interrupt: one tick more at 0040:006C, back to 0 with the midnight flag set
// after a whole day; then the user timer hook (vector 1Ch) and the end of interrupt.
void Int8(Regs& r) {
  uint32_t t = Peek32(BiosData(bda::kTicks)) + 1;
  if (t >= kTicksPerDay) {
    t = 0;
    Poke8(BiosData(bda::kMidnight), 1);
  }
  Poke32(BiosData(bda::kTicks), t);
  Regs hook = r;
  Intr(0x1C, hook);
  OutB(0x20, 0x20);
}

// Pending device work in time order: timer ticks up to now, then keyboard bytes and mouse
// events that the host has delivered, then whatever waited for the interrupt flag.
void DevicesSafePoint() {
  pit::Service();
  keyboard::Service();
  mouse::Service();
  pic::Service();
}

}  // namespace

void ResetInputHardware() {
  pic::Reset();
  pit::Reset();
  speaker::Reset();
  keyboard::Reset();
  bios_keyboard::Reset();
  mouse::Reset();
  SetVector(0x08, EntryPoint(Int8));
  SetVector(0x09, EntryPoint(bios_keyboard::Int9));
  // The clock starts at the host's time of day, as the BIOS reads it from the real-time clock.
  uint64_t centis = Host().StartTimeOfDay() % 8640000u;
  Poke32(BiosData(bda::kTicks), uint32_t(centis * kTicksPerDay / 8640000u));
  AddSafePointHook(DevicesSafePoint);
}

}  // namespace modexkit::platform
