/// \file
/// Software and hardware interrupts of the emulated PC: the vector table at 0000:0000 holds
/// far addresses; firmware and module handlers are native functions reached through entry
/// points in the ROM segment, so vectors can be read, replaced and chained like real ones.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

/// The processor registers an interrupt routine is called with and answers in.
struct Regs {
  ///@{
  /// General, index and segment registers; DS starts at the program's data segment.
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = kDataSeg, es = 0;
  ///@}
  uint16_t flags = 0;  ///< flags register (carry in bit 0)
  /// @return AL
  uint8_t al() const { return uint8_t(ax); }  ///< the low byte of AX
  /// @return AH
  uint8_t ah() const { return uint8_t(ax >> 8); }  ///< the high byte of AX
  /// @return BL
  uint8_t bl() const { return uint8_t(bx); }  ///< the low byte of BX
  /// @return BH
  uint8_t bh() const { return uint8_t(bx >> 8); }  ///< the high byte of BX
  /// @return CL
  uint8_t cl() const { return uint8_t(cx); }  ///< the low byte of CX
  /// @return CH
  uint8_t ch() const { return uint8_t(cx >> 8); }  ///< the high byte of CX
  /// @return DL
  uint8_t dl() const { return uint8_t(dx); }  ///< the low byte of DX
  /// @return DH
  uint8_t dh() const { return uint8_t(dx >> 8); }  ///< the high byte of DX
  /// @param v the new AL
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }  ///< sets the low byte of AX
  /// @param v the new AH
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }  ///< sets the high byte of AX
  /// @param v the new BL
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }  ///< sets the low byte of BX
  /// @param v the new BH
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }  ///< sets the high byte of BX
  /// @param v the new CL
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }  ///< sets the low byte of CX
  /// @param v the new CH
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }  ///< sets the high byte of CX
  /// @param v the new DL
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }  ///< sets the low byte of DX
  /// @param v the new DH
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }  ///< sets the high byte of DX
};

/// A native interrupt routine: reads and changes the registers it is called with.
using InterruptHandler = void (*)(Regs&);

/// A far entry point for a native handler; the same function always gets the same address.
/// @param h the native handler
/// @return its far address in the ROM segment
FarPtr EntryPoint(InterruptHandler h);
/// The native handler behind an entry point, nullptr when there is none.
/// @param entry a far address
/// @return the handler, or nullptr
InterruptHandler HandlerAt(FarPtr entry);

/// Vector n as stored at 0000:4·n (offset word, then segment word).
/// @param n interrupt number
/// @return the far address stored as vector n
FarPtr GetVector(uint8_t n);
/// Stores `entry` as vector n at 0000:4·n.
/// @param n interrupt number
/// @param entry the far address to store
void SetVector(uint8_t n, FarPtr entry);

/// Calls the code at a far address as an interrupt routine; an address with no handler
/// behind it acts as a bare IRET.
/// @param entry the far address called
/// @param r the registers passed in and answered
void CallFar(FarPtr entry, Regs& r);
/// INT n: calls through the vector table.
/// @param n interrupt number (e.g. 10h, the video BIOS: AX = 0003h sets the text mode)
/// @param r the registers passed in and answered
void Intr(uint8_t n, Regs& r);

/// Clears the interrupt flag (CLI): hardware interrupts are held back while it is clear.
void DisableInterrupts();
/// Sets the interrupt flag (STI): held-back hardware interrupts may be delivered again.
void EnableInterrupts();
/// True while the interrupt flag is set.
/// @return true while the interrupt flag is set
bool InterruptsEnabled();

/// Sets all 256 vectors to nil and the interrupt flag (power-on, before the firmware installs
/// its handlers).
void ResetInterrupts();

}  // namespace modexkit::platform
