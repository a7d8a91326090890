// The programmable interval timer (8253/8254, 1193182 Hz input clock): channel 0 raises
// IRQ 0 at the rate of its divisor, measured on emulated time; channel 2 drives the speaker.
// Ports 40h..43h.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::pit {

constexpr uint32_t kInputHz = 1193182;

// Divisor in use on a channel (0 is loaded as 65536, so that is what comes back).
uint32_t Divisor(uint8_t channel);
// Counting mode (0..5) and access mode (1 low, 2 high, 3 low then high) last programmed.
uint8_t Mode(uint8_t channel);
uint8_t AccessMode(uint8_t channel);
// Channel 0 ticks since power-on.
uint64_t TicksRaised();

// Raises IRQ 0 for every channel-0 period that has passed by emulated time; each is delivered
// at once when the processor accepts it, and a tick that finds the previous one still
// waiting is lost, as on the real chip.
void Service();
// Power-on: every channel at divisor 65536, mode 3; time counts from now.
void Reset();

}  // namespace modexkit::platform::pit
