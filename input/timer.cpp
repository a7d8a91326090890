// The timer interrupt at a rate of the user's choice, with the BIOS clock kept at its own
// rate, and the PC speaker switch.
#include "input/zfbios.h"
#include "input/zfbios_private.h"
#include "platform/ports.h"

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
      Regs r;
      r.ax = 0x2508;
      r.ds = savedVector8.seg;
      r.dx = savedVector8.ofs;
      platform::Intr(0x21, r);
      installed = false;
    }
    if (Mode == 0) return;
  }
  tickProc = Tick;
  TimerStep = Divisor == 0 ? 0x10000 : Divisor;
  FarPtr handler = platform::EntryPoint(TimerInterrupt);
  if (Mode == 2) {
    GetVectorDirect(8, savedVector8);
    SetVectorDirect(8, handler);
  } else {
    Regs r;
    r.ax = 0x3508;
    platform::Intr(0x21, r);
    savedVector8 = FarPtr(r.es, r.bx);
    r.ax = 0x2508;
    r.ds = handler.seg;
    r.dx = handler.ofs;
    platform::Intr(0x21, r);
  }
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
