/*
 * Zeroes the BIOS data area first, then writes its nonzero power-on values.
 */
#include "pc/bios_data.h"

namespace modexkit::platform {

void InitBiosData() {
  for (uint16_t i = 0; i < 0x100; ++i) Poke8(BiosData(i), 0);
  Poke16(BiosData(bda::kKbdHead), bda::kKbdBuffer);
  Poke16(BiosData(bda::kKbdTail), bda::kKbdBuffer);
  Poke16(BiosData(bda::kKbdStart), bda::kKbdBuffer);
  // Exclusive end of 16 two-byte slots: 0x1E + 32 = 0x3E.
  Poke16(BiosData(bda::kKbdEnd), bda::kKbdBuffer + 32);
  Poke8(BiosData(bda::kVideoMode), 0x03);
  Poke16(BiosData(bda::kCrtcPort), 0x3D4);
}

}  // namespace modexkit::platform
