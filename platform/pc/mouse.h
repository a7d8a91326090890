// The mouse driver at interrupt 33h with the wheel extension: reset (0000h), position and
// buttons (0003h), presses and releases per button (0005h, 0006h), motion counters (000Bh), event handler (000Ch, 0014h), wheel check (0011h)
// and software reset (0021h). Host motion, buttons and wheel queue up as events and reach the
// program at safe points, while interrupts are enabled.
#pragma once
#include <cstdint>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform::mouse {

// Host input, in mickeys (motion) and detents (wheel, positive towards the user).
void HostMotion(int dx, int dy);
void HostButtons(uint8_t buttons);  // bit 0 left, bit 1 right, bit 2 middle
void HostWheel(int steps);
uint8_t HostButtonState();

// Whether int 33h answers at all (a PC without a mouse driver: the vector stays nil).
void SetDriverPresent(bool present);

// The driver's registered event handler and mask.
FarPtr EventHandler();
uint16_t EventMask();

// Delivers queued events to the event handler; safe points only.
void Service();
// Power-on: driver installed at vector 33h, no events, no handler.
void Reset();

}  // namespace modexkit::platform::mouse
