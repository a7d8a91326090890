// FSYS: eight file slots sharing one output buffer, a per-slot output encoding, and the
// close-time patching of a stored-data header and of a pack-file directory entry.
//
// Stored data written through a slot (integers little-endian):
//   header (16 bytes, present when the slot's DirFlags have bit 1 or bit 3):
//     0  3  "ZFS"
//     3  1  encoding method
//     4  1  header size (16)
//     5  6  reserved, 0
//    11  4  unencoded length, patched at close; FFFFFFFFh until then, which no data holds
//    15  1  reserved, 0
//   then the encoded bytes.
// Pack file (a directory of stored data; the data itself stays in the caller's files):
//     0  3  "ZFP"
//     3  2  number of directory entries
//     5     entries of 23 bytes:
//           0 12  member name, zero-padded
//          12  4  position of the stored data (with its header) in its file
//          16  4  stored length: header plus encoded bytes, patched at close
//          20  1  encoding method
//          21  1  1 when the stored data begins with a header
//          22  1  reserved, 0
// RecordTable holds directory entries in the same 23-byte form while a pack is searched.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "modexkit/pc/memory.h"
#include "modexkit/pc/typed_file.h"

namespace fsys {

using platform::FarPtr;

constexpr const char* kUnitId = "*U:FSYS____/v00.99:file_work";
constexpr const char* kDefaultPackName = "FSYS00.FSY";
constexpr const char* kPackSignature = "ZFP";
constexpr const char* kHeaderSignature = "ZFS";

constexpr uint8_t kSlotCount = 8;
constexpr uint16_t kRecordSize = 23;
constexpr uint16_t kMaxRecords = 2848;
constexpr uint16_t kHeaderSize = 16;
constexpr uint16_t kPackHeaderSize = 5;
constexpr uint16_t kMemberNameSize = 12;
// Buffer an opening gives a slot that has none.
constexpr uint16_t kDefaultSlotBuffer = 4096;

// SlotMode bits.
constexpr uint8_t kModeWrite = 0x80;
constexpr uint8_t kModeRead = 0x40;
constexpr uint8_t kModeCountOnly = 0x20;
constexpr uint8_t kModeFlushing = 0x10;

// DirFlags bits: what the close path patches (and so what an opening writes).
constexpr uint8_t kDirHeader = 0x02;
constexpr uint8_t kDirEntry = 0x04;
constexpr uint8_t kDirBoth = 0x08;

// Error codes of the layer.
constexpr uint8_t kErrMethod = 19;       // encoding method not defined
constexpr uint8_t kErrSlotBusy = 20;     // opening a slot that is open
constexpr uint8_t kErrOpen = 21;         // the file could not be opened; LastIoResult says why
constexpr uint8_t kErrSignature = 22;    // not a stored-data header or not a pack file
constexpr uint8_t kErrSlot = 23;         // slot number above 7
constexpr uint8_t kErrNoMember = 24;     // member not in the pack directory
constexpr uint8_t kErrNoBuffer = 25;     // no heap left for the slot's buffer
constexpr uint8_t kErrShortData = 26;    // stored data ends before its unencoded length
constexpr uint8_t kErrShortWrite = 27;   // a write stored fewer bytes than asked
constexpr uint8_t kErrDirFull = 28;      // the pack directory holds 65535 entries
constexpr uint8_t kErrMemberName = 29;   // member name longer than 12 characters
// A stored length does not fit the data: the header's unencoded length is more than the encoded
// bytes that follow can give back with its method, or a pack entry is shorter than its header.
constexpr uint8_t kErrLength = 30;

// A method for OpenReadSlot: take method and length from the stored header.
constexpr uint8_t kMethodFromHeader = 0xFF;

// Per slot.
extern platform::FileRec SlotFile[kSlotCount];
extern uint8_t SlotMode[kSlotCount];
extern uint8_t SlotEof[kSlotCount];
extern uint16_t SlotIoResult[kSlotCount];
extern uint8_t SlotError[kSlotCount];
extern uint32_t BadChars[kSlotCount];
extern uint32_t BytesOut[kSlotCount];
extern uint8_t SlotParams[kSlotCount][8];
extern uint8_t SlotInput[kSlotCount][256];
extern uint8_t InputFill[kSlotCount];
extern uint16_t BufSize[kSlotCount];
extern uint16_t BufOffset[kSlotCount];
extern uint16_t BufFill[kSlotCount];
extern uint16_t BufLoaded[kSlotCount];
extern uint8_t DirFlags[kSlotCount];
extern uint32_t SlotCount[kSlotCount];
extern uint32_t SlotLength[kSlotCount];
extern uint32_t StartPos[kSlotCount];
extern uint32_t DirPos[kSlotCount];
extern std::string PackName[kSlotCount];

// Shared.
extern platform::MemFarVar BufferBlock;
extern platform::FileRec PackFile;
extern platform::MemFarVar RecordTable;
extern uint16_t RecordCount;
extern uint16_t LastIoResult;
extern uint8_t LastFileError;
extern uint8_t BitCount[256];
// One key stream per slot, so that slots encoding at the same time keep their own.
extern uint8_t Keystream[kSlotCount][16];

// Slots, buffers, close path.
void SetFileError(uint8_t Slot, uint8_t Code);
void PutSlotByte(uint8_t Slot, uint8_t Value);
void FlushSlotBuffer(uint8_t Slot);
void SetSlotBuffer(uint8_t Slot, uint16_t Size);
void SetAllSlotBuffers(uint16_t Size);
void SetRecordTable(uint16_t Count);
void CloseSlot(uint8_t Slot);
void CloseAllSlots();
void ShutdownFiles();
void ResetSlots();
void FilesInit();
void FilesExit();

// Encoder.
void EncodeSlotByte(uint8_t Slot, uint8_t Value);
void FlushEncoder(uint8_t Slot);
void DropInput(uint8_t Slot, uint8_t N);
uint8_t PackChar(uint8_t Slot, uint8_t Ch);

// Opening. A write slot creates `Name` (or, with `Append`, adds after what the file holds),
// writes the header when `Flags` has bit 1 or 3, and registers `Member` in the pack file
// `Pack` ("" = FSYS00.FSY) when `Flags` has bit 2 or 3. The pack must be another file. An opening
// that fails leaves the pack as it was and takes back what it wrote to `Name`: a file it created
// is removed, any other is cut back to where the opening began.
void OpenWriteSlot(uint8_t Slot, std::string_view Name, uint8_t Method, uint8_t Flags = kDirHeader,
                   bool Append = false, std::string_view Pack = "", std::string_view Member = "");
// A slot that only counts the bytes its encoding would store (BytesOut); no file.
void OpenCountSlot(uint8_t Slot, uint8_t Method);
// Reads stored data of `Name` from `Start`: with kMethodFromHeader the data begins with a header;
// otherwise it is a bare stream of `Method`, read until the stored bytes run out (a bare text
// stream may then end in one padding character: text wants the header, which holds the length).
// A header's length more than its encoded bytes can give back is error 30 at the opening.
void OpenReadSlot(uint8_t Slot, std::string_view Name, uint32_t Start = 0,
                  uint8_t Method = kMethodFromHeader);
// Reads the member `Member` registered in `Pack` from the data file `Name`.
void OpenPackMember(uint8_t Slot, std::string_view Name, std::string_view Member, std::string_view Pack = "");

// Gives Count bytes to a write slot.
void WriteSlotBlock(uint8_t Slot, const void* Buf, uint32_t Count);
// Takes the next decoded byte of a read slot; 0 once SlotEof is 1.
uint8_t ReadSlotByte(uint8_t Slot);
// Takes up to Count decoded bytes; returns how many.
uint32_t ReadSlotBlock(uint8_t Slot, void* Buf, uint32_t Count);

struct PackEntry {
  std::string Member;
  uint32_t Start = 0;
  uint32_t Stored = 0;
  uint8_t Method = 0;
  bool HasHeader = false;
  uint32_t DirPos = 0;
};
// Looks `Member` up in the directory of `Pack` ("" = FSYS00.FSY); false when absent or unreadable.
bool FindPackEntry(std::string_view Pack, std::string_view Member, PackEntry& Entry);

}  // namespace fsys
