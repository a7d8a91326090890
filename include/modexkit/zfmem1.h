// ZFMEM1: one arena taken from the heap, handing out paragraph-aligned blocks to owner
// variables and sliding later blocks on resize or release so that it never fragments.
#pragma once
#include <cstdint>

#include "modexkit/pc/memory.h"

namespace zfmem1 {

using platform::FarPtr;

constexpr const char* kUnitId = "*U:ZFMEM1__/v01.06:heap_memory_work";

// Settings.
extern uint8_t FatalOnLowMemory;     // a request that does not fit ends the program
extern uint8_t FillNewMemory;        // bytes a block gains are filled with FillByte
extern uint8_t FillByte;
extern void (*LowMemoryHook)();      // told when a request does not fit; may read LastShortfall

// Arena state.
extern FarPtr ArenaBase;
extern FarPtr ArenaEnd;
extern FarPtr ArenaTop;
extern int32_t LastShortfall;
extern FarPtr ChunkPtr[32];
extern uint16_t ChunkUsed[32];

// Owner variable layouts.
enum OwnerKind : uint8_t {
  kOwnerFarPtr = 0,        // offset word, segment word
  kOwnerByteOfsSeg = 1,    // offset byte, segment word
  kOwnerSegOfs = 2,        // segment word, offset word
  kOwnerSegByteOfs = 3,    // segment word, offset byte
  kOwnerSeg = 4,           // segment word only
};

// Header fields of a block (offsets inside its first paragraph).
namespace header {
constexpr uint16_t kDataParas = 0;
constexpr uint16_t kSlack = 2;
constexpr uint16_t kOwnerKind = 3;
constexpr uint16_t kOwnerOfs = 5;
constexpr uint16_t kOwnerSeg = 6;
}  // namespace header

int32_t InitArena(int32_t Size);
int32_t GrowArena(int32_t Size);
int32_t AllocBlock(FarPtr Owner, int32_t Size, uint8_t Kind, bool Check);
int32_t BlockSize(FarPtr Owner);
int32_t ReleaseArena();

void MemInit();
void MemExit();

// What an owner variable of `kind` holds, read back in its layout.
FarPtr ReadOwner(FarPtr owner, uint8_t kind);

}  // namespace zfmem1
