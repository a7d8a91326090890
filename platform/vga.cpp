/*
 * Emulates a VGA's registers and planar memory behind its I/O ports and video window. Reset clears
 * the one shared state and maps the port handlers; the registers written through them then steer
 * each WriteVideo and ReadVideo. ReadVideo loads the four latches that a later WriteVideo can
 * merge or copy, so the order of reads and writes matters.
 */
#include "platform/vga.h"

#include <cstring>
#include <memory>

#include "platform/ports.h"

namespace platform::vga {

namespace {

VgaState* state = nullptr;

bool Chain4() { return (state->seq[4] & 0x08) != 0; }

// Plane and plane offset that a CPU address reaches: chain-4 picks the plane from the two
// low address bits and keeps the rest of the address.
inline void Decode(uint16_t ofs, uint8_t& planeMask, uint16_t& address) {
  if (Chain4()) {
    // Offset 6 with map mask 0Fh gives plane mask 04h and address 4. If the map mask lacks that
    // plane, the mask is 0 and the write is dropped.
    planeMask = uint8_t((1u << (ofs & 3)) & state->seq[2]);
    address = uint16_t(ofs & 0xFFFC);
  } else {
    planeMask = state->seq[2] & 0x0F;
    address = ofs;
  }
}

// The & 7 turns the left shift for n = 0 into 0 rather than 8, so v comes back unchanged; 81h
// rotated by 1 gives C0h.
uint8_t Rotate(uint8_t v, uint8_t n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }

uint8_t ReadPort(uint16_t port) {
  VgaState& s = *state;
  switch (port) {
    case 0x3C0: return s.attrIndex;
    case 0x3C1: return s.attr[s.attrIndex & 31];
    case 0x3C4: return s.seqIndex;
    case 0x3C5: return s.seq[s.seqIndex & 7];
    case 0x3C6: return s.dacMask;
    case 0x3C7: return s.dacState;
    case 0x3C8: return s.dacWriteIndex;
    case 0x3C9: {
      uint8_t v = s.dac[s.dacReadIndex][s.dacReadComponent];
      // Three reads step through one entry's components, then the 8-bit index moves on, wrapping
      // from 255 to 0.
      if (++s.dacReadComponent == 3) {
        s.dacReadComponent = 0;
        ++s.dacReadIndex;
      }
      return v;
    }
    case 0x3CC: return s.misc;
    case 0x3CE: return s.gcIndex;
    case 0x3CF: return s.gc[s.gcIndex & 15];
    case 0x3D4: return s.crtcIndex;
    case 0x3D5: return s.crtc[s.crtcIndex & 31];
    default: return 0xFF;
  }
}

void WritePort(uint16_t port, uint8_t v) {
  VgaState& s = *state;
  switch (port) {
    case 0x3C0:
      // Index and data take turns on this one port, so setting a register takes two writes.
      if (!s.attrDataNext) {
        s.attrIndex = v & 0x3F;
      } else {
        s.attr[s.attrIndex & 31] = v;
      }
      s.attrDataNext = !s.attrDataNext;
      break;
    case 0x3C2: s.misc = v; break;
    case 0x3C4: s.seqIndex = v; break;
    case 0x3C5: s.seq[s.seqIndex & 7] = v; break;
    case 0x3C6: s.dacMask = v; break;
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
    case 0x3CE: s.gcIndex = v; break;
    case 0x3CF: s.gc[s.gcIndex & 15] = v; break;
    case 0x3D4: s.crtcIndex = v; break;
    case 0x3D5: {
      uint8_t i = s.crtcIndex & 31;
      // Bit 7 of register 11h protects registers 0..7, except the line-compare bit of 7.
      if (i <= 7 && (s.crtc[0x11] & 0x80)) {
        if (i == 7) s.crtc[7] = uint8_t((s.crtc[7] & ~0x10) | (v & 0x10));
        break;
      }
      s.crtc[i] = v;
      break;
    }
    default: break;
  }
}

}  // namespace

VgaState& State() {
  // The port handlers and Decode use `state` without a null check, so this has to run before them.
  if (!state) {
    static std::unique_ptr<VgaState> owned(new VgaState());
    state = owned.get();
    std::memset(state, 0, sizeof(VgaState));
  }
  return *state;
}

void Reset() {
  VgaState& s = State();
  std::memset(&s, 0, sizeof(VgaState));
  // With the map mask at zero no plane would take a write, and with the bit mask at zero a write
  // would only put the latches back.
  s.seq[2] = 0x0F;
  s.gc[8] = 0xFF;
  s.dacMask = 0xFF;
  MapPorts(0x3C0, 0x3CF, ReadPort, WritePort);
  MapPorts(0x3D4, 0x3D5, ReadPort, WritePort);
}

void WriteVideo(uint16_t ofs, uint8_t value) {
  VgaState& s = State();
  uint8_t mask;
  uint16_t a;
  // Must follow State(), which sets the pointer Decode reads.
  Decode(ofs, mask, a);
  const uint8_t mode = s.gc[5] & 3;
  const uint8_t bitMask = s.gc[8];
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1 << p))) continue;
    uint8_t v;
    if (mode == 1) {
      v = s.latch[p];  // write mode 1: the latches as they are
    } else {
      uint8_t data = Rotate(value, s.gc[3] & 7);
      if (mode == 2) data = (value & (1 << p)) ? 0xFF : 0x00;
      else if (s.gc[1] & (1 << p)) data = (s.gc[0] & (1 << p)) ? 0xFF : 0x00;  // set/reset
      switch ((s.gc[3] >> 3) & 3) {
        case 1: data &= s.latch[p]; break;
        case 2: data |= s.latch[p]; break;
        case 3: data ^= s.latch[p]; break;
        default: break;
      }
      // Bits outside the mask come from the latch: data ABh, latch 12h and mask F0h give A2h.
      // Keeping the old memory bits therefore needs a ReadVideo of the same address first.
      v = uint8_t((data & bitMask) | (s.latch[p] & ~bitMask));
    }
    s.planes[p][a] = v;
  }
}

uint8_t ReadVideo(uint16_t ofs) {
  VgaState& s = State();
  uint16_t a = Chain4() ? uint16_t(ofs & 0xFFFC) : ofs;
  // All four latches load although one plane's byte is returned; write mode 1 can then copy four
  // planes with one read and one write.
  for (int p = 0; p < 4; ++p) s.latch[p] = s.planes[p][a];
  uint8_t plane = Chain4() ? uint8_t(ofs & 3) : uint8_t(s.gc[4] & 3);
  return s.planes[plane][a];
}

}  // namespace platform::vga
