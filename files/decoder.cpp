// The reader of every defined method: turns a slot's stored bytes back into what was given.
#include <algorithm>
#include <cstring>

#include "fsys_internal.h"
#include "modexkit/fsys.h"
#include "platform_internal.h"

namespace fsys {

using detail::Decoder;
using detail::Decoders;

namespace {

// These tables are indexed by the method number itself, so the leading zeros are padding. Their
// values must equal the encoder's tables, or stored data no longer reads back.
constexpr uint8_t kRunMarkers[5] = {0, 0x00, 0xC2, 0xE4, 0xFF};
constexpr uint8_t kRunFlags[9] = {0, 0, 0, 0, 0, 0xF0, 0xE0, 0xC0, 0x80};
constexpr uint8_t kMaskEscapes[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xC2, 0xE4, 0xFF};
constexpr char kAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.";
constexpr uint8_t kKeySalt = 0x5A;  // the encoder's constant

// The next stored byte of the slot, through its buffer part; false at the end of the data.
bool RawByte(uint8_t Slot, uint8_t& b) {
  Decoder& d = Decoders[Slot];
  // RawLeft bounds the stored bytes that belong to this slot, so decoding cannot run into whatever
  // follows them in the same file.
  if (d.RawLeft == 0) return false;
  platform::FileRec& f = SlotFile[Slot];
  if (BufSize[Slot] == 0) {
    uint32_t got = 0;
    platform::BlockRead(f, &b, 1, &got);
    LastIoResult = platform::IOResult();
    if (got == 0) return false;
  } else {
    uint8_t* part = platform::MemAt(BufferBlock.Get() + BufOffset[Slot]);
    // When reading, BufFill is the next position to hand out and BufLoaded the number of valid
    // bytes. The refill is capped at RawLeft, so a large buffer does not load past the slot's
    // data.
    if (BufFill[Slot] >= BufLoaded[Slot]) {
      uint32_t got = 0;
      platform::BlockRead(f, part, std::min<uint32_t>(BufSize[Slot], d.RawLeft), &got);
      LastIoResult = platform::IOResult();
      BufLoaded[Slot] = uint16_t(got);
      BufFill[Slot] = 0;
      if (got == 0) return false;
    }
    b = part[BufFill[Slot]++];
  }
  --d.RawLeft;
  return true;
}

// Bits come most significant first: each new byte is pushed in below the held ones, and older bits
// above are masked off. With 2 bits held and 7 wanted, one byte makes 10, the top 7 are returned
// and 3 stay for the next call.
bool TakeBits(uint8_t Slot, uint8_t count, uint8_t& value) {
  Decoder& d = Decoders[Slot];
  while (d.BitsHeld < count) {
    uint8_t b;
    if (!RawByte(Slot, b)) return false;
    d.Bits = d.Bits << 8 | b;
    d.BitsHeld = uint8_t(d.BitsHeld + 8);
  }
  d.BitsHeld = uint8_t(d.BitsHeld - count);
  value = uint8_t((d.Bits >> d.BitsHeld) & ((1u << count) - 1));
  return true;
}

// Inverse of PackChar, as far as that loses nothing. In method 11 'a' (97) was stored as 33 and
// comes back as 65, 'A'; in method 12 a character outside the alphabet was stored as 0 and comes
// back as a space.
uint8_t UnpackChar(uint8_t method, uint8_t code) {
  switch (method) {
    case 10:
      if (code == 125) return 225;
      if (code == 126) return 10;
      if (code == 127) return 13;
      return uint8_t(code + 32);
    case 11:
      return uint8_t(code + 32);
    default:
      return uint8_t(kAlphabet[code & 63]);
  }
}

// What one step of the decoder came to: a byte, a run or packet set up (step again), or the
// end of the stored data.
enum class Step { kByte, kAgain, kEnd };

// The next byte of a bit packet: the mask's bits from the common byte, the others stored.
Step PackedByte(uint8_t Slot, Decoder& d, uint8_t& out) {
  const uint8_t free = uint8_t(8 - BitCount[d.PackMask]);
  uint8_t bits = 0;
  if (free > 0 && !TakeBits(Slot, free, bits)) return Step::kEnd;
  uint8_t v = 0;
  int at = free;
  for (int bit = 7; bit >= 0; --bit) {
    if (d.PackMask & (1u << bit)) {
      v = uint8_t(v | (d.PackCommon & (1u << bit)));
    } else {
      v = uint8_t(v | (((bits >> --at) & 1u) << bit));
    }
  }
  if (--d.PackLeft == 0) d.BitsHeld = 0;  // the packet's last byte is padded
  out = v;
  return Step::kByte;
}

// The seed byte that precedes input bytes 0, 128, 256, ... gives the next sixteen keys.
bool TakeSeed(uint8_t Slot, Decoder& d) {
  uint8_t s;
  if (!RawByte(Slot, s)) return false;
  const uint32_t saved = platform::RandSeed;  // reading leaves the program's sequence alone
  platform::RandSeed = uint8_t(s ^ kKeySalt);
  for (uint8_t& key : d.Keys) key = uint8_t(platform::Random(256));
  platform::RandSeed = saved;
  return true;
}

// Methods 1..4: a marker byte starts a run (a count, and for most counts the byte).
Step MarkerRun(uint8_t Slot, Decoder& d, uint8_t method, uint8_t b, uint8_t& out) {
  const uint8_t e = kRunMarkers[method];
  if (b != e) {
    out = b;
    return Step::kByte;
  }
  uint8_t c, k;
  if (!RawByte(Slot, c)) return Step::kEnd;
  if (method == 2) {
    if (!RawByte(Slot, k)) return Step::kEnd;
    d.Repeat = c;
    d.RepeatValue = k;
  } else if (c >= 2) {
    if (!RawByte(Slot, k)) return Step::kEnd;
    d.Repeat = uint16_t(c + 1);
    d.RepeatValue = k;
  } else {
    d.Repeat = uint16_t(c + 1);
    d.RepeatValue = e;
  }
  return Step::kAgain;
}

// Methods 5..8: a byte from the flag value up is a run's count, the byte after it its value.
Step FlaggedRun(uint8_t Slot, Decoder& d, uint8_t method, uint8_t b, uint8_t& out) {
  const uint8_t f = kRunFlags[method];
  if (b < f) {
    out = b;
    return Step::kByte;
  }
  if (!RawByte(Slot, d.RepeatValue)) return Step::kEnd;
  d.Repeat = uint16_t(b - f);
  return Step::kAgain;
}

// Method 9: a count byte starts a run (128 up) or a stretch of literal bytes.
Step CountedRun(uint8_t Slot, Decoder& d, uint8_t b) {
  if (b >= 128) {
    if (!RawByte(Slot, d.RepeatValue)) return Step::kEnd;
    d.Repeat = uint16_t(b - 127);
  } else {
    d.Literals = uint16_t(b + 1);
  }
  return Step::kAgain;
}

// Methods 13..16: an escape byte starts a bit packet, or with count 0 stands for itself.
Step MaskEscape(uint8_t Slot, Decoder& d, uint8_t method, uint8_t b, uint8_t& out) {
  const uint8_t e = kMaskEscapes[method];
  if (b != e) {
    out = b;
    return Step::kByte;
  }
  uint8_t c;
  if (!RawByte(Slot, c)) return Step::kEnd;
  if (c == 0) {
    out = e;
    return Step::kByte;
  }
  if (!RawByte(Slot, d.PackMask) || !RawByte(Slot, d.PackCommon)) return Step::kEnd;
  d.PackLeft = c;
  d.BitsHeld = 0;
  return Step::kAgain;
}

// Methods 20..24: each stored byte gives one, through the previous one or its position.
uint8_t Untransform(Decoder& d, uint8_t method, uint32_t i, uint8_t b) {
  uint8_t out;
  if (method == 20) {
    out = i > 0 ? uint8_t(b - d.Prev) : b;
  } else if (method == 21) {
    out = i > 0 ? uint8_t(b + 2 * d.Prev) : b;
  } else if (method == 22) {
    out = i > 0 ? uint8_t(b ^ uint8_t(d.Prev * i)) : b;
  } else if (method == 23) {
    out = uint8_t((i > 0 ? uint8_t(b - d.Prev) : b) ^ d.Keys[i % 16]);
  } else {  // 24
    return uint8_t(uint8_t(b + uint8_t(i >> 8)) ^ uint8_t(i));
  }
  d.Prev = b;
  return out;
}

// One step: a pending run, literal or packet byte first, else the method's next stored bytes.
Step DecodeStep(uint8_t Slot, Decoder& d, uint8_t& out) {
  const uint8_t method = SlotParams[Slot][0];
  const uint32_t i = d.Index;
  if (d.Repeat > 0) {
    --d.Repeat;
    out = d.RepeatValue;
    return Step::kByte;
  }
  if (d.Literals > 0) {
    if (!RawByte(Slot, out)) return Step::kEnd;
    --d.Literals;
    return Step::kByte;
  }
  if (d.PackLeft > 0) return PackedByte(Slot, d, out);
  if (method >= 10 && method <= 12) {
    uint8_t code;
    if (!TakeBits(Slot, method == 10 ? 7 : 6, code)) return Step::kEnd;
    out = UnpackChar(method, code);
    return Step::kByte;
  }
  if (method == 23 && i % 128 == 0 && !TakeSeed(Slot, d)) return Step::kEnd;
  uint8_t b;
  if (!RawByte(Slot, b)) return Step::kEnd;
  if (method == 0) {
    out = b;
    return Step::kByte;
  }
  if (method <= 4) return MarkerRun(Slot, d, method, b, out);
  if (method <= 8) return FlaggedRun(Slot, d, method, b, out);
  if (method == 9) return CountedRun(Slot, d, b);
  if (method <= 16) return MaskEscape(Slot, d, method, b, out);
  out = Untransform(d, method, i, b);
  return Step::kByte;
}

// Produces the next decoded byte; false when the stored data has no more.
bool Produce(uint8_t Slot, uint8_t& out) {
  Decoder& d = Decoders[Slot];
  if (d.Index >= SlotLength[Slot]) return false;
  Step step;
  do step = DecodeStep(Slot, d, out);
  while (step == Step::kAgain);
  if (step == Step::kEnd) return false;
  ++d.Index;
  return true;
}

// Fills the look-ahead and sets SlotEof from it.
void LookAhead(uint8_t Slot) {
  // One byte is decoded in advance so that SlotEof is already right when the caller tests it.
  // Running out before SlotLength is an error unless the slot was started as Bare.
  Decoder& d = Decoders[Slot];
  if (!d.HasAhead) d.HasAhead = Produce(Slot, d.Ahead);
  if (!d.HasAhead && !d.Bare && d.Index < SlotLength[Slot]) {
    SetFileError(Slot, kErrShortData);
  }
  SlotEof[Slot] = d.HasAhead ? 0 : 1;
}

}  // namespace

namespace detail {

// The slot's method, length and file position must be set before this call, because it decodes the
// first byte at once.
void StartDecoder(uint8_t Slot, uint32_t RawLimit, bool Bare) {
  Decoders[Slot] = Decoder{};
  Decoders[Slot].RawLeft = RawLimit;
  Decoders[Slot].Bare = Bare;
  if (!MethodDefined(SlotParams[Slot][0])) {
    SetFileError(Slot, kErrMethod);
    SlotEof[Slot] = 1;
    return;
  }
  LookAhead(Slot);
}

// Each bound is the method's richest packet: the most bytes it yields over the bytes it takes.
uint64_t MaxDecoded(uint8_t Method, uint64_t Stored) {
  if (Method == 0 || (Method >= 20 && Method <= 22) || Method == 24) return Stored;
  if (Method == 23)
    return Stored / 129 * 128 + (Stored % 129 > 0 ? Stored % 129 - 1 : 0);  // seed byte per 128
  if (Method == 1 || Method == 3 || Method == 4) return Stored * 256 / 3;   // marker, count, byte: 256
  if (Method == 2) return Stored * 255 / 3;
  if (Method >= 5 && Method <= 8) return Stored * (255u - kRunFlags[Method]) / 2;  // flagged count, byte
  if (Method == 9) return Stored * 128 / 2;
  if (Method == 10) return Stored * 8 / 7;
  if (Method == 11 || Method == 12) return Stored * 8 / 6;
  if (Method >= 13 && Method <= 16) return Stored * 255 / 4;  // marker, count, mask, common; no free bits
  return UINT64_MAX;
}

}  // namespace detail

// The 0 returned at the end looks like a decoded 0, so callers must test SlotEof first. HasAhead
// is cleared before LookAhead, which decodes only when nothing is held.
uint8_t ReadSlotByte(uint8_t Slot) {
  if (Slot >= kSlotCount) {
    SetFileError(Slot, kErrSlot);
    return 0;
  }
  Decoder& d = Decoders[Slot];
  if (!(SlotMode[Slot] & kModeRead) || !d.HasAhead) {
    SlotEof[Slot] = 1;
    return 0;
  }
  const uint8_t v = d.Ahead;
  d.HasAhead = false;
  ++SlotCount[Slot];
  LookAhead(Slot);
  return v;
}

// Returns the bytes actually delivered, which is below Count at the end of the data. The slot
// number is tested before it indexes the arrays.
uint32_t ReadSlotBlock(uint8_t Slot, void* Buf, uint32_t Count) {
  auto* out = static_cast<uint8_t*>(Buf);
  uint32_t got = 0;
  while (got < Count && Slot < kSlotCount && SlotEof[Slot] == 0 && (SlotMode[Slot] & kModeRead)) {
    out[got++] = ReadSlotByte(Slot);
  }
  if (Slot >= kSlotCount) SetFileError(Slot, kErrSlot);
  return got;
}

bool StoredDataTaken(uint8_t Slot) {
  if (Slot >= kSlotCount || !(SlotMode[Slot] & kModeRead) || SlotEof[Slot] == 0 || SlotError[Slot] != 0)
    return false;
  const Decoder& d = Decoders[Slot];
  if (d.Repeat > 0 || d.Literals > 0 || d.PackLeft > 0) return false;
  if (d.RawLeft == 0) return true;
  if (BufSize[Slot] > 0 && BufFill[Slot] < BufLoaded[Slot]) return false;
  platform::FileRec& f = SlotFile[Slot];
  const int32_t at = platform::FilePos(f), end = platform::FileSize(f);
  LastIoResult = platform::IOResult();
  return LastIoResult == 0 && at >= end;
}

}  // namespace fsys
