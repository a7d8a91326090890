// The PC's I/O port space. Devices claim port ranges; an unclaimed port reads FFh and
// ignores writes, as an empty bus does.
#pragma once
#include <cstdint>

namespace platform {

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);

void MapPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out);

uint8_t InB(uint16_t port);
void OutB(uint16_t port, uint8_t value);
// A 16-bit write is the low byte to `port`, then the high byte to `port` + 1: for the VGA's
// index/data pairs that is index, then data.
void OutW(uint16_t port, uint16_t value);
uint16_t InW(uint16_t port);

}  // namespace platform
