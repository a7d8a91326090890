// What the parts of the file layer share beyond the unit's public state.
#pragma once
#include <cstdint>
#include <string>

#include "modexkit/fsys.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/typed_file.h"

// The layer's working state and steps: its own sources and its tests use them, a program has
// the public fsys.h.
namespace fsys {

// Per slot.
extern platform::FileRec SlotFile[kSlotCount];  // the slot's file, used with record size 1
extern uint8_t SlotParams[kSlotCount][8];       // [0] encoding method; [1..7] its running state
extern uint8_t SlotInput[kSlotCount][256];      // bytes waiting for a buffered encoding method
extern uint8_t InputFill[kSlotCount];           // bytes in SlotInput
extern uint16_t BufSize[kSlotCount];            // size of the slot's part of BufferBlock
extern uint16_t BufOffset[kSlotCount];          // where the slot's part starts in BufferBlock
extern uint16_t BufFill[kSlotCount];            // unwritten bytes of the part (write), bytes consumed (read)
extern uint16_t BufLoaded[kSlotCount];          // bytes loaded into the part (read)
extern uint8_t DirFlags[kSlotCount];            // kDir* bits: what the close patches
extern uint32_t StartPos[kSlotCount];           // file position of the stored data, with its header
extern uint32_t DirPos[kSlotCount];             // position of the slot's entry in the pack directory
extern std::string PackName[kSlotCount];        // pack file of the slot's entry; empty = FSYS00.FSY
// One key stream per slot, so that slots encoding at the same time keep their own.
extern uint8_t Keystream[kSlotCount][16];

// Shared.
extern platform::MemFarVar BufferBlock;  // one heap block with every slot's buffer part, in slot order
extern platform::FileRec PackFile;       // the pack file a close patches
// Directory entries in their 23-byte form while a pack is searched.
extern platform::MemFarVar RecordTable;
extern uint16_t RecordCount;   // entries in RecordTable
extern uint8_t BitCount[256];  // set bits of each byte value

// Records error `Code` for `Slot` and in LastFileError; slot 255 sets only LastFileError, a slot
// above 7 sets error 23, code 0 changes nothing.
void SetFileError(uint8_t Slot, uint8_t Code);
// Appends one encoded byte to the slot's buffer part, writing the part out when it is full;
// above slot 7 nothing happens.
void PutSlotByte(uint8_t Slot, uint8_t Value);
// Writes out what a write slot's buffer holds, or gives a read slot's unread bytes back to its file.
void FlushSlotBuffer(uint8_t Slot);
// Makes RecordTable hold `Count` entries (0 counts as 1; at most kMaxRecords or what the heap has).
void SetRecordTable(uint16_t Count);
// Puts every slot to its unused state, fills BitCount and sets up empty buffers and a
// one-entry RecordTable.
void ResetSlots();

// Encoder steps.
// Gives one unencoded byte to a write slot's encoding method.
void EncodeSlotByte(uint8_t Slot, uint8_t Value);
// Encodes everything still waiting in the slot's SlotInput.
void FlushEncoder(uint8_t Slot);
// Removes the first `N` bytes of the slot's SlotInput.
void DropInput(uint8_t Slot, uint8_t N);
// The 7-bit (method 10) or 6-bit (11, 12) code of character `Ch` in the slot's text-packing
// method; counts BadChars.
uint8_t PackChar(uint8_t Slot, uint8_t Ch);

}  // namespace fsys

namespace fsys::detail {

// Emits the text packer's last, partly filled byte and clears the running state (close time).
void FinishEncoder(uint8_t Slot);

// Read side: the decoder of each slot, kept apart from SlotParams so that flushing the
// buffers (which any SetSlotBuffer call does) never loses a packet in progress.
struct Decoder {
  uint32_t Index = 0;    // decoded bytes produced so far
  uint32_t RawLeft = 0;  // stored bytes the decoder may still read
  uint16_t Repeat = 0;   // copies of RepeatValue still due
  uint8_t RepeatValue = 0;
  uint16_t Literals = 0;  // literal bytes still due (packet headers of method 9)
  uint16_t PackLeft = 0;  // bytes still due from a bit-mask packet
  uint8_t PackMask = 0;
  uint8_t PackCommon = 0;
  uint32_t Bits = 0;  // bit reader, most significant bit first
  uint8_t BitsHeld = 0;
  uint8_t Prev = 0;
  uint8_t Keys[16] = {};
  bool HasAhead = false;  // one decoded byte looked ahead, so that SlotEof is exact
  uint8_t Ahead = 0;
  bool Bare = false;  // no header: the stream ends with its stored bytes, no length to reach
};
extern Decoder Decoders[kSlotCount];

// Starts decoding an opened read slot: looks ahead and sets SlotEof.
void StartDecoder(uint8_t Slot, uint32_t RawLimit, bool Bare);

bool MethodDefined(uint8_t Method);
// The most bytes that `Stored` encoded bytes of a defined method can decode to.
uint64_t MaxDecoded(uint8_t Method, uint64_t Stored);

inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Clears what a previous use of the slot left, keeping its buffer, for a new opening.
void PrepareSlot(uint8_t Slot, uint8_t Method);

}  // namespace fsys::detail
