/*
 * Both range functions advance the one global seed, so setting it to a known value replays the
 * sequence.
 */
#include "runtime/random.h"

#include "modexkit/platform/interrupts.h"

namespace modexkit::platform {

uint32_t RandSeed = 0;

namespace {
uint32_t Step() {
  RandSeed = RandSeed * 134775813u + 1u;
  return RandSeed;
}
}  // namespace

void Randomize() {
  Regs r;
  r.set_ah(0x2C);
  Intr(0x21, r);
  RandSeed = (uint32_t(r.cx) << 16) | r.dx;
}

// From seed 0 the step gives 1, so range 100 yields 100 >> 32 = 0.
uint16_t Random(uint16_t range) { return uint16_t((uint64_t(Step()) * range) >> 32); }

uint32_t Random32(uint32_t range) { return uint32_t((uint64_t(Step()) * range) >> 32); }

}  // namespace modexkit::platform
