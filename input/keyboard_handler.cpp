// The unit's own keyboard interrupt: which keys are held, the last make and break, the last
// 16 raw bytes and the Pause key, with the BIOS handler still chained behind it.
#include <cstring>

#include "zfbios_internal.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfbios.h"

namespace zfbios {

// Each keyboard interrupt brings one byte, which is decoded into the key tables here, and a prefix
// byte is remembered until the next interrupt completes it. SetKeyboardHandler hooks vector 9 and
// clears that decoding state, and KeyboardInterrupt then records, calls the callback and chains to
// the saved vector.
KeyboardStateRec KeyboardState{};
uint8_t detail::KeyPresses[256] = {};
uint8_t KeyChain = 1;
uint8_t KeyCallbackOn = 1;
uint8_t KeyOwnScan = 1;

namespace {

// 0xE0 or 0xE1 while the byte that completes the sequence is still to come, else 0.
uint8_t pendingPrefix = 0;
bool pauseSkip = false;
bool installed = false;
FarPtr savedVector9 = platform::kNil;
FarProc keyCallback = nullptr;

KeyboardStateRec& K = KeyboardState;

void Record(uint8_t index, uint8_t b) {
  bool make = b < 0x80;
  if (make && !K.KeyDown[index]) detail::KeyPresses[index] = 1;  // a repeat of a held key is no press
  K.KeyDown[index] = make ? 1 : 0;
  if (make)
    K.LastMake = index;
  else
    K.LastBreak = index;
}

// Returns whether a key event was recorded.
bool ProcessByte(uint8_t b) {
  // Pause sends E1 1D 45, then E1 9D C5: 1D records a make of key 127, 9D its break, and pauseSkip
  // swallows the 45 or C5 after each.
  switch (pendingPrefix) {
    case 0xE1:
      b = platform::InB(0x60);
      if (b == 0xED) b = platform::InB(0x60);
      Record(127, b);
      K.PauseSeen = 1;
      pauseSkip = true;
      return true;
    case 0xE0:
      b = platform::InB(0x60);
      // E0 2A and E0 AA are shift codes the keyboard wraps around some extended keys, not real
      // presses.
      if ((b & 0x7F) == 0x2A) return false;
      // Extended keys use the upper half of the table: E0 48 and E0 C8 both give index 0xC8, apart
      // from plain 48.
      Record(uint8_t(b | 0x80), b);
      return true;
    default:
      if (pauseSkip) {
        if ((b & 0x7F) == 0x45) pauseSkip = false;
        return false;
      }
      Record(uint8_t(b & 0x7F), b);
      return true;
  }
}

}  // namespace

void GetVectorDirect(uint8_t Vector, FarPtr& Handler) {
  Handler = platform::PeekFar(FarPtr(0, uint16_t(Vector * 4)));
}

void SetVectorDirect(uint8_t Vector, FarPtr Handler) {
  // Offset and segment are two writes, so an interrupt between them would jump through a
  // half-changed vector. Interrupts are on afterwards, whatever the caller had.
  platform::DisableInterrupts();
  platform::Poke16(FarPtr(0, uint16_t(Vector * 4)), Handler.ofs);
  platform::Poke16(FarPtr(0, uint16_t(Vector * 4 + 2)), Handler.seg);
  platform::EnableInterrupts();
}

FarPtr detail::HookVector(uint8_t n, FarPtr handler, uint8_t mode) {
  FarPtr previous;
  if (mode == 2) {
    GetVectorDirect(n, previous);
    SetVectorDirect(n, handler);
    return previous;
  }
  Regs r;
  r.ax = uint16_t(0x3500 | n);
  platform::Intr(0x21, r);
  previous = FarPtr(r.es, r.bx);
  r.ax = uint16_t(0x2500 | n);
  r.ds = handler.seg;
  r.dx = handler.ofs;
  platform::Intr(0x21, r);
  return previous;
}

void detail::RestoreVector(uint8_t n, FarPtr saved) {
  Regs r;
  r.ax = uint16_t(0x2500 | n);
  r.ds = saved.seg;
  r.dx = saved.ofs;
  platform::Intr(0x21, r);
}

void KeyboardInterrupt(Regs& r) {
  platform::EnableInterrupts();
  if (KeyOwnScan) {
    uint8_t b = platform::InB(0x60);
    std::memmove(K.ScanHistory + 1, K.ScanHistory, sizeof K.ScanHistory - 1);
    K.ScanHistory[0] = b;
    if (b == 0xE0 || b == 0xE1) {
      pendingPrefix = b;
    } else {
      if (ProcessByte(b)) {
        K.HeldKey = b < 0x80 ? K.LastMake : 0;
        if (KeyCallbackOn && keyCallback) keyCallback();
      }
      pendingPrefix = 0;
    }
  }
  if (KeyChain) {
    // The old handler works on a copy, so its register changes do not reach r.
    Regs chained = r;
    platform::CallFar(savedVector9, chained);
  }
  // Tells the interrupt controller the interrupt is done; without it no further key interrupts
  // would arrive.
  platform::OutB(0x20, 0x20);
}

void SetKeyboardHandler(FarProc Callback, uint8_t Mode) {
  // Unhooking first keeps savedVector9 from becoming this handler's own address, which would make
  // chaining call itself.
  if (installed) {
    detail::RestoreVector(9, savedVector9);
    installed = false;
  }
  if (Mode == 0) return;
  if (Callback == nullptr) KeyCallbackOn = 0;
  FarPtr handler = platform::EntryPoint(KeyboardInterrupt);
  savedVector9 = detail::HookVector(9, handler, Mode);
  std::memset(K.KeyDown, 0, sizeof K.KeyDown);
  std::memset(detail::KeyPresses, 0, sizeof detail::KeyPresses);
  keyCallback = Callback;
  installed = true;
  pendingPrefix = 0;
  pauseSkip = false;
  K.PauseSeen = 0;
  std::memset(K.ScanHistory, 0, sizeof K.ScanHistory);
}

namespace detail {
bool KeyboardHandlerInstalled() { return installed; }

// Only forgets the hook; vector 9 itself is not put back.
void ResetKeyboardHandler() {
  KeyboardState = KeyboardStateRec{};
  std::memset(KeyPresses, 0, sizeof KeyPresses);
  KeyChain = KeyCallbackOn = KeyOwnScan = 1;
  pendingPrefix = 0;
  pauseSkip = false;
  installed = false;
  savedVector9 = platform::kNil;
  keyCallback = nullptr;
}
}  // namespace detail

}  // namespace zfbios
