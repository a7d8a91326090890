#include "pc/machine.h"

#include "modexkit/pc/interrupts.h"
#include "modexkit/pc/memory.h"
#include "pc/bios_data.h"
#include "pc/dos.h"
#include "runtime/heap.h"

namespace platform {

void PowerOn() {
  ClearMemory();
  ResetHeap();
  ResetInterrupts();
  InitBiosData();
  InstallDos();
  ResetVideoHardware();
  ResetInputHardware();
}

}  // namespace platform
