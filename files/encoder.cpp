// The slot output encodings: every byte given to a write slot passes through its method.
#include <algorithm>
#include <cstring>

#include "fsys_internal.h"
#include "modexkit/fsys.h"
#include "platform_internal.h"

namespace fsys {

namespace {

constexpr uint8_t RunMarkers[5] = {0, 0x00, 0xC2, 0xE4, 0xFF};             // methods 1..4
constexpr uint8_t RunLimits[9] = {0, 0, 0, 0, 0, 0x0F, 0x1F, 0x3F, 0x7F};  // methods 5..8
constexpr uint8_t RunFlags[9] = {0, 0, 0, 0, 0, 0xF0, 0xE0, 0xC0, 0x80};
constexpr uint8_t CharBits[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 6, 6};  // methods 10..12
constexpr uint8_t MaskEscapes[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xC2, 0xE4, 0xFF};

// The key stream of method 23 is reseeded from s xor this.
constexpr uint8_t kKeySalt = 0x5A;

uint8_t RunLength(const uint8_t* in, uint32_t max) {
  uint32_t v = 1;
  while (v < max && in[v] == in[0]) ++v;
  return uint8_t(v);
}

// Methods 1..4: runs behind an escape byte; leaves a run that reaches the end of the buffer
// for later bytes, except on the first pass.
void EncodeEscapeRuns(uint8_t Slot, uint8_t method) {
  const uint8_t e = RunMarkers[method];
  uint8_t* in = SlotInput[Slot];
  uint32_t n = InputFill[Slot];
  // The loop also runs for one byte: a flush must be able to empty the buffer.
  for (bool first = true; n >= 1; first = false) {
    const uint8_t k = in[0];
    const uint8_t v = RunLength(in, n);
    if (v == n && !first) break;
    if (k == e || v > 2) {
      PutSlotByte(Slot, e);
      if (method == 2) {
        PutSlotByte(Slot, v);
        PutSlotByte(Slot, k);
      } else {
        PutSlotByte(Slot, uint8_t(v - 1));
        if (v > 2) PutSlotByte(Slot, k);
      }
    } else {
      for (uint8_t i = 0; i < v; ++i) PutSlotByte(Slot, k);
    }
    DropInput(Slot, v);
    n = InputFill[Slot];
  }
}

// Methods 5..8: one byte, or a flagged count and the byte.
void EncodeFlagRun(uint8_t Slot, uint8_t method) {
  const uint8_t* in = SlotInput[Slot];
  const uint32_t n = InputFill[Slot];
  const uint8_t f = RunFlags[method];
  const uint8_t k = in[0];
  const uint8_t r = RunLength(in, std::min<uint32_t>(n, RunLimits[method]));
  if (k < f && r == 1) {
    PutSlotByte(Slot, k);
  } else {
    PutSlotByte(Slot, uint8_t(f | r));
    PutSlotByte(Slot, k);
  }
  DropInput(Slot, r);
}

// Method 9: a run packet (header 128..255) or a literal packet (header 0..127).
void EncodePackets(uint8_t Slot) {
  const uint8_t* in = SlotInput[Slot];
  const uint32_t n = InputFill[Slot];
  const uint32_t limit = std::min<uint32_t>(n, 128);
  const uint8_t k = in[0];
  if (limit > 2 && in[1] == k && in[2] == k) {
    const uint8_t r = RunLength(in, limit);
    PutSlotByte(Slot, uint8_t(r + 127));
    PutSlotByte(Slot, k);
    DropInput(Slot, r);
    return;
  }
  uint32_t len = 1;
  while (len + 2 < limit && !(in[len + 1] == in[len] && in[len + 2] == in[len])) ++len;
  PutSlotByte(Slot, uint8_t(len - 1));
  for (uint32_t i = 0; i < len; ++i) PutSlotByte(Slot, in[i]);
  DropInput(Slot, uint8_t(len));
}

// Methods 10..12: characters of b bits, most significant bit first, one output byte per call.
// A call takes only characters that are in the buffer: when a flush runs the buffer dry, the
// pending bits wait for more characters or for the close.
void EncodeText(uint8_t Slot, uint8_t method) {
  uint8_t* p = SlotParams[Slot];
  const uint8_t b = CharBits[method];
  if (p[1] == 0) {
    p[3] = 0;
    p[1] = 1;
  }
  uint16_t acc = uint16_t(p[4] | p[5] << 8);
  uint8_t pending = p[3];
  const uint32_t n = InputFill[Slot];
  uint32_t j = 0;
  while (pending < 8 && j < n) {
    acc |= uint16_t(PackChar(Slot, SlotInput[Slot][j]) << (16 - b - pending));
    ++j;
    pending += b;
  }
  if (pending >= 8) {
    PutSlotByte(Slot, uint8_t(acc >> 8));
    acc = uint16_t(acc << 8);
    pending -= 8;
  }
  p[4] = uint8_t(acc);
  p[5] = uint8_t(acc >> 8);
  p[3] = pending;
  DropInput(Slot, uint8_t(j));
}

// Methods 13..16: a packet of bytes that agree in the bits of a mask, the other bits packed.
void EncodeMaskPacket(uint8_t Slot, uint8_t method) {
  const uint8_t e = MaskEscapes[method];
  const uint8_t* in = SlotInput[Slot];
  const uint32_t n = InputFill[Slot];
  const uint8_t k = in[0];
  // Cost rule: a packet is taken only when its true size (escape, count, mask, common bits and
  // the packed bits) is below what the bytes cost as literals; a later end wins a tie.
  uint32_t bestN = 0, bestGain = 0;
  uint8_t bestMask = 0;
  if (n >= 2) {
    uint8_t mask = 0xFF;
    uint32_t literal = (k == e) ? 2 : 1;
    for (uint32_t N = 1;; ++N) {
      mask &= uint8_t(~(in[N] ^ k));
      literal += (in[N] == e) ? 2 : 1;
      const uint32_t packet = 4 + ((N + 1) * (8u - BitCount[mask]) + 7) / 8;
      if (packet < literal && literal - packet >= bestGain) {
        bestGain = literal - packet;
        bestN = N;
        bestMask = mask;
      }
      if (mask == 0 || N + 1 >= n) break;
    }
  }
  if (bestN == 0) {
    PutSlotByte(Slot, k);
    if (k == e) PutSlotByte(Slot, 0);
    DropInput(Slot, 1);
    return;
  }
  PutSlotByte(Slot, e);
  PutSlotByte(Slot, uint8_t(bestN + 1));
  PutSlotByte(Slot, bestMask);
  PutSlotByte(Slot, uint8_t(k & bestMask));
  uint8_t out = 0, held = 0;
  for (uint32_t i = 0; i <= bestN; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      if (bestMask & (1u << bit)) continue;
      out = uint8_t(out << 1 | ((in[i] >> bit) & 1));
      if (++held == 8) {
        PutSlotByte(Slot, out);
        out = 0;
        held = 0;
      }
    }
  }
  if (held > 0) PutSlotByte(Slot, uint8_t(out << (8 - held)));
  DropInput(Slot, uint8_t(bestN + 1));
}

// Methods 20..24, one byte each; i is the byte's index.
void EncodeTransform(uint8_t Slot, uint8_t method, uint8_t value) {
  const uint32_t i = SlotCount[Slot] - 1;
  const uint8_t prev = SlotParams[Slot][2];
  uint8_t out = value;
  switch (method) {
    case 20:
      if (i > 0) out = uint8_t(value + prev);
      break;
    case 21:
      if (i > 0) out = uint8_t(value - 2 * prev);
      break;
    case 22:
      if (i > 0) out = uint8_t(value ^ uint8_t(prev * i));
      break;
    case 23:
      if (i % 128 == 0) {
        platform::SafePoint();
        platform::RandSeed = platform::Peek32(platform::BiosData(platform::bda::kTicks));
        const uint8_t s = uint8_t(platform::Random(256));
        PutSlotByte(Slot, s);
        platform::RandSeed = uint8_t(s ^ kKeySalt);
        for (uint8_t& key : Keystream[Slot]) key = uint8_t(platform::Random(256));
      }
      out = uint8_t(value ^ Keystream[Slot][i % 16]);
      if (i > 0) out = uint8_t(out + prev);
      break;
    default:  // 24
      out = uint8_t((value ^ uint8_t(i)) - uint8_t(i >> 8));
      PutSlotByte(Slot, out);
      return;
  }
  SlotParams[Slot][2] = out;
  PutSlotByte(Slot, out);
}

}  // namespace

namespace detail {

bool MethodDefined(uint8_t Method) { return Method <= 16 || (Method >= 20 && Method <= 24); }

void FinishEncoder(uint8_t Slot) {
  const uint8_t method = SlotParams[Slot][0];
  if (method >= 10 && method <= 12 && SlotParams[Slot][3] > 0) PutSlotByte(Slot, SlotParams[Slot][5]);
  std::memset(SlotParams[Slot] + 1, 0, 7);
}

// One decoder per slot; the reader lives in decoder.cpp.
Decoder Decoders[kSlotCount];

}  // namespace detail

uint8_t PackChar(uint8_t Slot, uint8_t Ch) {
  static constexpr char kAlphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.";
  switch (SlotParams[Slot][0]) {
    case 10:
      if (Ch == 225) return 125;
      if (Ch == 10) return 126;
      if (Ch == 13) return 127;
      if (Ch < 32 || Ch > 156) ++BadChars[Slot];
      return uint8_t((Ch - 32) & 0x7F);
    case 11: {
      const uint8_t t = uint8_t(Ch - 32);
      if (t > 63) ++BadChars[Slot];
      uint8_t code = t & 0x3F;
      if (Ch >= 96 && Ch <= 127) code ^= 0x20;
      return code;
    }
    default: {  // 12
      const void* at = Ch == 0 ? nullptr : std::memchr(kAlphabet, Ch, 64);
      if (at == nullptr) {
        ++BadChars[Slot];
        return 0;
      }
      return uint8_t(static_cast<const char*>(at) - kAlphabet);
    }
  }
}

void DropInput(uint8_t Slot, uint8_t N) {
  if (InputFill[Slot] <= N) {
    InputFill[Slot] = 0;
    return;
  }
  std::memmove(SlotInput[Slot], SlotInput[Slot] + N, size_t(InputFill[Slot] - N));
  InputFill[Slot] = uint8_t(InputFill[Slot] - N);
}

void EncodeSlotByte(uint8_t Slot, uint8_t Value) {
  if (Slot >= kSlotCount) {
    SetFileError(Slot, kErrSlot);
    return;
  }
  if ((SlotMode[Slot] & 0xC0) != kModeWrite) return;
  const uint8_t method = SlotParams[Slot][0];
  if (method == 0) {
    PutSlotByte(Slot, Value);
    ++SlotCount[Slot];
    ++SlotLength[Slot];
    return;
  }
  if (method <= 19) {
    if (!(SlotMode[Slot] & kModeFlushing)) {
      SlotInput[Slot][InputFill[Slot]++] = Value;
      ++SlotCount[Slot];
      ++SlotLength[Slot];
      if (InputFill[Slot] < 255) return;
    }
    if (InputFill[Slot] == 0) return;
  } else {
    ++SlotCount[Slot];
    ++SlotLength[Slot];
  }
  if (method <= 4) {
    EncodeEscapeRuns(Slot, method);
  } else if (method <= 8) {
    EncodeFlagRun(Slot, method);
  } else if (method == 9) {
    EncodePackets(Slot);
  } else if (method <= 12) {
    EncodeText(Slot, method);
  } else if (method <= 16) {
    EncodeMaskPacket(Slot, method);
  } else if (method >= 20 && method <= 24) {
    EncodeTransform(Slot, method, Value);
  } else {
    SetFileError(Slot, kErrMethod);
    SlotEof[Slot] = 1;
    InputFill[Slot] = 0;
    SlotCount[Slot] = 0;
    SlotLength[Slot] = 0;
    return;
  }
  SlotEof[Slot] = SlotCount[Slot] >= SlotLength[Slot] ? 1 : 0;
}

void FlushEncoder(uint8_t Slot) {
  if (Slot >= kSlotCount) {
    SetFileError(Slot, kErrSlot);
    return;
  }
  if ((SlotMode[Slot] & 0xC0) != kModeWrite) return;
  SlotMode[Slot] |= kModeFlushing;
  while (InputFill[Slot] > 0) EncodeSlotByte(Slot, 0);
  SlotMode[Slot] &= uint8_t(~kModeFlushing);
}

}  // namespace fsys
