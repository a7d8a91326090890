// Opening slots for writing, counting and reading, and the pack file's directory.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fsys_internal.h"
#include "modexkit/file_methods.h"
#include "modexkit/fsys.h"

namespace fsys {

using namespace platform;

// Clears what the previous use of the slot left.
void detail::PrepareSlot(uint8_t Slot, uint8_t Method) {
  SlotError[Slot] = 0;
  SlotIoResult[Slot] = 0;
  BadChars[Slot] = 0;
  BytesOut[Slot] = 0;
  std::memset(SlotParams[Slot], 0, sizeof SlotParams[Slot]);
  SlotParams[Slot][0] = Method;
  InputFill[Slot] = 0;
  BufFill[Slot] = 0;
  BufLoaded[Slot] = 0;
  SlotCount[Slot] = 0;
  SlotLength[Slot] = 0;
  StartPos[Slot] = 0;
  DirPos[Slot] = 0;
  DirFlags[Slot] = 0;
  PackName[Slot].clear();
  std::memset(Keystream[Slot], 0, sizeof Keystream[Slot]);
  detail::Decoders[Slot] = detail::Decoder{};
}

namespace {

std::string_view PackOrDefault(std::string_view pack) { return pack.empty() ? kDefaultPackName : pack; }

bool CheckFreeSlot(uint8_t Slot) {
  if (Slot >= kSlotCount) {
    SetFileError(Slot, kErrSlot);
    return false;
  }
  if (SlotMode[Slot] & (kModeWrite | kModeRead | kModeCountOnly)) {
    SetFileError(Slot, kErrSlotBusy);
    return false;
  }
  return true;
}

// A number that is no method is refused before anything is opened or written.
bool CheckMethod(uint8_t Slot, uint8_t Method) {
  if (detail::MethodDefined(Method)) return true;
  SetFileError(Slot, kErrMethod);
  SlotEof[Slot] = 1;
  return false;
}

bool EnsureBuffer(uint8_t Slot) {
  if (BufSize[Slot] == 0) SetSlotBuffer(Slot, kDefaultSlotBuffer);
  if (BufSize[Slot] > 0) return true;
  SetFileError(Slot, kErrNoBuffer);
  return false;
}

// Stops an opening that failed after the file was opened.
void Abandon(uint8_t Slot, uint8_t Code) {
  Close(SlotFile[Slot]);
  IOResult();
  SetFileError(Slot, Code);
}

// Appends a directory entry for the slot's data to the pack file and sets DirPos. A failure
// leaves the pack as it was, byte for byte: a pack this call created is removed again.
bool RegisterEntry(uint8_t Slot, std::string_view Member, uint8_t Method, bool hasHeader) {
  FileRec& p = PackFile;
  const std::string name(PackOrDefault(PackName[Slot]));
  Assign(p, name);
  Reset(p, 1);
  uint16_t r = IOResult();
  const bool created = r == io::kFileNotFound;
  uint8_t head[kPackHeaderSize] = {'Z', 'F', 'P', 0, 0};
  uint32_t done = 0;
  if (created) {
    Rewrite(p, 1);
    BlockWrite(p, head, kPackHeaderSize, &done);
    r = IOResult();
  } else if (r == 0) {
    BlockRead(p, head, kPackHeaderSize, &done);
    r = IOResult();
  }
  const uint16_t count = uint16_t(head[3] | head[4] << 8);
  uint8_t code = 0;
  if (r != 0) {
    code = kErrOpen;
  } else if (done < kPackHeaderSize) {
    code = created ? kErrShortWrite : kErrSignature;
  } else if (std::memcmp(head, kPackSignature, 3) != 0) {
    code = kErrSignature;
  } else if (count == 0xFFFF) {
    code = kErrDirFull;
  }
  LastIoResult = r;
  if (code != 0) {
    Close(p);
    IOResult();
    if (created) std::remove(name.c_str());
    SetFileError(Slot, code);
    return false;
  }

  // Kept to undo the registration: the pack's size and the bytes the new entry will cover.
  const uint32_t oldSize = uint32_t(FileSize(p));
  DirPos[Slot] = kPackHeaderSize + uint32_t(count) * kRecordSize;
  uint8_t under[kRecordSize];
  uint32_t underLen = 0;
  Seek(p, int32_t(DirPos[Slot]));
  BlockRead(p, under, kRecordSize, &underLen);

  uint8_t entry[kRecordSize] = {};
  std::memcpy(entry, Member.data(), Member.size());
  detail::PutLE32(entry + 12, StartPos[Slot]);
  entry[20] = Method;
  entry[21] = hasHeader ? 1 : 0;
  Seek(p, int32_t(DirPos[Slot]));
  BlockWrite(p, entry, kRecordSize, &done);
  bool stored = done == kRecordSize;
  // The count goes last: until it is raised, the new entry lies beyond the directory.
  if (stored) {
    const uint8_t newCount[2] = {uint8_t(count + 1), uint8_t((count + 1) >> 8)};
    Seek(p, 3);
    BlockWrite(p, newCount, 2, &done);
    stored = done == 2;
  }
  r = IOResult();
  if (stored && r == 0) {
    Close(p);
    r = IOResult();
    if (r == 0) return true;
  }
  LastIoResult = r;
  Close(p);
  IOResult();
  if (created) {
    std::remove(name.c_str());
  } else {
    Reset(p, 1);
    Seek(p, 3);
    BlockWrite(p, head + 3, 2);
    Seek(p, int32_t(DirPos[Slot]));
    BlockWrite(p, under, underLen);
    Seek(p, int32_t(oldSize));
    Truncate(p);
    Close(p);
    IOResult();
  }
  SetFileError(Slot, r != 0 ? kErrOpen : kErrShortWrite);
  return false;
}

}  // namespace

void OpenWriteSlot(uint8_t Slot, std::string_view Name, uint8_t Method, uint8_t Flags, bool Append,
                   std::string_view Pack, std::string_view Member) {
  if (!CheckFreeSlot(Slot)) return;
  detail::PrepareSlot(Slot, Method);
  if (!CheckMethod(Slot, Method)) return;
  const bool header = Flags & (kDirHeader | kDirBoth);
  const bool entry = Flags & (kDirEntry | kDirBoth);
  if (entry && Member.size() > kMemberNameSize) {
    SetFileError(Slot, kErrMemberName);
    return;
  }
  if (!EnsureBuffer(Slot)) return;

  FileRec& f = SlotFile[Slot];
  Assign(f, Name);
  Reset(f, 1);  // tells whether this opening creates the file
  uint16_t r = IOResult();
  const bool created = r == io::kFileNotFound;
  if (!Append || created) {
    Rewrite(f, 1);
    r = IOResult();
  }
  LastIoResult = r;
  if (r != 0) {
    Abandon(Slot, kErrOpen);
    return;
  }
  // No header of a failed opening may pass for stored data: remove a file it made, cut others back.
  auto undo = [&](uint8_t code) {
    Seek(f, int32_t(StartPos[Slot]));
    Truncate(f);
    Abandon(Slot, code);
    if (created) std::remove(std::string(Name).c_str());
  };
  if (Append) {
    StartPos[Slot] = uint32_t(FileSize(f));
    Seek(f, int32_t(StartPos[Slot]));
  }
  if (header) {
    // The length says more than any data holds until close patches it: unfinished data is refused.
    uint8_t h[kHeaderSize] = {'Z', 'F', 'S', Method, uint8_t(kHeaderSize)};
    detail::PutLE32(h + 11, 0xFFFFFFFFu);
    uint32_t written = 0;
    BlockWrite(f, h, kHeaderSize, &written);
    LastIoResult = IOResult();
    if (written < kHeaderSize) {
      undo(LastIoResult != 0 ? kErrOpen : kErrShortWrite);
      return;
    }
  }
  PackName[Slot].assign(Pack);
  if (entry && !RegisterEntry(Slot, Member, Method, header)) {
    undo(SlotError[Slot]);
    return;
  }
  DirFlags[Slot] = Flags;
  SlotMode[Slot] = kModeWrite;
  SlotEof[Slot] = 1;
}

void OpenCountSlot(uint8_t Slot, uint8_t Method) {
  if (!CheckFreeSlot(Slot)) return;
  detail::PrepareSlot(Slot, Method);
  if (!CheckMethod(Slot, Method)) return;
  SlotMode[Slot] = kModeWrite | kModeCountOnly;
  SlotEof[Slot] = 1;
}

namespace {

// `bare` data has no header and is decoded with `Method`; otherwise the header names the method.
void OpenRead(uint8_t Slot, std::string_view Name, uint32_t Start, uint8_t Method, bool bare,
              uint32_t RawLimit) {
  detail::PrepareSlot(Slot, Method);
  if (bare && !CheckMethod(Slot, Method)) return;
  if (!EnsureBuffer(Slot)) return;
  FileRec& f = SlotFile[Slot];
  Assign(f, Name);
  Reset(f, 1, OpenAccess::kRead);
  LastIoResult = IOResult();
  if (LastIoResult != 0) {
    Abandon(Slot, kErrOpen);
    return;
  }
  Seek(f, int32_t(Start));
  LastIoResult = IOResult();
  if (LastIoResult != 0) {  // a start beyond what a seek reaches: reading would begin elsewhere
    Abandon(Slot, kErrOpen);
    return;
  }
  StartPos[Slot] = Start;
  SlotLength[Slot] = 0xFFFFFFFFu;  // a bare stream runs until its stored bytes end
  if (!bare) {
    uint8_t h[kHeaderSize];
    uint32_t got = 0;
    BlockRead(f, h, kHeaderSize, &got);
    LastIoResult = IOResult();
    if (got < kHeaderSize || std::memcmp(h, kHeaderSignature, 3) != 0 || h[4] != kHeaderSize) {
      Abandon(Slot, kErrSignature);
      return;
    }
    if (!detail::MethodDefined(h[3])) {
      Abandon(Slot, kErrMethod);
      SlotEof[Slot] = 1;
      return;
    }
    SlotParams[Slot][0] = h[3];
    SlotLength[Slot] = detail::GetLE32(h + 11);
    if (RawLimit != 0xFFFFFFFFu) RawLimit = RawLimit >= kHeaderSize ? RawLimit - kHeaderSize : 0;
    const uint64_t end = uint32_t(FileSize(f));
    uint64_t data = end > uint64_t(Start) + kHeaderSize ? end - Start - kHeaderSize : 0;
    data = std::min<uint64_t>(data, RawLimit);
    LastIoResult = IOResult();
    if (SlotLength[Slot] > detail::MaxDecoded(h[3], data)) {
      Abandon(Slot, kErrLength);
      return;
    }
  }
  SlotMode[Slot] = kModeRead;
  detail::StartDecoder(Slot, RawLimit, bare);
}

}  // namespace

void OpenReadSlot(uint8_t Slot, std::string_view Name, uint32_t Start, uint8_t Method) {
  if (!CheckFreeSlot(Slot)) return;
  OpenRead(Slot, Name, Start, Method, Method != kMethodFromHeader, 0xFFFFFFFFu);
}

void OpenPackMember(uint8_t Slot, std::string_view Name, std::string_view Member, std::string_view Pack) {
  if (!CheckFreeSlot(Slot)) return;
  PackEntry e;
  if (!FindPackEntry(Pack, Member, e)) {
    SetFileError(Slot, kErrNoMember);
    return;
  }
  if (e.HasHeader && e.Stored < kHeaderSize) {  // never patched at close, or not this layer's
    SetFileError(Slot, kErrLength);
    return;
  }
  // The entry alone says whether a header is there: a bare member of method FFh is no header read.
  OpenRead(Slot, Name, e.Start, e.Method, !e.HasHeader, e.Stored);
}

void WriteSlotBlock(uint8_t Slot, const void* Buf, uint32_t Count) {
  const auto* in = static_cast<const uint8_t*>(Buf);
  for (uint32_t k = 0; k < Count; ++k) EncodeSlotByte(Slot, in[k]);
}

bool FindPackEntry(std::string_view Pack, std::string_view Member, PackEntry& Entry) {
  if (Member.size() > kMemberNameSize) return false;
  FileRec& p = PackFile;
  Assign(p, PackOrDefault(Pack));
  Reset(p, 1, OpenAccess::kRead);
  uint8_t head[kPackHeaderSize];
  BlockRead(p, head, kPackHeaderSize);
  LastIoResult = IOResult();
  bool found = false;
  if (LastIoResult == 0 && std::memcmp(head, kPackSignature, 3) == 0) {
    uint8_t name[kMemberNameSize] = {};
    std::memcpy(name, Member.data(), Member.size());
    // The directory is read in pieces as large as the record table.
    uint8_t single[kRecordSize];
    const bool table = RecordCount > 0 && !RecordTable.Get().IsNil();
    uint8_t* records = table ? MemAt(RecordTable.Get()) : single;
    const uint32_t chunk = table ? RecordCount : 1;
    uint32_t left = uint32_t(head[3] | head[4] << 8);
    uint32_t index = 0;
    while (left > 0 && !found) {
      uint32_t got = 0;
      BlockRead(p, records, std::min(chunk, left) * kRecordSize, &got);
      const uint32_t n = got / kRecordSize;
      for (uint32_t k = 0; k < n && !found; ++k) {
        const uint8_t* r = records + k * kRecordSize;
        if (std::memcmp(r, name, kMemberNameSize) != 0) continue;
        found = true;
        Entry.Member.assign(Member);
        Entry.Start = detail::GetLE32(r + 12);
        Entry.Stored = detail::GetLE32(r + 16);
        Entry.Method = r[20];
        Entry.HasHeader = r[21] != 0;
        Entry.DirPos = kPackHeaderSize + (index + k) * kRecordSize;
      }
      if (n == 0) break;
      left -= std::min(left, n);
      index += n;
    }
    LastIoResult = IOResult();
  }
  Close(p);
  IOResult();
  return found;
}

}  // namespace fsys

bool modexkit::IsFileMethod(uint8_t method) { return fsys::detail::MethodDefined(method); }
