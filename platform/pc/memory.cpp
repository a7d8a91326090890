#include "modexkit/platform/memory.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace modexkit::platform {

namespace {
std::vector<uint8_t>& Storage() {
  static std::vector<uint8_t> mem(kMemorySize, 0);
  return mem;
}
}  // namespace

uint8_t* MemBase() {
  static uint8_t* base = Storage().data();
  return base;
}

void ClearMemory() { std::memset(MemBase(), 0, kMemorySize); }

FarPtr ReserveData(uint16_t size, uint16_t align) {
  // Function-local so that variables defined at namespace scope may reserve during static start-up.
  static uint32_t next = 0;
  next = (next + align - 1) / align * align;
  if (next + size > 0x10000) {
    std::fputs("data segment exhausted\n", stderr);
    std::abort();
  }
  FarPtr p(kDataSeg, uint16_t(next));
  next += size;
  return p;
}

}  // namespace modexkit::platform
