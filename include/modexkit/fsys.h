/// \file
/// FSYS: eight file slots sharing one output buffer, a per-slot output encoding, and the
/// close-time patching of a stored-data header and of a pack-file directory entry.
///
/// ~~~
/// Stored data written through a slot (integers little-endian):
///   header (16 bytes, present when the opening's Flags have bit 1 or bit 3):
///     0  3  "ZFS"
///     3  1  encoding method
///     4  1  header size (16)
///     5  6  reserved, 0
///    11  4  unencoded length, patched at close; FFFFFFFFh until then, which no data holds
///    15  1  reserved, 0
///   then the encoded bytes.
/// Pack file (a directory of stored data; the data itself stays in the caller's files):
///     0  3  "ZFP"
///     3  2  number of directory entries
///     5     entries of 23 bytes:
///           0 12  member name, zero-padded
///          12  4  position of the stored data (with its header) in its file
///          16  4  stored length: header plus encoded bytes, patched at close
///          20  1  encoding method
///          21  1  1 when the stored data begins with a header
///          22  1  reserved, 0
/// ~~~
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "modexkit/platform/memory.h"
#include "modexkit/platform/typed_file.h"

/// FSYS, the file layer.
namespace fsys {

using ::modexkit::platform::FarPtr;

constexpr const char* kUnitId = "*U:FSYS____/v00.99:file_work";  ///< the layer's identification string
constexpr const char* kDefaultPackName = "FSYS00.FSY";           ///< pack file used when none is named
constexpr const char* kPackSignature = "ZFP";                    ///< first three bytes of a pack file
constexpr const char* kHeaderSignature = "ZFS";  ///< first three bytes of a stored-data header

constexpr uint8_t kSlotCount = 8;         ///< file slots, numbered 0..7
constexpr uint16_t kRecordSize = 23;      ///< bytes of one pack directory entry
constexpr uint16_t kMaxRecords = 2848;    ///< the most directory entries a pack search holds at once
constexpr uint16_t kHeaderSize = 16;      ///< bytes of a stored-data header
constexpr uint16_t kPackHeaderSize = 5;   ///< bytes of a pack file before its first entry
constexpr uint16_t kMemberNameSize = 12;  ///< the longest member name
/// Buffer an opening gives a slot that has none.
constexpr uint16_t kDefaultSlotBuffer = 4096;

// SlotMode bits.
constexpr uint8_t kModeWrite = 0x80;      ///< open for writing (with kModeRead clear)
constexpr uint8_t kModeRead = 0x40;       ///< open for reading
constexpr uint8_t kModeCountOnly = 0x20;  ///< output bytes are counted, not stored
constexpr uint8_t kModeFlushing = 0x10;   ///< the encoder is being flushed

// Flags of OpenWriteSlot: what an opening writes (and so what the close patches).
constexpr uint8_t kDirHeader = 0x02;  ///< patch the stored header's unencoded length
constexpr uint8_t kDirEntry = 0x04;   ///< patch the pack directory entry's stored length
constexpr uint8_t kDirBoth = 0x08;    ///< patch both

// Error codes of the layer.
constexpr uint8_t kErrMethod = 19;      ///< encoding method not defined
constexpr uint8_t kErrSlotBusy = 20;    ///< opening a slot that is open
constexpr uint8_t kErrOpen = 21;        ///< the file could not be opened; LastIoResult says why
constexpr uint8_t kErrSignature = 22;   ///< not a stored-data header or not a pack file
constexpr uint8_t kErrSlot = 23;        ///< slot number above 7
constexpr uint8_t kErrNoMember = 24;    ///< member not in the pack directory
constexpr uint8_t kErrNoBuffer = 25;    ///< no heap left for the slot's buffer
constexpr uint8_t kErrShortData = 26;   ///< stored data ends before its unencoded length
constexpr uint8_t kErrShortWrite = 27;  ///< a write stored fewer bytes than asked
constexpr uint8_t kErrDirFull = 28;     ///< the pack directory holds 65535 entries
constexpr uint8_t kErrMemberName = 29;  ///< member name longer than 12 characters
/// A stored length does not fit the data: the header's unencoded length is more than the encoded
/// bytes that follow can give back with its method, or a pack entry is shorter than its header.
constexpr uint8_t kErrLength = 30;

/// A method for OpenReadSlot: take method and length from the stored header.
constexpr uint8_t kMethodFromHeader = 0xFF;

// Per slot.
extern uint8_t SlotMode[kSlotCount];       ///< kMode* bits
extern uint8_t SlotEof[kSlotCount];        ///< 1 when SlotCount has reached SlotLength, and after close
extern uint16_t SlotIoResult[kSlotCount];  ///< I/O result of the slot's last close
extern uint8_t SlotError[kSlotCount];      ///< the layer's last error code for the slot, 0 = none
extern uint32_t BadChars[kSlotCount];      ///< characters a text-packing method could not represent
extern uint32_t BytesOut[kSlotCount];      ///< encoded bytes emitted for the slot
extern uint32_t SlotCount[kSlotCount];     ///< unencoded bytes given to or taken from the slot
extern uint32_t SlotLength[kSlotCount];    ///< unencoded length of the slot's data

// The layer as a whole.
extern uint16_t LastIoResult;  ///< I/O result of the layer's last file operation
extern uint8_t LastFileError;  ///< the last error code set for any slot

// Slots, buffers, close path.
/// Flushes every slot and gives `Slot` a buffer part of `Size` bytes, as far as the heap allows.
/// @param Slot slot number 0..7; above 7 nothing happens
/// @param Size bytes wanted for the slot's part, 0 for none
void SetSlotBuffer(uint8_t Slot, uint16_t Size);
/// SetSlotBuffer with `Size` for every slot.
/// @param Size bytes wanted for each slot's part
void SetAllSlotBuffers(uint16_t Size);
/// Closes the slot; a write slot is flushed, cut at the end of its data and has its header and
/// directory entry patched as its opening asked.
/// @param Slot slot number 0..7
void CloseSlot(uint8_t Slot);
/// CloseSlot for every slot.
void CloseAllSlots();
/// Closes every slot and gives the buffers and the pack directory table back to the heap.
void ShutdownFiles();
/// Layer start-up: ResetSlots, identification and the exit hook.
void FilesInit();
/// Unchains the exit hook and shuts the layer down.
void FilesExit();

// Opening.
/// Opens a write slot with encoding `Method`: creates `Name` (or, with `Append`, adds after what
/// the file holds), writes the header when `Flags` has bit 1 or 3, and registers `Member` in the
/// pack file `Pack` ("" = FSYS00.FSY) when `Flags` has bit 2 or 3. The pack must be another file.
/// An opening that fails leaves the pack as it was and takes back what it wrote to `Name`: a file
/// it created is removed, any other is cut back to where the opening began.
/// @param Slot slot number 0..7, not open
/// @param Name the file the encoded data goes to
/// @param Method encoding method 0..16 or 20..24 (see @ref files)
/// @param Flags kDirHeader: a 16-byte header first; kDirEntry: an entry in the pack; kDirBoth: both
/// @param Append true: add after what `Name` holds instead of emptying it
/// @param Pack the pack file for the entry, "" for FSYS00.FSY
/// @param Member the entry's member name, at most 12 characters
void OpenWriteSlot(uint8_t Slot, std::string_view Name, uint8_t Method, uint8_t Flags = kDirHeader,
                   bool Append = false, std::string_view Pack = "", std::string_view Member = "");
/// Opens a slot that only counts the bytes its encoding would store (BytesOut); no file.
/// @param Slot slot number 0..7, not open
/// @param Method encoding method whose output is counted
void OpenCountSlot(uint8_t Slot, uint8_t Method);
/// Opens a read slot on the stored data of `Name` at `Start`: with kMethodFromHeader the data
/// begins with a header; otherwise it is a bare stream of `Method`, read until the stored bytes
/// run out (a bare text stream may then end in one padding character: text wants the header,
/// which holds the length). A header's length more than its encoded bytes can give back is
/// error 30 at the opening.
/// @param Slot slot number 0..7, not open
/// @param Name the file holding the stored data
/// @param Start file position where the stored data (with its header) begins
/// @param Method kMethodFromHeader for data with a header, else the method of a bare stream
void OpenReadSlot(uint8_t Slot, std::string_view Name, uint32_t Start = 0,
                  uint8_t Method = kMethodFromHeader);
/// Opens a read slot on the member `Member` registered in `Pack`, its data in the file `Name`.
/// @param Slot slot number 0..7, not open
/// @param Name the file holding the member's stored data
/// @param Member the member name looked up in the pack's directory
/// @param Pack the pack file, "" for FSYS00.FSY
void OpenPackMember(uint8_t Slot, std::string_view Name, std::string_view Member, std::string_view Pack = "");

/// Gives Count bytes to a write slot.
/// @param Slot slot number 0..7 of a slot open for writing or counting
/// @param Buf the unencoded bytes
/// @param Count number of bytes
void WriteSlotBlock(uint8_t Slot, const void* Buf, uint32_t Count);
/// Takes the next decoded byte of a read slot; 0 once SlotEof is 1.
/// @param Slot slot number 0..7 of a slot open for reading
/// @return the decoded byte, 0 at the end of the data
uint8_t ReadSlotByte(uint8_t Slot);
/// Takes up to Count decoded bytes; returns how many.
/// @param Slot slot number 0..7 of a slot open for reading
/// @param Buf receives the decoded bytes
/// @param Count the most bytes to take
/// @return the number of bytes stored into `Buf`
uint32_t ReadSlotBlock(uint8_t Slot, void* Buf, uint32_t Count);
/// True when a read slot is at the end of its data without error and has taken every stored
/// byte: no packet of its method runs on past the length, and no stored byte is left up to the
/// end of the file (or of the pack entry's stored length). A reader of a whole file asks it to
/// refuse bytes after the data.
/// @param Slot slot number 0..7 of a slot open for reading
/// @return true when nothing of the stored data is left over
bool StoredDataTaken(uint8_t Slot);

/// One pack directory entry as FindPackEntry gives it.
struct PackEntry {
  std::string Member;      ///< member name
  uint32_t Start = 0;      ///< position of the stored data (with its header) in its file
  uint32_t Stored = 0;     ///< stored length: header plus encoded bytes
  uint8_t Method = 0;      ///< encoding method
  bool HasHeader = false;  ///< the stored data begins with a header
  uint32_t DirPos = 0;     ///< position of the entry in the pack file
};
/// Looks `Member` up in the directory of `Pack` ("" = FSYS00.FSY); false when absent or unreadable.
/// @param Pack the pack file, "" for FSYS00.FSY
/// @param Member the member name
/// @param Entry receives the entry when it is found
/// @return true when the member was found
bool FindPackEntry(std::string_view Pack, std::string_view Member, PackEntry& Entry);

}  // namespace fsys
