// The video BIOS ROM's 8x8 font and the places where the emulated PC keeps it.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform::video_bios {

// Code page 437: glyph c at bytes 8c..8c+7, one byte per row, bit 7 the leftmost pixel.
extern const uint8_t kFont8x8[2048];

// The whole font in the video BIOS ROM, as VGA BIOSes keep it: one table, so that glyph c is
// always at 8c from its start. Int 10h AX=1130h points at it (BH=03h) and at its second half
// (BH=04h).
constexpr FarPtr kFont8x8Rom{0xC000, 0x0800};
// Characters 00h..7Fh again where IBM's system BIOS keeps them, for programs that read there.
constexpr FarPtr kFont8x8SystemRom{0xF000, 0xFA6E};

}  // namespace modexkit::platform::video_bios
