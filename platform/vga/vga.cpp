#include "vga/vga.h"

#include <algorithm>
#include <cstring>

#include "modexkit/platform/ports.h"
#include "pc/clock.h"
#include "pc/port_devices.h"
#include "vga/scanout.h"

namespace modexkit::platform::vga {

VgaState gCard;

namespace {

std::vector<PortAccess>* trace = nullptr;

uint8_t Rotate(uint8_t v, uint8_t n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }

bool IsCrtcPort(uint16_t port, uint16_t offset) { return port == uint16_t(CrtcBase() + offset); }

uint8_t ReadRegister(uint16_t port) {
  VgaState& s = gCard;
  if (IsCrtcPort(port, 0)) return s.crtcIndex;
  if (IsCrtcPort(port, 1)) return s.crtc[s.crtcIndex & 31];
  if (IsCrtcPort(port, 6)) {
    // Input status 1: reading it also resets the attribute controller to expect an index.
    s.attrDataNext = false;
    SafePoint();
    return scanout::InputStatus(NowMicros());
  }
  switch (port) {
    case 0x3C0:
      return s.attrIndex;
    case 0x3C1:
      return s.attr[s.attrIndex & 31];
    case 0x3C2:
      return 0x10;  // input status 0: switch sense as a colour monitor answers it
    case 0x3C4:
      return s.seqIndex;
    case 0x3C5:
      return s.seq[s.seqIndex & 7];
    case 0x3C6:
      return s.dacMask;
    case 0x3C7:
      return s.dacState;
    case 0x3C8:
      return s.dacWriteIndex;
    case 0x3C9: {
      uint8_t v = s.dac[s.dacReadIndex][s.dacReadComponent];
      if (++s.dacReadComponent == 3) {
        s.dacReadComponent = 0;
        ++s.dacReadIndex;
      }
      return v;
    }
    case 0x3CA:
      return s.featureControl;
    case 0x3CC:
      return s.misc;
    case 0x3CE:
      return s.gcIndex;
    case 0x3CF:
      return s.gc[s.gcIndex & 15];
    default:
      return 0xFF;
  }
}

void WriteRegister(uint16_t port, uint8_t v) {
  VgaState& s = gCard;
  if (IsCrtcPort(port, 0)) {
    s.crtcIndex = v;
    return;
  }
  if (IsCrtcPort(port, 1)) {
    const uint8_t i = s.crtcIndex & 31;
    // Bit 7 of register 11h protects registers 0..7, except the line-compare bit of 7.
    if (i <= 7 && (s.crtc[0x11] & 0x80)) {
      if (i == 7) s.crtc[7] = uint8_t((s.crtc[7] & ~0x10) | (v & 0x10));
      return;
    }
    s.crtc[i] = v;
    return;
  }
  if (IsCrtcPort(port, 6)) {
    s.featureControl = v;
    return;
  }
  switch (port) {
    case 0x3C0:
      if (!s.attrDataNext) {
        s.attrIndex = v & 0x3F;
      } else {
        s.attr[s.attrIndex & 31] = v;
      }
      s.attrDataNext = !s.attrDataNext;
      break;
    case 0x3C2:
      s.misc = v;
      break;
    case 0x3C4:
      s.seqIndex = v;
      break;
    case 0x3C5:
      s.seq[s.seqIndex & 7] = v;
      break;
    case 0x3C6:
      s.dacMask = v;
      break;
    case 0x3C7:
      s.dacReadIndex = v;
      s.dacReadComponent = 0;
      s.dacState = 3;
      break;
    case 0x3C8:
      s.dacWriteIndex = v;
      s.dacWriteComponent = 0;
      s.dacState = 0;
      break;
    case 0x3C9:
      s.dac[s.dacWriteIndex][s.dacWriteComponent] = v & 0x3F;
      if (++s.dacWriteComponent == 3) {
        s.dacWriteComponent = 0;
        ++s.dacWriteIndex;
      }
      break;
    case 0x3CE:
      s.gcIndex = v;
      break;
    case 0x3CF:
      s.gc[s.gcIndex & 15] = v;
      break;
    default:
      break;
  }
}

uint8_t ReadPort(uint16_t port) {
  const uint8_t v = ReadRegister(port);
  if (trace) trace->push_back(PortAccess{port, v, false});
  return v;
}

void WritePort(uint16_t port, uint8_t v) {
  if (trace) trace->push_back(PortAccess{port, v, true});
  WriteRegister(port, v);
}

}  // namespace

void Reset() {
  std::memset(&gCard, 0, sizeof(VgaState));
  gCard.seq[2] = 0x0F;
  gCard.gc[8] = 0xFF;
  gCard.dacMask = 0xFF;
  gCard.misc = 0x01;
  MapPorts(0x3B4, 0x3B5, ReadPort, WritePort);
  MapPorts(0x3BA, 0x3BA, ReadPort, WritePort);
  MapPorts(0x3C0, 0x3CF, ReadPort, WritePort);
  MapPorts(0x3D4, 0x3D5, ReadPort, WritePort);
  MapPorts(0x3DA, 0x3DA, ReadPort, WritePort);
}

void WriteVideoFull(uint16_t ofs, uint8_t value) {
  VgaState& s = gCard;
  uint8_t mask;
  uint16_t a;
  if (s.seq[4] & 0x08) {
    mask = uint8_t((1u << (ofs & 3)) & s.seq[2]);
    a = uint16_t(ofs & 0xFFFC);
  } else {
    mask = s.seq[2] & 0x0F;
    a = ofs;
  }
  const uint8_t mode = s.gc[5] & 3;
  const uint8_t bitMask = s.gc[8];
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1 << p))) continue;
    uint8_t v;
    if (mode == 1) {
      v = s.latch[p];  // write mode 1: the latches as they are
    } else {
      uint8_t data = Rotate(value, s.gc[3] & 7);
      uint8_t bits = bitMask;
      if (mode == 2) {
        data = (value & (1 << p)) ? 0xFF : 0x00;
      } else if (mode == 3) {
        bits &= data;  // write mode 3: the rotated byte masks, set/reset gives the colour
        data = (s.gc[0] & (1 << p)) ? 0xFF : 0x00;
      } else if (s.gc[1] & (1 << p)) {
        data = (s.gc[0] & (1 << p)) ? 0xFF : 0x00;
      }
      switch ((s.gc[3] >> 3) & 3) {
        case 1:
          data &= s.latch[p];
          break;
        case 2:
          data |= s.latch[p];
          break;
        case 3:
          data ^= s.latch[p];
          break;
        default:
          break;
      }
      v = uint8_t((data & bits) | (s.latch[p] & ~bits));
    }
    s.planes[p][a] = v;
  }
}

namespace {

// The bytes a plane takes from a chained run: dst[4k] = the run's byte 4k for k < n, the bytes
// between kept, eight at a time where the run allows. Fill: every byte is `value`.
template <bool Fill>
inline void EveryFourth(uint8_t* dst, const uint8_t* from, uint8_t value, uint32_t n) {
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  constexpr Bytes16 kTaken = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  constexpr uint64_t kEvery4th = 0x000000FF000000FFull;
  const uint64_t filled = 0x0101010101010101ull * value;
  const uint32_t span = 4 * (n - 1) + 1;  // from the first byte taken to the last
  uint32_t j = 0;
  for (; j + 16 <= span; j += 16) {
    Bytes16 d, v = Bytes16{} + value;
    std::memcpy(&d, dst + j, 16);
    if constexpr (!Fill) std::memcpy(&v, from + j, 16);
    d = (d & ~kTaken) | (v & kTaken);
    std::memcpy(dst + j, &d, 16);
  }
  for (; j + 8 <= span; j += 8) {
    uint64_t d, v = filled;
    std::memcpy(&d, dst + j, 8);
    if constexpr (!Fill) std::memcpy(&v, from + j, 8);
    d = (d & ~kEvery4th) | (v & kEvery4th);
    std::memcpy(dst + j, &d, 8);
  }
  for (; j < span; j += 4) dst[j] = Fill ? value : from[j];
}

// Chain-4 in the plain write state: CPU byte ofs + i lands at (ofs + i) & FFFCh of plane
// (ofs + i) & 3 when the map mask has that plane, so each plane takes every fourth byte of
// the run, at every fourth byte of its own.
template <bool Fill>
void ChainedRun(uint16_t ofs, uint32_t count, const uint8_t* src, uint8_t value) {
  VgaState& s = gCard;
  for (uint32_t p = 0; p < 4; ++p) {
    if (!(s.seq[2] & (1u << p))) continue;
    uint32_t i = (p - ofs) & 3u;
    if (i >= count) continue;
    uint32_t left = (count - i + 3) / 4;  // bytes this plane takes
    uint32_t at = uint32_t(uint16_t(ofs + i)) & 0xFFFCu;
    while (left > 0) {
      // Up to the end of the plane, then on from its start.
      const uint32_t run = std::min(left, (kPlaneSize - at) / 4);
      EveryFourth<Fill>(s.planes[p] + at, src + i, value, run);
      i += 4 * run;
      at = (at + 4 * run) & 0xFFFFu;
      left -= run;
    }
  }
}

}  // namespace

void FillVideo(uint16_t ofs, uint32_t count, uint8_t value) {
  VgaState& s = gCard;
  if ((s.seq[4] & 0x08) && PlainWrite(s)) {
    // Past 64 KiB the run only writes the same bytes again.
    ChainedRun<true>(ofs, count < kPlaneSize ? count : kPlaneSize, nullptr, value);
    return;
  }
  if (!SimpleWrite(s) || (s.seq[4] & 0x08)) {
    for (uint32_t i = 0; i < count; ++i) WriteVideo(uint16_t(ofs + i), value);
    return;
  }
  // Unchained: the same run of bytes in every enabled plane, split where the offset wraps.
  while (count > 0) {
    const uint32_t run = count < kPlaneSize - ofs ? count : kPlaneSize - ofs;
    for (int p = 0; p < 4; ++p)
      if (s.seq[2] & (1 << p)) std::memset(&s.planes[p][ofs], value, run);
    count -= run;
    ofs = uint16_t(ofs + run);
  }
}

void CopyToVideo(uint16_t ofs, const uint8_t* src, uint32_t count) {
  VgaState& s = gCard;
  if (!PlainWrite(s)) {
    for (uint32_t i = 0; i < count; ++i) WriteVideo(uint16_t(ofs + i), src[i]);
    return;
  }
  if (s.seq[4] & 0x08) {
    // A run longer than the window writes its first bytes again: the last 64 KiB stay.
    if (count > kPlaneSize) {
      const uint32_t skip = count - kPlaneSize;
      ofs = uint16_t(ofs + skip);
      src += skip;
      count -= skip;
    }
    ChainedRun<false>(ofs, count, src, 0);
    return;
  }
  while (count > 0) {
    const uint32_t run = count < kPlaneSize - ofs ? count : kPlaneSize - ofs;
    for (int p = 0; p < 4; ++p)
      if (s.seq[2] & (1 << p)) std::memcpy(&s.planes[p][ofs], src, run);
    src += run;
    count -= run;
    ofs = uint16_t(ofs + run);
  }
}

void TracePorts(std::vector<PortAccess>* log) { trace = log; }

SequencerPorts SequencerPortsState() {
  if (PortWriterOf(0x3C4) != WritePort || PortWriterOf(0x3C5) != WritePort) return SequencerPorts::Elsewhere;
  return trace ? SequencerPorts::Traced : SequencerPorts::Plain;
}

}  // namespace modexkit::platform::vga
