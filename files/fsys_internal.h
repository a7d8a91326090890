// What the parts of the file layer share beyond the unit's public state.
#pragma once
#include <cstdint>

#include "modexkit/fsys.h"

namespace fsys::detail {

// Emits the text packer's last, partly filled byte and clears the running state (close time).
void FinishEncoder(uint8_t Slot);

// Read side: the decoder of each slot, kept apart from SlotParams so that flushing the
// buffers (which any SetSlotBuffer call does) never loses a packet in progress.
struct Decoder {
  uint32_t Index = 0;            // decoded bytes produced so far
  uint32_t RawLeft = 0;          // stored bytes the decoder may still read
  uint16_t Repeat = 0;           // copies of RepeatValue still due
  uint8_t RepeatValue = 0;
  uint16_t Literals = 0;         // literal bytes still due (packet headers of method 9)
  uint16_t PackLeft = 0;         // bytes still due from a bit-mask packet
  uint8_t PackMask = 0;
  uint8_t PackCommon = 0;
  uint32_t Bits = 0;             // bit reader, most significant bit first
  uint8_t BitsHeld = 0;
  uint8_t Prev = 0;
  uint8_t Keys[16] = {};
  bool HasAhead = false;         // one decoded byte looked ahead, so that SlotEof is exact
  uint8_t Ahead = 0;
  bool Bare = false;             // no header: the stream ends with its stored bytes, no length to reach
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
