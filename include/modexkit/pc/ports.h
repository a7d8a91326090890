/// \file
/// The PC's I/O port space. Devices claim port ranges; an unclaimed port reads FFh and
/// ignores writes, as an empty bus does. Programs reach the hardware the modules leave to them
/// here, e.g. a tone on the speaker through timer channel 2 and port 61h.
#pragma once
#include <cstdint>

namespace platform {

/// A device's read side: the byte that `port` answers.
using PortReader = uint8_t (*)(uint16_t port);
/// A device's write side: takes `value` written to `port`.
using PortWriter = void (*)(uint16_t port, uint8_t value);

/// Claims ports `first`..`last` for a device (the emulated PC's own devices do this at power-on).
void MapPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out);

/// IN AL, DX: reads one byte from `port`.
uint8_t InB(uint16_t port);
/// OUT DX, AL: writes one byte to `port`.
void OutB(uint16_t port, uint8_t value);
/// A 16-bit write is the low byte to `port`, then the high byte to `port` + 1: for the VGA's
/// index/data pairs that is index, then data.
void OutW(uint16_t port, uint16_t value);
/// A 16-bit read: the low byte from `port`, the high byte from `port` + 1.
uint16_t InW(uint16_t port);

}  // namespace platform
