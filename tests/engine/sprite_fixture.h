// A small world for the sprite tests: a planar screen, image memory at fixed segments, a shape
// table, tables, and snapshots of the whole VGA to compare pictures and registers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform/pc/machine.h"
#include "platform/vga/vga.h"

namespace sprite_test {

namespace vga = platform::vga;
using namespace torvel09;

// Fixed places of the fixture's data in emulated memory.
constexpr uint16_t kSheetSeg = 0x2000;    // image bank 0 (64 KB)
constexpr uint16_t kBank1Seg = 0x3000;    // image bank 1
constexpr uint16_t kBlockSeg = 0x4000;    // BlockMemory
constexpr uint16_t kShadeSeg = 0x5000;    // ShadeTables
constexpr uint16_t kRemapSeg = 0x6000;    // RemapTables
constexpr uint16_t kPaletteSeg = 0x6200;  // NibblePalettes
constexpr uint16_t kShapeSeg = 0x6300;    // ShapeTable

// A planar screen of w x h with as many pages as fit, page `page` active.
inline void UsePlanarScreen(uint16_t w, uint16_t h, uint16_t page = 0) {
  auto& vs = zfmx2::VideoState;
  vs = zfmx2::VideoStateRec{};
  vs.CurrentMode = 1;
  vs.ScreenWidth = w;
  vs.ScreenHeight = h;
  vs.PlanarLayout = 1;
  vs.BytesPerLine = uint16_t(((w + 7) / 8 * 8) / 4);
  const uint32_t pageBytes = uint32_t(vs.BytesPerLine) * h;
  vs.PageCount = uint16_t(65536 / pageBytes);
  for (int k = 0; k < zfmx2::kMaxPages; ++k) vs.PageOffsets[k] = uint16_t(k * pageBytes);
  for (int y = 0; y < zfmx2::kMaxLines; ++y) vs.LineOffsets[y] = uint16_t(y * vs.BytesPerLine);
  vs.ActivePage = page;
  vs.ActivePageOffset = vs.PageOffsets[page % 13];
  platform::OutW(0x3C4, 0x0604);  // chain-4 off: unchained planes
  platform::OutW(0x3C4, 0x0F02);
}

inline void Clip(int x1, int y1, int x2, int y2) {
  SpriteClip = {uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2)};
}

// Engine settings back to their initial values, memory variables at the fixture's places.
inline void ResetEngine() {
  platform::PowerOn();
  ImageBankBits = 0;
  SpriteOptions = 0;
  VerticalScale = 256;
  DitherByPage = 0;
  EdgeBias = 1;
  MagnifiedOnly = 0;
  SignedHotSpots = 1;
  ShadeThreshold = 255;
  ShapeTable = platform::FarPtr(kShapeSeg, 0);
  for (int k = 0; k < kImageBanks; ++k) ImageBanks[k] = uint16_t(kSheetSeg + 0x1000 * (k & 1));
  BlockMemory = kBlockSeg;
  ShadeTables = kShadeSeg;
  RemapTables = kRemapSeg;
  NibblePalettes = kPaletteSeg;
  UsePlanarScreen(320, 200);
  Clip(0, 0, 319, 199);
}

inline uint8_t* Linear(uint16_t seg, uint32_t ofs = 0) { return platform::MemAt((uint32_t(seg) << 4) + ofs); }

// Pixel (x, y) of the active page, as the planes hold it.
inline uint8_t ScreenPixel(int x, int y) {
  const auto& vs = zfmx2::VideoState;
  return vga::State().planes[x & 3][uint16_t(vs.ActivePageOffset + vs.LineOffsets[y] + x / 4)];
}
inline void SetScreenPixel(int x, int y, uint8_t c) {
  const auto& vs = zfmx2::VideoState;
  vga::State().planes[x & 3][uint16_t(vs.ActivePageOffset + vs.LineOffsets[y] + x / 4)] = c;
}
inline void FillScreen(uint8_t c) {
  for (auto& p : vga::State().planes) std::memset(p, c, vga::kPlaneSize);
}

// The whole VGA plus the driver's state, to restore and compare.
struct Snapshot {
  std::unique_ptr<vga::VgaState> vga{new vga::VgaState(vga::State())};
  zfmx2::VideoStateRec video{zfmx2::VideoState};
  void Restore() const {
    vga::State() = *vga;
    zfmx2::VideoState = video;
  }
};

// Where two pictures first differ, for a readable failure; empty when they are equal.
inline std::string FirstDifference(const vga::VgaState& a, const vga::VgaState& b) {
  for (int p = 0; p < 4; ++p) {
    for (uint32_t i = 0; i < vga::kPlaneSize; ++i) {
      if (a.planes[p][i] != b.planes[p][i]) {
        return "plane " + std::to_string(p) + " offset " + std::to_string(i) + ": " +
               std::to_string(a.planes[p][i]) + " vs " + std::to_string(b.planes[p][i]);
      }
    }
  }
  if (std::memcmp(a.seq, b.seq, sizeof a.seq) != 0) return "sequencer registers";
  if (std::memcmp(a.gc, b.gc, sizeof a.gc) != 0) return "graphics controller registers";
  if (std::memcmp(a.latch, b.latch, sizeof a.latch) != 0) return "latches";
  if (a.seqIndex != b.seqIndex || a.gcIndex != b.gcIndex) return "index registers";
  return "";
}

inline void PutShape(uint16_t n, const SpriteShape& s) { WriteShape(ShapeTable, n, s); }

// Writes an 8-bit image of w x h at paragraph `para` of bank 0: pixel (u, v) = f(u, v).
template <class F>
void PutImage(uint16_t para, int w, int h, F f) {
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) *Linear(kSheetSeg, para * 16u + 256u * v + u) = uint8_t(f(u, v));
}

using SpriteFn = uint8_t (*)(int16_t, int16_t, uint16_t, uint16_t, uint8_t, uint8_t, uint16_t);

}  // namespace sprite_test
