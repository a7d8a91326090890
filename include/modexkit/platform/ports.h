/// \file
/// The PC's I/O port space. The emulated PC's devices answer their ports; an unclaimed port
/// reads FFh and ignores writes, as an empty bus does. Programs reach the hardware the modules
/// leave to them here, e.g. a tone on the speaker through timer channel 2 and port 61h.
#pragma once
#include <cstdint>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

/// IN AL, DX: reads one byte from `port`.
/// @param port the port, e.g. 61h (speaker gate in bit 0, speaker data in bit 1)
/// @return the byte the port answers, FFh for an unclaimed port
uint8_t InB(uint16_t port);
/// OUT DX, AL: writes one byte to `port`.
/// @param port the port, e.g. 43h (the timer's control word: B6h is channel 2, low then high
///        byte, square wave), 42h (channel 2's count) or 61h
/// @param value the byte written
void OutB(uint16_t port, uint8_t value);
/// A 16-bit write is the low byte to `port`, then the high byte to `port` + 1: for the VGA's
/// index/data pairs that is index, then data.
/// @param port the port of the low byte
/// @param value low byte to `port`, high byte to `port` + 1
void OutW(uint16_t port, uint16_t value);
/// A 16-bit read: the low byte from `port`, the high byte from `port` + 1.
/// @param port the port of the low byte
/// @return the low byte from `port`, the high byte from `port` + 1
uint16_t InW(uint16_t port);

}  // namespace modexkit::platform
