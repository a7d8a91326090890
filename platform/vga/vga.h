// The emulated VGA: four 64 KiB planes and the register file behind the VGA's ports.
// CPU accesses to the video window at A000h go through WriteVideo / ReadVideo, which honour
// chain-4, the map mask, the write modes, the bit mask and read map select the way the card does.
// The common case of the drawing loops (write mode 0, all bits from the CPU, no set/reset, no
// rotate or logical operation) is handled inline here; everything else takes the full path.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::vga {

constexpr uint32_t kPlaneSize = 0x10000;

struct VgaState {
  uint8_t planes[4][kPlaneSize];
  uint8_t latch[4];
  uint8_t misc;  // miscellaneous output
  uint8_t seqIndex;
  uint8_t seq[8];  // sequencer: 0 reset, 1 clocking, 2 map mask, 3 char map, 4 memory mode
  uint8_t gcIndex;
  uint8_t gc[16];  // graphics controller: 4 read map select, 5 mode, 6 misc, 8 bit mask
  uint8_t crtcIndex;
  uint8_t crtc[32];   // CRT controller
  uint8_t attrIndex;  // includes bit 5, palette address source (clear: screen blanked)
  bool attrDataNext;  // the attribute port's flip-flop: false = index, true = data
  uint8_t attr[32];
  uint8_t dac[256][3];  // 6-bit components
  uint8_t dacWriteIndex, dacWriteComponent;
  uint8_t dacReadIndex, dacReadComponent;
  uint8_t dacState;  // 3C7h read: 0 = last index written was the write index, 3 = read index
  uint8_t dacMask;   // 3C6h
  uint8_t featureControl;
};

// The one card of the machine. Static storage, so the inline paths below need no lazy set-up.
extern VgaState gCard;

inline VgaState& State() { return gCard; }

// Claims the VGA's ports and brings the card to its power-on state (all registers zero).
void Reset();

// The full write path: every write mode, set/reset, rotate, logical operation and bit mask.
void WriteVideoFull(uint16_t ofs, uint8_t value);

inline bool SimpleWrite(const VgaState& s) {
  return (s.gc[5] & 3) == 0 && s.gc[8] == 0xFF && (s.gc[1] & 0x0F) == 0 && (s.gc[3] & 0x1F) == 0;
}

// CPU access to the video window, offset within segment A000h.
inline void WriteVideo(uint16_t ofs, uint8_t value) {
  VgaState& s = gCard;
  if (!SimpleWrite(s)) {
    WriteVideoFull(ofs, value);
    return;
  }
  const uint8_t mask = s.seq[2];
  if (s.seq[4] & 0x08) {
    // Chain-4: the two low address bits pick the plane, the address keeps its other bits.
    const unsigned p = ofs & 3u;
    if (mask & (1u << p)) s.planes[p][ofs & 0xFFFCu] = value;
    return;
  }
  if (mask & 1) s.planes[0][ofs] = value;
  if (mask & 2) s.planes[1][ofs] = value;
  if (mask & 4) s.planes[2][ofs] = value;
  if (mask & 8) s.planes[3][ofs] = value;
}

inline uint8_t ReadVideo(uint16_t ofs) {
  VgaState& s = gCard;
  const bool chain4 = (s.seq[4] & 0x08) != 0;
  const uint16_t a = chain4 ? uint16_t(ofs & 0xFFFC) : ofs;
  s.latch[0] = s.planes[0][a];
  s.latch[1] = s.planes[1][a];
  s.latch[2] = s.planes[2][a];
  s.latch[3] = s.planes[3][a];
  return s.latch[chain4 ? (ofs & 3u) : (s.gc[4] & 3u)];
}

// The write state in which a CPU write stores its byte unchanged in the planes it addresses:
// write mode 0, no rotation or logical operation, full bit mask, and no set/reset on the planes
// of the map mask. Chained or not, a run of writes may then go straight into the planes.
inline bool PlainWrite(const VgaState& s) {
  return (s.gc[5] & 3) == 0 && s.gc[8] == 0xFF && (s.gc[3] & 0x1F) == 0 && (s.gc[1] & s.seq[2] & 0x0F) == 0;
}

// `count` CPU writes of `value` from `ofs` upwards, the offset wrapping at 64 KiB: a string
// store (rep stosb) into the video window.
void FillVideo(uint16_t ofs, uint32_t count, uint8_t value);

// `count` CPU writes of src[0..count) from `ofs` upwards, the offset wrapping at 64 KiB: a
// string move (rep movsb) into the video window.
void CopyToVideo(uint16_t ofs, const uint8_t* src, uint32_t count);

// Register access without going through the ports (tests and the video BIOS).
inline uint8_t Seq(uint8_t i) { return gCard.seq[i & 7]; }
inline uint8_t Gc(uint8_t i) { return gCard.gc[i & 15]; }
inline uint8_t Crtc(uint8_t i) { return gCard.crtc[i & 31]; }
inline uint8_t Attr(uint8_t i) { return gCard.attr[i & 31]; }

// Port base of the CRT controller as the miscellaneous output selects it: 3D4h or 3B4h.
inline uint16_t CrtcBase() { return (gCard.misc & 1) ? 0x3D4 : 0x3B4; }

// A record of the port traffic of the VGA, for checking the order in which software programs it.
struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};
// Starts recording into `log` (nullptr stops).
void TracePorts(std::vector<PortAccess>* log);

// What a write to the sequencer's index and data ports (3C4h, 3C5h) does. Plain: it sets
// seqIndex or seq[seqIndex & 7] and nothing else, so a run of them may be replaced by its end
// state; Traced: that, and a trace records it; Elsewhere: the ports are not the card's.
enum class SequencerPorts : uint8_t { Plain, Traced, Elsewhere };
SequencerPorts SequencerPortsState();

}  // namespace modexkit::platform::vga
