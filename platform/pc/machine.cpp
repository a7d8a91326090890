/*
 * Brings the PC up in dependency order: memory and vectors are cleared before DOS and the input
 * devices install their handlers.
 */
#include "platform/pc/machine.h"

#include "modexkit/pc/interrupts.h"
#include "modexkit/pc/memory.h"
#include "platform/pc/bios_data.h"
#include "platform/pc/dos.h"
#include "platform/runtime/heap.h"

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
