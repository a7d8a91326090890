/*
 * Holds the state of the file slots and carries encoded bytes from their buffers to their files.
 * The buffers are consecutive parts of one heap block, so resizing one flushes them all and
 * rebuilds the block. PutSlotByte fills a slot's part, which reaches the file when it is full or
 * flushed; CloseSlot drains encoder and buffer, then patches the final sizes into the header and
 * the pack directory. FilesInit sets up the slots and hooks FilesExit, which closes them and frees
 * the heap memory.
 */
#include "modexkit/fsys.h"

#include <algorithm>
#include <cstring>

#include "fsys_internal.h"
#include "platform_internal.h"

namespace fsys {

using namespace platform;

platform::FileRec SlotFile[kSlotCount];
uint8_t SlotMode[kSlotCount];
// Starts at 1, the value CloseSlot also leaves, so a slot that was never opened already counts as
// ended.
uint8_t SlotEof[kSlotCount] = {1, 1, 1, 1, 1, 1, 1, 1};
uint16_t SlotIoResult[kSlotCount];
uint8_t SlotError[kSlotCount];
uint32_t BadChars[kSlotCount];
uint32_t BytesOut[kSlotCount];
uint8_t SlotParams[kSlotCount][8];
uint8_t SlotInput[kSlotCount][256];
uint8_t InputFill[kSlotCount];
uint16_t BufSize[kSlotCount];
uint16_t BufOffset[kSlotCount];
uint16_t BufFill[kSlotCount];
uint16_t BufLoaded[kSlotCount];
uint8_t DirFlags[kSlotCount];
uint32_t SlotCount[kSlotCount];
uint32_t SlotLength[kSlotCount];
uint32_t StartPos[kSlotCount];
uint32_t DirPos[kSlotCount];
std::string PackName[kSlotCount];

platform::MemFarVar BufferBlock;
platform::FileRec PackFile;
platform::MemFarVar RecordTable;
uint16_t RecordCount = 0;
uint16_t LastIoResult = 0;
uint8_t LastFileError = 0;
uint8_t BitCount[256];
uint8_t Keystream[kSlotCount][16];

namespace {

ExitProcedure SavedExit = nullptr;

// The buffer block is one heap piece; the heap's 0xFFF8 limit is lowered to what it hands out.
constexpr uint32_t kMaxBufferTotal = std::min<uint32_t>(0xFFF8, platform::kMaxHeapPiece);

// Worked out afresh on each use: SetSlotBuffer replaces the block, so a pointer kept across that
// call would go stale.
uint8_t* SlotBuffer(uint8_t Slot) { return MemAt(BufferBlock.Get() + BufOffset[Slot]); }

// Writes `count` bytes of the slot's buffer part; a short write is error 27.
void WriteBuffer(uint8_t Slot, const uint8_t* from, uint16_t count) {
  uint32_t written = 0;
  BlockWrite(SlotFile[Slot], from, count, &written);
  LastIoResult = IOResult();
  if (written < count) SetFileError(Slot, kErrShortWrite);
}

bool IsWriteSlot(uint8_t Slot) { return (SlotMode[Slot] & 0xC0) == kModeWrite; }

}  // namespace

// For slot 255 a code of 0 is stored too, which clears LastFileError; for a real slot 0 is
// ignored, so an earlier error stays until PrepareSlot.
void SetFileError(uint8_t Slot, uint8_t Code) {
  if (Slot == 255) {
    LastFileError = Code;
  } else if (Slot >= kSlotCount) {
    LastFileError = kErrSlot;
  } else if (Code != 0) {
    SlotError[Slot] = Code;
    LastFileError = Code;
  }
}

void PutSlotByte(uint8_t Slot, uint8_t Value) {
  if (Slot >= kSlotCount) return;
  // Counted before the count-only return, so a counting slot learns its encoded size without a
  // buffer or a file.
  ++BytesOut[Slot];
  if (SlotMode[Slot] & kModeCountOnly) return;
  if (BufSize[Slot] == 0) {
    // No buffer (the heap ran out when the buffers were resized): write straight through
    // rather than store into another slot's part.
    WriteBuffer(Slot, &Value, 1);
    return;
  }
  // A full part is written only when the next byte arrives. With a size of 4, the fifth byte
  // writes out four and lands at offset 0.
  if (BufFill[Slot] >= BufSize[Slot]) {
    WriteBuffer(Slot, SlotBuffer(Slot), BufSize[Slot]);
    BufFill[Slot] = 0;
  }
  SlotBuffer(Slot)[BufFill[Slot]++] = Value;
}

// The method's running state survives a flush: a reader cannot know where a flush happened,
// so clearing it mid-stream would make the stored data undecodable.
void FlushSlotBuffer(uint8_t Slot) {
  if (Slot >= kSlotCount) {
    SetFileError(Slot, kErrSlot);
    return;
  }
  if ((SlotMode[Slot] & 0xC0) == 0) return;
  if (IsWriteSlot(Slot) && !(SlotMode[Slot] & kModeCountOnly) && BufSize[Slot] > 0) {
    WriteBuffer(Slot, SlotBuffer(Slot), BufFill[Slot]);
  }
  if (SlotMode[Slot] & kModeRead) {
    const int32_t unread = int32_t(BufLoaded[Slot]) - int32_t(BufFill[Slot]);
    // With 512 bytes loaded and 200 consumed, the file goes back 312 bytes, so the next load
    // starts at the first unread byte.
    Seek(SlotFile[Slot], FilePos(SlotFile[Slot]) - unread);
    LastIoResult = IOResult();
    BufLoaded[Slot] = 0;
  }
  BufFill[Slot] = 0;
}

void SetSlotBuffer(uint8_t Slot, uint16_t Size) {
  if (Slot >= kSlotCount) return;
  // Every slot is flushed, not just this one, because the block holding all the parts is freed
  // below and its contents are not carried over.
  for (uint8_t s = 0; s < kSlotCount; ++s) {
    FlushEncoder(s);
    FlushSlotBuffer(s);
  }
  // Summed before BufSize changes, since FreeMem needs the size the block was allocated with.
  uint32_t total = 0;
  for (uint8_t s = 0; s < kSlotCount; ++s) total += BufSize[s];
  if (total > 0) FreeMem(BufferBlock, total);
  BufferBlock = kNil;

  const int32_t avail = int32_t(std::min(MaxAvail(), kMaxBufferTotal));
  const int32_t others = int32_t(total) - BufSize[Slot];
  int32_t size = std::min<int32_t>(Size, avail);
  // The other slots keep their sizes and this one gets the rest: with 2500 available and 2000 held
  // by others, a request for 1000 yields 500.
  size = std::max<int32_t>(0, std::min(size, avail - others));
  BufSize[Slot] = uint16_t(size);

  uint32_t offset = 0;
  for (uint8_t s = 0; s < kSlotCount; ++s) {
    // Sizes 512, 0, 256 give offsets 0, 512, 512. An empty part shares its offset with the next
    // slot, so it must never be written to.
    BufOffset[s] = uint16_t(offset);
    offset += BufSize[s];
  }
  if (offset > 0) {
    BufferBlock = GetMem(offset);
    if (BufferBlock.Get().IsNil()) {
      // Cannot happen while the sizes stay within the largest free piece; never point into nil.
      for (uint8_t s = 0; s < kSlotCount; ++s) BufSize[s] = BufOffset[s] = 0;
    }
  }
}

void SetAllSlotBuffers(uint16_t Size) {
  for (uint8_t s = 0; s < kSlotCount; ++s) SetSlotBuffer(s, Size);
}

// Old entries are not kept. The old table is freed before MaxAvail is asked, so its space can be
// reused; if not even one record fits, the table stays nil with a RecordCount of 0.
void SetRecordTable(uint16_t Count) {
  if (Count == 0) Count = 1;
  if (RecordCount > 0) FreeMem(RecordTable, uint32_t(RecordCount) * kRecordSize);
  RecordTable = kNil;
  uint32_t limit = kMaxRecords;
  if (MaxAvail() < uint32_t(kMaxRecords) * kRecordSize) limit = MaxAvail() / kRecordSize;
  Count = uint16_t(std::min<uint32_t>(Count, limit));
  if (Count > 0) RecordTable = GetMem(uint32_t(Count) * kRecordSize);
  RecordCount = Count;
}

void CloseSlot(uint8_t Slot) {
  if (Slot >= kSlotCount) {
    SetFileError(Slot, kErrSlot);
    return;
  }
  if (SlotMode[Slot] & kModeCountOnly) {
    FlushEncoder(Slot);
    detail::FinishEncoder(Slot);
    SlotMode[Slot] = 0;
    SlotEof[Slot] = 1;
    return;
  }
  FileRec& f = SlotFile[Slot];
  if (IsWriteSlot(Slot)) {
    // The order matters: both encoder steps can still emit bytes into the buffer, so the buffer is
    // flushed last.
    FlushEncoder(Slot);
    detail::FinishEncoder(Slot);
    FlushSlotBuffer(Slot);
    Truncate(f);
    // Taken while the file is still positioned at its end; the size includes the header, as data
    // starting at 100 and ending at 150 gives 50.
    const uint32_t stored = uint32_t(FilePos(f)) - StartPos[Slot];
    Close(f);
    Reset(f, 1);
    uint8_t field[4];
    if (DirFlags[Slot] & (kDirHeader | kDirBoth)) {
      // Offset 11 is the length field that OpenWriteSlot filled with FFFFFFFFh.
      Seek(f, int32_t(StartPos[Slot] + 11));
      detail::PutLE32(field, SlotLength[Slot]);
      BlockWrite(f, field, 4);
      LastIoResult = IOResult();
    }
    if (DirFlags[Slot] & (kDirEntry | kDirBoth)) {
      Assign(PackFile, PackName[Slot].empty() ? std::string_view(kDefaultPackName) : PackName[Slot]);
      Reset(PackFile, 1);
      LastIoResult = IOResult();
      // Offset 16 is the entry's stored size, which RegisterEntry left at 0 and FindPackEntry
      // returns as Stored.
      Seek(PackFile, int32_t(DirPos[Slot] + 16));
      detail::PutLE32(field, stored);
      BlockWrite(PackFile, field, 4);
      LastIoResult = IOResult();
      Close(PackFile);
    }
  }
  Close(f);
  SlotMode[Slot] &= 0x3F;
  SlotEof[Slot] = 1;
  DirFlags[Slot] = 0;
  LastIoResult = IOResult();
  SlotIoResult[Slot] = LastIoResult;
}

void CloseAllSlots() {
  for (uint8_t s = 0; s < kSlotCount; ++s) CloseSlot(s);
}

void ShutdownFiles() {
  CloseAllSlots();
  SetAllSlotBuffers(0);
  SetRecordTable(0);
  // SetRecordTable treats 0 as 1 and may leave a one-entry table, which is released here.
  if (RecordCount > 0) FreeMem(RecordTable, uint32_t(RecordCount) * kRecordSize);
  RecordTable = kNil;
  RecordCount = 0;
}

// Clears the modes and sizes without closing files or freeing the buffer block, so slots in use
// must go through ShutdownFiles first.
void ResetSlots() {
  for (uint8_t s = 0; s < kSlotCount; ++s) {
    detail::PrepareSlot(s, 0);
    SlotMode[s] = 0;
    SlotEof[s] = 1;
    std::memset(SlotInput[s], 0, sizeof SlotInput[s]);
    BufSize[s] = 0;
    BufOffset[s] = 0;
  }
  for (int v = 0; v < 256; ++v) {
    int bits = 0;
    // Adds up the low bits while shifting right: 0Bh is 1011 in binary and gives 3.
    for (int b = v; b != 0; b >>= 1) bits += b & 1;
    BitCount[v] = uint8_t(bits);
  }
  SetAllSlotBuffers(0);
  SetRecordTable(1);
}

void FilesInit() {
  ResetSlots();
  platform::IdentifyUnit(kUnitId);
  // Call this once: a second call would save FilesExit as its own predecessor.
  SavedExit = platform::ExitProc;
  platform::ExitProc = FilesExit;
}

void FilesExit() {
  platform::ExitProc = SavedExit;
  ShutdownFiles();
}

}  // namespace fsys
