/*
 * Runs the power-on resets in an order that later steps rely on.
 */
#include "pc/machine.h"

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"
#include "pc/bios_data.h"
#include "pc/dos.h"
#include "runtime/heap.h"

namespace modexkit::platform {

void PowerOn() {
  ClearMemory();
  ResetHeap();
  ResetInterrupts();
  InitBiosData();
  // Must follow ResetInterrupts, which clears every vector, as must the device resets that install
  // their own.
  InstallDos();
  ResetVideoHardware();
  ResetInputHardware();
}

}  // namespace modexkit::platform
