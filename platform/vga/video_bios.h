// The video BIOS at int 10h: mode sets 13h and 03h, the DAC register services, the current mode,
// the 8x8 font's address.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::video_bios {

// Points vector 10h at the video BIOS and puts its 8x8 font into the ROM areas.
void Install();

// What int 10h function 00h does; bit 7 of `mode` keeps video memory as it is.
void SetMode(uint8_t mode);

// The BIOS default 256-colour palette as 6-bit components.
void DefaultPalette(uint8_t out[256][3]);

// Graphics mode sets since power-on (the window opens on the first one).
uint32_t GraphicsModeSets();

}  // namespace modexkit::platform::video_bios
