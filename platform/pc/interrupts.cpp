/*
 * Gives C++ handlers far addresses in the ROM segment, so that interrupt vectors in emulated
 * memory can refer to them. EntryPoint hands out the address, SetVector stores it in the table at
 * segment 0, and Intr reads it back for CallFar to find and run the handler.
 */
#include "modexkit/platform/interrupts.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace modexkit::platform {

namespace {
constexpr uint16_t kFirstEntry = 0x1000;
constexpr uint16_t kEntryStride = 0x10;
constexpr uint32_t kEntriesEnd = 0xFA6E;  // the system BIOS's 8x8 font starts there

std::vector<InterruptHandler>& Entries() {
  static std::vector<InterruptHandler> entries;
  return entries;
}

bool interruptsEnabled = true;
}  // namespace

FarPtr EntryPoint(InterruptHandler h) {
  auto& e = Entries();
  size_t i = 0;
  while (i < e.size() && e[i] != h) ++i;
  if (i == e.size()) {
    if (kFirstEntry + (i + 1) * kEntryStride > kEntriesEnd) {
      std::fputs("too many interrupt entry points\n", stderr);
      std::abort();
    }
    e.push_back(h);
  }
  // The third handler registered gets 0x1000 + 2 * 0x10 = 0x1020. Entries are never removed, so an
  // address keeps its handler.
  return FarPtr(kRomSeg, uint16_t(kFirstEntry + i * kEntryStride));
}

InterruptHandler HandlerAt(FarPtr entry) {
  if (entry.seg != kRomSeg || entry.ofs < kFirstEntry) return nullptr;
  uint16_t d = uint16_t(entry.ofs - kFirstEntry);
  if (d % kEntryStride != 0) return nullptr;
  size_t i = d / kEntryStride;
  return i < Entries().size() ? Entries()[i] : nullptr;
}

FarPtr GetVector(uint8_t n) { return PeekFar(FarPtr(0, uint16_t(n * 4))); }

void SetVector(uint8_t n, FarPtr entry) { PokeFar(FarPtr(0, uint16_t(n * 4)), entry); }

void CallFar(FarPtr entry, Regs& r) {
  // An address without a handler is ignored and leaves the registers unchanged.
  if (InterruptHandler h = HandlerAt(entry)) h(r);
}

void Intr(uint8_t n, Regs& r) { CallFar(GetVector(n), r); }

// Only a flag: Intr still calls handlers, and device code such as mouse::Service has to check it.
void DisableInterrupts() { interruptsEnabled = false; }
void EnableInterrupts() { interruptsEnabled = true; }
bool InterruptsEnabled() { return interruptsEnabled; }

void ResetInterrupts() {
  for (int n = 0; n < 256; ++n) SetVector(uint8_t(n), kNil);
  interruptsEnabled = true;
}

}  // namespace modexkit::platform
