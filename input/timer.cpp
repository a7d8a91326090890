// The timer interrupt at a rate of the user's choice, with the BIOS clock kept at its own
// rate, and the PC speaker switch.
#include "zfbios_internal.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfbios.h"

namespace zfbios {

uint8_t TimerChain = 1;
uint16_t TimerCount = 0xFFFF;
uint32_t TimerStep = 0x10000;
uint8_t SpeakerOn = 0;

namespace {
bool installed = false;
FarPtr savedVector8 = platform::kNil;
FarProc tickProc = nullptr;
}  // namespace

void SetTimerRate(uint16_t Divisor) {
  platform::DisableInterrupts();
  platform::OutB(0x43, 0x34);  // channel 0, low then high byte, mode 2, binary
  platform::OutB(0x40, uint8_t(Divisor));
  platform::OutB(0x40, uint8_t(Divisor >> 8));
  platform::EnableInterrupts();
}

void SetTimerHandler(FarProc Tick, uint16_t Divisor, uint8_t Mode) {
  if (Mode == 0 || installed) {
    TimerStep = 0x10000;
    if (installed) {
      SetTimerRate(0);
      detail::RestoreVector(8, savedVector8);
      installed = false;
    }
    if (Mode == 0) return;
  }
  tickProc = Tick;
  TimerStep = Divisor == 0 ? 0x10000 : Divisor;
  FarPtr handler = platform::EntryPoint(TimerInterrupt);
  savedVector8 = detail::HookVector(8, handler, Mode);
  SetTimerRate(Divisor);
  installed = true;
}

void TimerInterrupt(Regs& r) {
  platform::OutB(0x20, 0x20);
  platform::EnableInterrupts();
  if (tickProc) tickProc();
  TimerCount = uint16_t(TimerCount - uint16_t(TimerStep));
  if (TimerCount < TimerStep && TimerChain) {
    Regs chained = r;
    platform::CallFar(savedVector8, chained);
  }
  platform::EnableInterrupts();
}

void SpeakerSwitch(bool On) {
  SpeakerOn = On ? 1 : 0;
  if (On) {
    platform::OutB(0x43, 0x90);  // channel 2, low byte only, mode 0, binary
    platform::OutB(0x61, uint8_t(platform::InB(0x61) | 0x03));
  } else {
    platform::OutB(0x61, uint8_t(platform::InB(0x61) & ~0x03));
    platform::OutB(0x43, 0xB6);  // channel 2, low then high byte, mode 3, binary
  }
}

namespace detail {
void ResetTimer() {
  TimerChain = 1;
  TimerCount = 0xFFFF;
  TimerStep = 0x10000;
  SpeakerOn = 0;
  installed = false;
  savedVector8 = platform::kNil;
  tickProc = nullptr;
}
}  // namespace detail

}  // namespace zfbios
