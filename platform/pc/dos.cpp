#include "pc/dos.h"

#include "modexkit/platform/interrupts.h"
#include "pc/clock.h"

namespace modexkit::platform {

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
    case 0x25:  // set vector AL to DS:DX
      SetVector(r.al(), FarPtr(r.ds, r.dx));
      break;
    case 0x35: {  // get vector AL into ES:BX
      FarPtr v = GetVector(r.al());
      r.es = v.seg;
      r.bx = v.ofs;
      break;
    }
    default:
      break;
  }
}

}  // namespace

void InstallDos() { SetVector(0x21, EntryPoint(Int21)); }

}  // namespace modexkit::platform
