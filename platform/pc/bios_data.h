// The BIOS data area at segment 0040h.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

namespace bda {
constexpr uint16_t kKbdFlags1 = 0x17;  // bit 0 right Shift .. bit 6 Caps Lock
constexpr uint16_t kKbdFlags2 = 0x18;  // bit 0 left Ctrl, bit 1 left Alt held
constexpr uint16_t kKbdHead = 0x1A;
constexpr uint16_t kKbdTail = 0x1C;
constexpr uint16_t kKbdBuffer = 0x1E;  // 16 words up to 3Eh
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kCrtcPort = 0x63;
constexpr uint16_t kTicks = 0x6C;  // 32-bit count since midnight
constexpr uint16_t kMidnight = 0x70;
constexpr uint16_t kKbdStart = 0x80;
constexpr uint16_t kKbdEnd = 0x82;
constexpr uint16_t kRowsLess1 = 0x84;   // text rows on the screen - 1
constexpr uint16_t kCharHeight = 0x85;  // scan lines per character, 16 bits
constexpr uint16_t kKbdFlags3 = 0x96;   // bit 2 right Ctrl, bit 3 right Alt
}  // namespace bda

inline FarPtr BiosData(uint16_t ofs) { return FarPtr(kBiosDataSeg, ofs); }

// Power-on contents: empty keyboard buffer, colour CRT controller, text mode 3.
void InitBiosData();

}  // namespace modexkit::platform
