// The emulated VGA: four 64 KiB planes and the register file behind the VGA's ports.
// CPU accesses to the video window at A000h go through WriteVideo / ReadVideo, which honour
// chain-4, the map mask, the bit mask and read map select the way the card does.
#pragma once
#include <cstdint>

namespace platform::vga {

constexpr uint32_t kPlaneSize = 0x10000;

struct VgaState {
  uint8_t planes[4][kPlaneSize];
  uint8_t latch[4];
  uint8_t misc;             // miscellaneous output
  uint8_t seqIndex;
  uint8_t seq[8];           // sequencer: 0 reset, 1 clocking, 2 map mask, 3 char map, 4 memory mode
  uint8_t gcIndex;
  uint8_t gc[16];           // graphics controller: 4 read map select, 5 mode, 6 misc, 8 bit mask
  uint8_t crtcIndex;
  uint8_t crtc[32];         // CRT controller
  uint8_t attrIndex;        // includes bit 5, palette address source
  bool attrDataNext;        // the attribute port's flip-flop: false = index, true = data
  uint8_t attr[32];
  uint8_t dac[256][3];      // 6-bit components
  uint8_t dacWriteIndex, dacWriteComponent;
  uint8_t dacReadIndex, dacReadComponent;
  uint8_t dacState;         // 3C7h read: 0 = last index written was the write index, 3 = read index
  uint8_t dacMask;          // 3C6h
};

VgaState& State();

// Claims the VGA's ports and brings the card to its power-on state.
void Reset();

// CPU access to the video window, offset within segment A000h.
void WriteVideo(uint16_t ofs, uint8_t value);
uint8_t ReadVideo(uint16_t ofs);

// Register access without going through the ports (tests and the video BIOS).
inline uint8_t Seq(uint8_t i) { return State().seq[i & 7]; }
inline uint8_t Gc(uint8_t i) { return State().gc[i & 15]; }
inline uint8_t Crtc(uint8_t i) { return State().crtc[i & 31]; }
inline uint8_t Attr(uint8_t i) { return State().attr[i & 31]; }

}  // namespace platform::vga
