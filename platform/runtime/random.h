// The runtime's pseudo-random generator: a 32-bit linear congruential sequence.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

extern uint32_t RandSeed;

// Seeds from the DOS time of day (hours:minutes in the high word, seconds:hundredths low).
void Randomize();
// A value in 0 .. range-1 (0 when range is 0): the high 32 bits of seed × range after
// stepping seed = seed × 134775813 + 1.
uint16_t Random(uint16_t range);
// The same for 32-bit ranges.
uint32_t Random32(uint32_t range);

}  // namespace modexkit::platform
