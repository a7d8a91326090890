// The system control port 61h: bit 0 gates timer channel 2, bit 1 feeds its output to the
// speaker. The speaker sounds while both are set, at channel 2's rate.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::speaker {

uint8_t Port61();
bool Sounding();
// Tone of channel 2 in Hz while sounding (0 when silent).
uint32_t FrequencyHz();
// Power-on: gate and data off; claims port 61h.
void Reset();

}  // namespace modexkit::platform::speaker
