// The interrupt controller (8259A, master only): IRQ 0..7 raise vectors 8..15, one request
// latched per line, delivered at safe points while the interrupt flag is set and no request
// of the same or a higher priority is in service.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::pic {

// Latches a request on line `irq` (0..7); a request already waiting is not counted twice.
void RaiseIrq(uint8_t irq);
bool IrqPending(uint8_t irq);
bool IrqInService(uint8_t irq);
// Delivers waiting requests that may run now; called at safe points.
void Service();
// Power-on: nothing requested, nothing in service, no line masked; claims ports 20h and 21h.
void Reset();

}  // namespace modexkit::platform::pic
