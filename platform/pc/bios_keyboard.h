// The BIOS keyboard interrupt (vector 9): reads the scan code at port 60h, keeps the shift
// and lock flags at 0040:0017, 0018 and 0096, and puts (character, scan code) words into the
// keyboard buffer. Keys translate by the enhanced keyboard's US table unless the host attached
// the character its own layout typed (see keyboard.h).
#pragma once
#include <cstdint>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform::bios_keyboard {

// The vector-9 handler itself.
void Int9(Regs& r);
// Puts a word at the tail of the BIOS keyboard buffer; false when the buffer is full.
bool StoreKey(uint16_t word);
// Power-on: no prefix pending; sets the enhanced-keyboard bit of 0040:0096.
void Reset();

}  // namespace modexkit::platform::bios_keyboard
