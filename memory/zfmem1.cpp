#include "modexkit/zfmem1.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "modexkit/platform/interrupts.h"
#include "platform_internal.h"

namespace zfmem1 {

using namespace platform;

uint8_t FatalOnLowMemory = 0;
uint8_t FillNewMemory = 0;
uint8_t FillByte = 0;
void (*LowMemoryHook)() = nullptr;

FarPtr ArenaBase;
FarPtr ArenaEnd;
FarPtr ArenaTop;
int32_t LastShortfall = 0;
namespace {

// The first heap piece taken for each 32 KB chunk of the arena (nil for none), and the bytes
// taken from the heap for each.
FarPtr ChunkPtr[32];
// Holds 0 to 8000h, the size of a full chunk.
uint16_t ChunkUsed[32];

constexpr uint32_t kChunk = 0x8000;
constexpr uint32_t kPiece = 0xFFF0;       // largest piece a 16-bit move or fill handles
// 0FFFh paragraphs of 16 bytes are exactly FFF0h, so successive pieces meet without a gap.
constexpr uint16_t kPieceParas = 0x0FFF;  // the segment advance per piece

ExitProcedure SavedExit = nullptr;

int32_t Distance(FarPtr from, FarPtr to) { return int32_t(to.Linear()) - int32_t(from.Linear()); }

// The kinds differ in order and width: four bytes for a far pointer, three where the offset is one
// byte, two for a segment alone. ReadOwner must mirror this layout, or the Check comparison in
// AllocBlock fails.
void WriteOwner(FarPtr owner, uint8_t kind, FarPtr value) {
  switch (kind) {
    case kOwnerFarPtr:
      Poke16(owner, value.ofs);
      Poke16(owner + 2, value.seg);
      break;
    case kOwnerByteOfsSeg:
      Poke8(owner, uint8_t(value.ofs));
      Poke16(owner + 1, value.seg);
      break;
    case kOwnerSegOfs:
      Poke16(owner, value.seg);
      Poke16(owner + 2, value.ofs);
      break;
    case kOwnerSegByteOfs:
      Poke16(owner, value.seg);
      Poke8(owner + 2, uint8_t(value.ofs));
      break;
    default:
      Poke16(owner, value.seg);
      break;
  }
}

// Copies `bytes` from segment src to segment dst in pieces of at most 0xFFF0 bytes: forwards
// when the source lies above the destination, last piece first when it lies below.
void MoveParagraphs(uint16_t src, uint16_t dst, uint32_t bytes) {
  if (bytes == 0 || src == dst) return;
  // Rounds up: 65536 bytes make two pieces, the second of 16 bytes.
  uint32_t pieces = (bytes + kPiece - 1) / kPiece;
  auto copyPiece = [&](uint32_t k) {
    uint32_t len = std::min(kPiece, bytes - k * kPiece);
    uint8_t* from = MemAt(FarPtr(uint16_t(src + k * kPieceParas), 0));
    uint8_t* to = MemAt(FarPtr(uint16_t(dst + k * kPieceParas), 0));
    std::memmove(to, from, len);  // byte order inside the piece follows the overlap
  };
  if (src > dst) {
    for (uint32_t k = 0; k < pieces; ++k) copyPiece(k);
  } else {
    // Moving upwards, the first piece would overwrite the start of the second before that was
    // copied.
    for (uint32_t k = pieces; k-- > 0;) copyPiece(k);
  }
}

// Works on linear addresses with `to` excluded; an empty or reversed range fills nothing.
void FillRange(uint32_t from, uint32_t to, uint8_t value) {
  while (from < to) {
    uint32_t len = std::min(kPiece, to - from);
    std::memset(MemAt(from), value, len);
    from += len;
  }
}

struct Found {
  uint16_t h = 0;  // header segment, 0 when the owner has no block
  uint16_t t = 0;  // total paragraphs including the header
};

// Walks the headers from the bottom, each step being the data paragraphs plus one for the header.
// The owner is normalized because the header stores its address in that form, with a single byte
// for the offset.
Found FindBlock(FarPtr owner) {
  FarPtr n = Normalize(owner);
  for (uint32_t s = ArenaBase.seg; s < ArenaTop.seg;) {
    FarPtr hdr(uint16_t(s), 0);
    uint16_t paras = Peek16(hdr + header::kDataParas);
    if (Peek8(hdr + header::kOwnerOfs) == n.ofs && Peek16(hdr + header::kOwnerSeg) == n.seg)
      return Found{uint16_t(s), uint16_t(paras + 1)};
    s += uint32_t(paras) + 1;
  }
  return Found{};
}

FarPtr OwnerOf(uint16_t headerSeg) {
  FarPtr hdr(headerSeg, 0);
  return FarPtr(Peek16(hdr + header::kOwnerSeg), Peek8(hdr + header::kOwnerOfs));
}

[[noreturn]] void FailLowMemory(int32_t missing) {
  // Modes above 7 are switched to text mode 3 first, so that the message can be read.
  if (Peek8(BiosData(bda::kVideoMode)) > 7) {
    Regs r;
    r.ax = 0x0003;
    Intr(0x10, r);
  }
  WriteStdout("\r\nlow memory -" + std::to_string(missing) + "\r\n");
  Halt(0);
}

}  // namespace

FarPtr ReadOwner(FarPtr owner, uint8_t kind) {
  switch (kind) {
    case kOwnerFarPtr:
      return FarPtr(Peek16(owner + 2), Peek16(owner));
    case kOwnerByteOfsSeg:
      return FarPtr(Peek16(owner + 1), Peek8(owner));
    case kOwnerSegOfs:
      return FarPtr(Peek16(owner), Peek16(owner + 2));
    case kOwnerSegByteOfs:
      return FarPtr(Peek16(owner), Peek8(owner + 2));
    default:
      return FarPtr(Peek16(owner), 0);
  }
}

// A positive Size asks for that many bytes, rounded up to 16; zero or a negative one asks for all
// free memory less that amount, so -1000 leaves 1008 bytes. A second call changes nothing and
// returns the present size.
int32_t InitArena(int32_t Size) {
  if (!ArenaBase.IsNil()) return Distance(ArenaBase, ArenaEnd);
  uint32_t m = MaxAvail();
  if (m < 16) return 0;
  m = std::min(m, kMaxHeapPiece);
  // Taking and returning the largest piece tells where the heap's free memory starts.
  FarPtr p = GetMem(m);
  FreeMem(p, m);
  p = Normalize(p);
  ArenaBase = ArenaEnd = ArenaTop = p;

  // Widened before negation, since the smallest 32-bit value has no positive counterpart.
  int64_t magnitude = Size < 0 ? -int64_t(Size) : int64_t(Size);
  int64_t want = (magnitude + 15) / 16 * 16;
  int64_t ask = Size <= 0 ? int64_t(MemAvail()) - want : want;
  int32_t result = GrowArena(int32_t(std::clamp<int64_t>(ask, INT32_MIN, INT32_MAX)));

  // Blocks are addressed by segment alone, so an uneven start moves up to the next paragraph and
  // the end drops its offset.
  if (ArenaBase.ofs != 0) ArenaBase = FarPtr(uint16_t(ArenaBase.seg + 1), 0);
  ArenaTop = ArenaBase;
  ArenaEnd = FarPtr(std::max(ArenaEnd.seg, ArenaBase.seg), 0);
  return result;
}

int32_t GrowArena(int32_t Size) {
  if (ArenaTop.IsNil()) return 0;
  // The cap of 1 MB equals the 32 chunks of 32 KB that the tables can record.
  uint32_t size = uint32_t(std::clamp<int32_t>(Size, 0, 1 << 20));
  size = (size + 15) / 16 * 16;
  uint32_t i = uint32_t(Distance(ArenaBase, ArenaEnd)) / kChunk;
  while (size > 0 && i < 32) {
    uint32_t n = std::min({kChunk - ChunkUsed[i], size, MaxAvail()});
    FarPtr piece = GetMem(n);
    if (piece.Linear() != ArenaEnd.Linear() || piece.IsNil()) {
      if (!piece.IsNil()) FreeMem(piece, n);
      break;  // not contiguous with the arena: keep what we have
    }
    ArenaEnd = FromLinear(ArenaEnd.Linear() + n);
    // Later pieces of a chunk only add to its count: they follow the first directly, so
    // ReleaseArena frees them as one.
    if (ChunkUsed[i] == 0) ChunkPtr[i] = piece;
    ChunkUsed[i] = uint16_t(ChunkUsed[i] + n);
    ++i;
    size -= n;
  }
  return Distance(ArenaBase, ArenaEnd);
}

int32_t AllocBlock(FarPtr Owner, int32_t Size, uint8_t Kind, bool Check) {
  if (ArenaBase.IsNil())
    platform::checks::Note(platform::checks::Mistake::kNoArena,
                           "zfmem1::AllocBlock with no arena, so no block is given",
                           "call zfmem1::InitArena (0 takes all free memory) before the first AllocBlock");
  LastShortfall = 0;
  if (Kind > 4) return 0;
  Found f = FindBlock(Owner);
  const int64_t t = f.t;
  int64_t need = Size > 0 ? (int64_t(Size) + 15) / 16 + 1 : 0;
  int64_t growth = std::max<int64_t>(0, need - t);

  if (ArenaTop.seg + growth > ArenaEnd.seg) {
    int32_t missing = int32_t((ArenaTop.seg + growth - ArenaEnd.seg) * 16);
    if (LowMemoryHook != nullptr) {
      LastShortfall = -missing;
      LowMemoryHook();
    }
    if (FatalOnLowMemory) FailLowMemory(missing);
    need = int64_t(ArenaEnd.seg) - ArenaTop.seg + t;  // the block takes whatever is left
  }
  if (need < 2) need = 0;

  uint32_t gainedFrom = 0, gainedTo = 0;
  uint16_t h = f.h;
  if (h == 0) {
    if (need == 0) {
      WriteOwner(Owner, Kind, kNil);
      return 0;
    }
    h = ArenaTop.seg;
    ArenaTop = FarPtr(uint16_t(ArenaTop.seg + need), 0);
    for (uint16_t i = 8; i < 16; ++i) Poke8(FarPtr(h, i), 0);
    gainedFrom = FarPtr(uint16_t(h + 1), 0).Linear();
    gainedTo = FarPtr(uint16_t(h + need), 0).Linear();
  } else {
    const int64_t diff = need - t;
    const uint16_t oldTop = ArenaTop.seg;
    const uint16_t oldParas = Peek16(FarPtr(h, header::kDataParas));
    const uint8_t oldSlack = Peek8(FarPtr(h, header::kSlack));
    // Owner variables are rewritten before any data moves.
    for (uint32_t s = uint32_t(h) + t; s < oldTop;) {
      FarPtr hdr(uint16_t(s), 0);
      uint8_t kind = Peek8(hdr + header::kOwnerKind);
      FarPtr owner = OwnerOf(uint16_t(s));
      if (!Check || ReadOwner(owner, kind) == FarPtr(uint16_t(s + 1), 0))
        WriteOwner(owner, kind, FarPtr(uint16_t(s + 1 + diff), 0));
      s += uint32_t(Peek16(hdr + header::kDataParas)) + 1;
    }
    MoveParagraphs(uint16_t(h + t), uint16_t(h + need), uint32_t(oldTop - h - t) * 16);
    ArenaTop = FarPtr(uint16_t(oldTop + diff), 0);
    int64_t oldSize = int64_t(oldParas) * 16 - oldSlack;
    if (oldSize < Size) {
      gainedFrom = oldSlack != 0 ? FarPtr(uint16_t(h + t - 1), uint16_t(16 - oldSlack)).Linear()
                                 : FarPtr(uint16_t(h + t), 0).Linear();
      gainedTo = FarPtr(uint16_t(h + need), 0).Linear();
    }
  }

  if (Size <= 0) {
    WriteOwner(Owner, Kind, kNil);
    return 0;
  }
  const int64_t capacity = (need - 1) * 16;
  const int64_t slack = capacity > Size ? capacity - Size : 0;
  FarPtr hdr(h, 0);
  FarPtr n = Normalize(Owner);
  Poke16(hdr + header::kDataParas, uint16_t(need - 1));
  Poke8(hdr + header::kSlack, uint8_t(slack));
  Poke8(hdr + header::kOwnerKind, Kind);
  Poke8(hdr + 4, 0);
  Poke8(hdr + header::kOwnerOfs, uint8_t(n.ofs));
  Poke16(hdr + header::kOwnerSeg, n.seg);
  if (FillNewMemory && gainedTo > gainedFrom) FillRange(gainedFrom, gainedTo, FillByte);
  WriteOwner(Owner, Kind, FarPtr(uint16_t(h + 1), 0));
  const int32_t result = int32_t(capacity - slack);
  LastShortfall = int32_t(result - int64_t(Size));
  return result;
}

int32_t BlockSize(FarPtr Owner) {
  Found f = FindBlock(Owner);
  if (f.h == 0) return 0;
  FarPtr hdr(f.h, 0);
  // Seven paragraphs with 12 bytes of slack give back the 100 requested.
  return int32_t(Peek16(hdr + header::kDataParas)) * 16 - Peek8(hdr + header::kSlack);
}

int32_t ReleaseArena() {
  int32_t total = 0;
  // Frees from the highest chunk down, the reverse of the order they were taken in.
  for (int i = 31; i >= 0; --i) {
    if (ChunkPtr[i].IsNil()) continue;
    FreeMem(ChunkPtr[i], ChunkUsed[i]);
    total += ChunkUsed[i];
    ChunkPtr[i] = kNil;
    ChunkUsed[i] = 0;
  }
  int32_t result = Distance(ArenaBase, ArenaEnd) - total;
  ArenaBase = ArenaEnd = ArenaTop = kNil;
  return result;
}

void MemInit() {
  IdentifyUnit(kUnitId, /*ioChecked=*/true);
  for (int i = 0; i < 32; ++i) {
    ChunkPtr[i] = kNil;
    ChunkUsed[i] = 0;
  }
  // A program starts with no arena; a second run in one process starts the same way.
  ArenaBase = ArenaEnd = ArenaTop = kNil;
  LastShortfall = 0;
  SavedExit = ExitProc;
  ExitProc = MemExit;
}

void MemExit() {
  ExitProc = SavedExit;
  ReleaseArena();
}

}  // namespace zfmem1
