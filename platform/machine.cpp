/*
 * Brings the machine to its power-on state; memory is cleared first, since InitBiosData writes its
 * starting values there.
 */
#include "platform/machine.h"

#include "platform/bios_data.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/interrupts.h"
#include "platform/memory.h"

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
