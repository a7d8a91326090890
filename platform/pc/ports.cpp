/*
 * Routes port accesses through a 65536-entry table of device handlers; word accesses become two
 * byte accesses, so their halves may reach different devices.
 */
#include "modexkit/platform/ports.h"
#include "pc/port_devices.h"

#include <array>

namespace modexkit::platform {

namespace {
struct PortSlot {
  PortReader in = nullptr;
  PortWriter out = nullptr;
};
std::array<PortSlot, 0x10000>& Slots() {
  static std::array<PortSlot, 0x10000> slots{};
  return slots;
}
}  // namespace

void MapPorts(uint16_t first, uint16_t last, PortReader in, PortWriter out) {
  // The 32-bit counter lets the loop end when `last` is FFFFh; a 16-bit one would wrap to 0.
  for (uint32_t p = first; p <= last; ++p) Slots()[p] = PortSlot{in, out};
}

PortWriter PortWriterOf(uint16_t port) { return Slots()[port].out; }

uint8_t InB(uint16_t port) {
  const PortSlot& s = Slots()[port];
  return s.in ? s.in(port) : 0xFF;
}

void OutB(uint16_t port, uint8_t value) {
  const PortSlot& s = Slots()[port];
  if (s.out) s.out(port, value);
}

void OutW(uint16_t port, uint16_t value) {
  OutB(port, uint8_t(value));
  // The port number wraps: a word written to FFFFh puts its high byte on port 0.
  OutB(uint16_t(port + 1), uint8_t(value >> 8));
}

uint16_t InW(uint16_t port) { return uint16_t(InB(port) | (InB(uint16_t(port + 1)) << 8)); }

}  // namespace modexkit::platform
