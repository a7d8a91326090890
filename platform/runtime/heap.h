// The runtime heap in conventional memory, shaped like a real-mode heap: a top pointer that
// rises as pieces are handed out contiguously, and a free list of the holes below it.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

constexpr uint32_t kMaxHeapPiece = 65520;

// Empties the heap: all memory from the heap origin to the heap end is free again.
void ResetHeap();
// Shrinks the heap end for tests that need a small heap (segment of the new end).
void SetHeapEnd(uint16_t endSeg);

// Allocates `size` bytes (1..65520); nil when no free piece is large enough.
FarPtr GetMem(uint32_t size);
// Gives back a piece; freeing memory that is not allocated is run-time error 204.
void FreeMem(FarPtr p, uint32_t size);
// Largest piece that GetMem can hand out now (not capped at 65520).
uint32_t MaxAvail();
// All free bytes of the heap.
uint32_t MemAvail();
// Where the next piece from the top of the heap would start.
FarPtr HeapPtr();

}  // namespace modexkit::platform
