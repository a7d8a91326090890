/// \file
/// Emulated real-mode memory: a 1 MiB address space seen through segment:offset far pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modexkit/platform/old_name.h"

/// The emulated PC under the modules: real-mode memory, interrupts, 6-byte reals and files.
namespace modexkit::platform {

/// Room above 1 MiB so that FFFF:FFFF (linear 10FFEFh) stays inside the array.
constexpr uint32_t kMemorySize = 0x100000 + 0x10000;

// Fixed places of the emulated PC's memory map.
constexpr uint16_t kBiosDataSeg = 0x0040;  ///< segment of the BIOS data area
constexpr uint16_t kDataSeg = 0x0800;  ///< the program's data segment: module variables that live in memory
constexpr uint16_t kHeapOrgSeg = 0x1800;  ///< the runtime heap runs from here ...
constexpr uint16_t kHeapEndSeg = 0xA000;  ///< ... up to the video window
constexpr uint16_t kVideoSeg = 0xA000;    ///< segment of the 64 KB VGA memory window
constexpr uint16_t kRomSeg = 0xF000;      ///< entry points of emulated firmware handlers

/// A real-mode address: a 16-bit offset inside the segment (paragraph number) `seg`.
struct FarPtr {
  uint16_t ofs = 0;  ///< offset inside the segment
  uint16_t seg = 0;  ///< segment: paragraph number, 16 bytes each
  /// The nil pointer 0000:0000.
  constexpr FarPtr() = default;
  /// The pointer `s`:`o` (segment first, as it is written).
  /// @param s segment
  /// @param o offset
  constexpr FarPtr(uint16_t s, uint16_t o) : ofs(o), seg(s) {}
  /// The linear address seg × 16 + ofs.
  /// @return seg × 16 + ofs
  constexpr uint32_t Linear() const { return (uint32_t(seg) << 4) + ofs; }
  /// True for 0000:0000.
  /// @return true for the nil pointer
  constexpr bool IsNil() const { return seg == 0 && ofs == 0; }
  /// Offset arithmetic wraps inside the 64 KB segment, as on the real processor.
  /// @param d bytes to add to the offset (may be negative)
  /// @return the same segment, offset + d modulo 65536
  constexpr FarPtr operator+(int32_t d) const { return FarPtr(seg, uint16_t(ofs + d)); }
  /// Same segment and same offset (two spellings of one linear address are not equal).
  /// @param a one pointer
  /// @param b the other
  /// @return true when segment and offset are equal
  friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.seg == b.seg && a.ofs == b.ofs; }
  /// Segment or offset differ.
  /// @param a one pointer
  /// @param b the other
  /// @return true when segment or offset differ
  friend constexpr bool operator!=(FarPtr a, FarPtr b) { return !(a == b); }
};

/// The nil pointer 0000:0000.
constexpr FarPtr kNil{};

/// Segment grows by offset div 16, offset keeps its low four bits.
/// @param p a far pointer
/// @return the same linear address with an offset of 0..15
constexpr FarPtr Normalize(FarPtr p) { return FarPtr(uint16_t(p.seg + (p.ofs >> 4)), uint16_t(p.ofs & 15)); }
/// Linear addresses below 1 MiB as normalised pointers.
/// @param lin a linear address below 1 MiB
/// @return the normalised far pointer to it
constexpr FarPtr FromLinear(uint32_t lin) { return FarPtr(uint16_t(lin >> 4), uint16_t(lin & 15)); }

/// The whole emulated address space.
/// @return the host byte behind linear address 0
uint8_t* MemBase();

/// The host byte behind linear address `linear`.
/// @param linear a linear address
/// @return the host byte behind it
inline uint8_t* MemAt(uint32_t linear) { return MemBase() + linear; }
/// The host byte behind far address `p`.
/// @param p a far address
/// @return the host byte behind it; the bytes after it follow linearly (not wrapping at the segment's end)
inline uint8_t* MemAt(FarPtr p) { return MemBase() + p.Linear(); }

/// Reads the byte at `p`.
/// @param p the far address
/// @return the byte
inline uint8_t Peek8(FarPtr p) { return *MemAt(p); }
/// Writes the byte `v` at `p`.
/// @param p the far address
/// @param v the byte
inline void Poke8(FarPtr p, uint8_t v) { *MemAt(p) = v; }
/// Reads the little-endian word at `p`; the offset wraps at the end of the segment.
/// @param p the far address
/// @return the word
inline uint16_t Peek16(FarPtr p) { return uint16_t(Peek8(p) | (Peek8(p + 1) << 8)); }
/// Writes `v` as a little-endian word at `p`; the offset wraps at the end of the segment.
/// @param p the far address
/// @param v the word
inline void Poke16(FarPtr p, uint16_t v) {
  Poke8(p, uint8_t(v));
  Poke8(p + 1, uint8_t(v >> 8));
}
/// Reads the little-endian doubleword at `p`; the offset wraps at the end of the segment.
/// @param p the far address
/// @return the doubleword
inline uint32_t Peek32(FarPtr p) { return Peek16(p) | (uint32_t(Peek16(p + 2)) << 16); }
/// Writes `v` as a little-endian doubleword at `p`; the offset wraps at the end of the segment.
/// @param p the far address
/// @param v the doubleword
inline void Poke32(FarPtr p, uint32_t v) {
  Poke16(p, uint16_t(v));
  Poke16(p + 2, uint16_t(v >> 16));
}
/// Reads the far pointer stored at `p` (offset word, then segment word).
/// @param p the far address of the stored pointer
/// @return the stored pointer
inline FarPtr PeekFar(FarPtr p) { return FarPtr(Peek16(p + 2), Peek16(p)); }
/// Stores `v` at `p` as offset word, then segment word.
/// @param p the far address to store at
/// @param v the pointer to store
inline void PokeFar(FarPtr p, FarPtr v) {
  Poke16(p, v.ofs);
  Poke16(p + 2, v.seg);
}

/// Clears the whole address space (power-on state before the firmware fills it).
void ClearMemory();

/// Reserves `size` bytes in the program's data segment for a variable that must have a
/// real-mode address (owner variables of memory blocks). Addresses are stable for the process.
/// @param size bytes to reserve
/// @param align alignment of the address's offset
/// @return the variable's real-mode address
FarPtr ReserveData(uint16_t size, uint16_t align = 2);

/// A module variable that lives in emulated memory, so that code holding its far address
/// (the memory-block allocator rewriting owner variables) sees the same bytes.
template <typename T>
class MemVar {
  static_assert(sizeof(T) <= 8, "MemVar holds small scalars only");

 public:
  /// Reserves the variable's bytes in the program's data segment.
  MemVar() : addr_(ReserveData(sizeof(T))) {}
  /// The variable's real-mode address.
  /// @return the variable's real-mode address, for AllocBlock and friends
  FarPtr Addr() const { return addr_; }
  /// Reads the value from emulated memory.
  /// @return the value
  T Get() const {
    T v;
    std::memcpy(&v, MemAt(addr_), sizeof(T));
    return v;
  }
  /// Writes the value to emulated memory.
  /// @param v the value
  void Set(T v) { std::memcpy(MemAt(addr_), &v, sizeof(T)); }
  /// Reads the value, as Get().
  /// @return the value
  operator T() const { return Get(); }
  /// Writes the value, as Set().
  /// @param v the value
  /// @return this variable
  MemVar& operator=(T v) {
    Set(v);
    return *this;
  }
  MemVar(const MemVar&) = delete;             ///< One address per variable: not copied.
  MemVar& operator=(const MemVar&) = delete;  ///< One address per variable: not copied.

 private:
  FarPtr addr_;
};

/// A far pointer variable in emulated memory (offset word, then segment word).
class MemFarVar {
 public:
  /// Reserves the variable's four bytes in the data segment.
  MemFarVar() : addr_(ReserveData(4)) {}
  /// The variable's real-mode address.
  /// @return the variable's real-mode address, for AllocBlock and friends
  FarPtr Addr() const { return addr_; }
  /// Reads the pointer from emulated memory.
  /// @return the pointer
  FarPtr Get() const { return PeekFar(addr_); }
  /// Writes the pointer to emulated memory.
  /// @param v the pointer
  void Set(FarPtr v) { PokeFar(addr_, v); }
  /// Reads the pointer, as Get().
  /// @return the pointer
  operator FarPtr() const { return Get(); }
  /// Writes the pointer, as Set().
  /// @param v the pointer
  /// @return this variable
  MemFarVar& operator=(FarPtr v) {
    Set(v);
    return *this;
  }
  MemFarVar(const MemFarVar&) = delete;             ///< One address per variable: not copied.
  MemFarVar& operator=(const MemFarVar&) = delete;  ///< One address per variable: not copied.

 private:
  FarPtr addr_;
};

}  // namespace modexkit::platform
