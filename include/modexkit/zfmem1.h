/// \file
/// ZFMEM1: one arena taken from the heap, handing out paragraph-aligned blocks to owner
/// variables and sliding later blocks on resize or release so that it never fragments.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"

/// ZFMEM1, the memory-block unit.
namespace zfmem1 {

using ::modexkit::platform::FarPtr;

/// The unit's identification string.
constexpr const char* kUnitId = "*U:ZFMEM1__/v01.06:heap_memory_work";

// Settings.
extern uint8_t FatalOnLowMemory;  ///< a request that does not fit ends the program
extern uint8_t FillNewMemory;     ///< bytes a block gains are filled with FillByte
extern uint8_t FillByte;          ///< the value FillNewMemory fills with
extern void (*LowMemoryHook)();   ///< told when a request does not fit; may read LastShortfall

// Arena state.
extern FarPtr ArenaBase;       ///< start of the arena, the first block's header; nil while there is none
extern FarPtr ArenaEnd;        ///< end of the memory taken from the heap so far
extern FarPtr ArenaTop;        ///< end of the last block: its segment is the first free paragraph
extern int32_t LastShortfall;  ///< 0, or minus the bytes by which the last request fell short

/// Owner variable layouts: how AllocBlock writes a block's address into its owner.
enum OwnerKind : uint8_t {
  kOwnerFarPtr = 0,      ///< offset word, segment word
  kOwnerByteOfsSeg = 1,  ///< offset byte, segment word
  kOwnerSegOfs = 2,      ///< segment word, offset word
  kOwnerSegByteOfs = 3,  ///< segment word, offset byte
  kOwnerSeg = 4,         ///< segment word only
};

/// Header fields of a block (offsets inside its first paragraph).
namespace header {
constexpr uint16_t kDataParas = 0;  ///< word: data paragraphs after the header
constexpr uint16_t kSlack = 2;      ///< byte: unused bytes at the end of the data (0..15)
constexpr uint16_t kOwnerKind = 3;  ///< byte: OwnerKind of the owner variable
constexpr uint16_t kOwnerOfs = 5;   ///< byte: offset of the owner's normalised address
constexpr uint16_t kOwnerSeg = 6;   ///< word: segment of the owner's normalised address
}  // namespace header

/// Creates the arena from the heap: `Size` bytes, or with `Size` ≤ 0 all free heap but |Size|
/// bytes; returns its size (an existing arena's size, unchanged).
/// @param Size bytes to take from the heap; 0 or less: all free heap but |Size| bytes
/// @return the arena's size in bytes
int32_t InitArena(int32_t Size);
/// Extends the arena by up to `Size` bytes of heap contiguous with it; returns its size, 0 without one.
/// @param Size bytes to add at most
/// @return the arena's size in bytes after growing, 0 without an arena
int32_t GrowArena(int32_t Size);
/// Creates, resizes or (`Size` ≤ 0) frees the block of the owner variable at `Owner`, written in
/// layout `Kind`; later blocks slide and their owners are rewritten (with `Check` only those that
/// still point at their block). Returns the block's size, less than `Size` when the arena is full.
/// Without an arena (InitArena not called) every request falls short: the result is 0 and the
/// owner is set to nil, segment 0, the interrupt vector table. Nothing else tells, unless
/// FatalOnLowMemory is set (the program then ends with "low memory") or LowMemoryHook is: so
/// compare the result with `Size`.
/// @param Owner real-mode address of the owner variable (e.g. torvel09::MapMemory.Addr())
/// @param Size the block's size in bytes; 0 or less frees it
/// @param Kind the owner's layout, an OwnerKind (kOwnerSeg for a segment word, kOwnerFarPtr
///        for a far pointer); above 4 the call does nothing and returns 0
/// @param Check true: rewrite only owners that still point at their block
/// @return the block's size in bytes: `Size` when it fitted, less when the arena is full, 0
///         for a freed block and without an arena
int32_t AllocBlock(FarPtr Owner, int32_t Size, uint8_t Kind, bool Check);
/// Size in bytes of the block owned by the variable at `Owner`, 0 when it has none.
/// @param Owner real-mode address of the owner variable
/// @return the block's size in bytes, 0 when the owner has none
int32_t BlockSize(FarPtr Owner);
/// Gives every heap piece back and forgets the arena; returns its size less the bytes given back.
/// @return the arena's size less the bytes given back to the heap (0 when all went back)
int32_t ReleaseArena();

/// Unit start-up: identification, an empty chunk table, the exit hook; no arena yet.
void MemInit();
/// Unchains the exit hook and releases the arena.
void MemExit();

/// What an owner variable of `kind` holds, read back in its layout.
/// @param owner real-mode address of the owner variable
/// @param kind the owner's layout, an OwnerKind
/// @return the far address the owner holds
FarPtr ReadOwner(FarPtr owner, uint8_t kind);

}  // namespace zfmem1
