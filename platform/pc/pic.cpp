#include "pc/pic.h"

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "pc/port_devices.h"

namespace modexkit::platform::pic {

namespace {

uint8_t requested = 0;  // interrupt request register
uint8_t inService = 0;  // in-service register
uint8_t masked = 0;     // interrupt mask register (port 21h)

// Lowest line number wins; a line may run only when nothing of equal or higher priority runs.
bool Blocked(uint8_t irq) { return (inService & uint8_t((2u << irq) - 1)) != 0; }

uint8_t ReadPort(uint16_t port) { return port == 0x21 ? masked : requested; }

void WritePort(uint16_t port, uint8_t v) {
  if (port == 0x21) {
    masked = v;
    return;
  }
  // Non-specific end of interrupt: the highest-priority request in service is done.
  if (v == 0x20) {
    for (int i = 0; i < 8; ++i) {
      if (inService & (1u << i)) {
        inService = uint8_t(inService & ~(1u << i));
        break;
      }
    }
  } else if ((v & 0xF8) == 0x60) {  // specific end of interrupt for line v & 7
    inService = uint8_t(inService & ~(1u << (v & 7)));
  }
}

}  // namespace

void RaiseIrq(uint8_t irq) { requested = uint8_t(requested | (1u << (irq & 7))); }
bool IrqPending(uint8_t irq) { return (requested >> (irq & 7)) & 1; }
bool IrqInService(uint8_t irq) { return (inService >> (irq & 7)) & 1; }

void Service() {
  for (uint8_t irq = 0; irq < 8; ++irq) {
    if (!InterruptsEnabled()) break;
    uint8_t bit = uint8_t(1u << irq);
    if (!(requested & bit) || (masked & bit) || Blocked(irq)) continue;
    requested = uint8_t(requested & ~bit);
    inService = uint8_t(inService | bit);
    // The processor clears the interrupt flag on entry; IRET brings the old flags back.
    DisableInterrupts();
    Regs r;
    Intr(uint8_t(8 + irq), r);
    EnableInterrupts();
    irq = uint8_t(-1);  // a handler may have ended service of a higher line: start over
  }
}

void Reset() {
  requested = inService = masked = 0;
  MapPorts(0x20, 0x21, ReadPort, WritePort);
}

}  // namespace modexkit::platform::pic
