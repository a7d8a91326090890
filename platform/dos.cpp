#include "platform/dos.h"

#include "platform/clock.h"
#include "platform/interrupts.h"

namespace platform {

namespace {

void Int21(Regs& r) {
  switch (r.ah()) {
    case 0x2C: {  // time of day: CH hours, CL minutes, DH seconds, DL hundredths
      TimeOfDay t = CurrentTimeOfDay();
      r.set_ch(t.hours);
      r.set_cl(t.minutes);
      r.set_dh(t.seconds);
      r.set_dl(t.hundredths);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void InstallDos() { SetVector(0x21, EntryPoint(Int21)); }

}  // namespace platform
