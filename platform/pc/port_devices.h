// The device side of the port space: the emulated PC's own devices claim their ports at
// power-on; a program only reads and writes them (modexkit/pc/ports.h).
#pragma once
#include <cstdint>

#include "modexkit/platform/ports.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

// A device's read side: the byte that `port` answers.
using PortReader = uint8_t (*)(uint16_t port);
// A device's write side: takes `value` written to `port`.
using PortWriter = void (*)(uint16_t port, uint8_t value);

// Claims ports `first`..`last` (inclusive) for a device.
void MapPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out);

// The device that takes writes to `port`; null for an unclaimed one.
PortWriter PortWriterOf(uint16_t port);

}  // namespace modexkit::platform
