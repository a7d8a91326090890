// A powered-on PC in an unchained 256-colour layout with the level's memory blocks placed at
// fixed segments, for the plane renderer tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/platform/real6.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform/pc/machine.h"
#include "platform/pc/port_devices.h"
#include "platform/vga/vga.h"

namespace plane_test {

constexpr uint16_t kMapSeg = 0x2000;
constexpr uint16_t kBlockSeg = 0x3000;
constexpr uint16_t kShadeSeg = 0x4000;

// Every planar width and row count of the driver's mode table.
constexpr uint16_t kPlanarWidths[] = {320, 360, 256, 400, 128, 160, 180, 440, 512, 384};
constexpr uint16_t kPlanarHeights[] = {175, 200, 240, 256, 150, 300, 192, 350, 400, 480, 512, 600, 384};

// The driver's state after a planar mode change to width x height, with `page` active.
inline void SetPlanarScreen(uint16_t width, uint16_t height, uint16_t page = 0) {
  zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  vs = zfmx2::VideoStateRec{};
  const uint16_t line = uint16_t((width + 7) / 8 * 8);
  vs.CurrentMode = 1;
  vs.ScreenWidth = width;
  vs.ScreenHeight = height;
  vs.PagePixels = uint32_t(line) * height;
  vs.PlanarLayout = 1;
  vs.BytesPerLine = uint16_t(line / 4);
  const uint32_t pageBytes = uint32_t(vs.BytesPerLine) * height;
  vs.PageCount = uint16_t(65536 / pageBytes);
  for (int k = 0; k < zfmx2::kMaxPages; ++k) vs.PageOffsets[k] = uint16_t(k * pageBytes);
  for (int y = 0; y < zfmx2::kMaxLines; ++y) vs.LineOffsets[y] = uint16_t(y * vs.BytesPerLine);
  vs.ActivePage = page;
  vs.ActivePageOffset = vs.PageOffsets[page];
  vs.ClipWindow = {0, 0, int16_t(width - 1), int16_t(height - 1)};
  platform::OutW(0x3C4, 0x0604);  // memory mode: unchained
}

// Power on, unchained 320x200, level blocks in place, parallax factors 1, 1/2, 1/3, 1/4.
inline void PowerOnLevel() {
  platform::PowerOn();
  SetPlanarScreen(320, 200);
  torvel09::MapMemory = kMapSeg;
  torvel09::BlockMemory = kBlockSeg;
  torvel09::ShadeTables = kShadeSeg;
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) {
    torvel09::MapOffset[k] = uint16_t(k * 8192);
    torvel09::MapWidth[k] = 1;
    torvel09::MapHeight[k] = 1;
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, k + 1);
  }
  torvel09::ShadeThreshold = 255;
  torvel09::LevelOriginX = 0;
  torvel09::LevelOriginY = 0;
}

inline void PokeMap(int plane, uint32_t column, uint32_t row, uint8_t block) {
  platform::Poke8(platform::FarPtr(kMapSeg, uint16_t(torvel09::MapOffset[plane] +
                                                     column * torvel09::MapHeight[plane] + row)),
                  block);
}
inline void FillBlock(uint8_t block, uint8_t value) {
  std::memset(platform::MemAt(platform::FarPtr(kBlockSeg, uint16_t(block * 256))), value, 256);
}
inline void PokeBlock(uint8_t block, uint32_t index, uint8_t value) {
  platform::Poke8(platform::FarPtr(kBlockSeg, uint16_t(block * 256 + index)), value);
}
inline void PokeShade(uint8_t table, uint8_t colour, uint8_t value) {
  platform::Poke8(platform::FarPtr(kShadeSeg, uint16_t(table * 256 + colour)), value);
}

// Colour of screen pixel (x, y) of the active page, read straight from the planes.
inline uint8_t ScreenPixel(uint32_t x, uint32_t y) {
  const zfmx2::VideoStateRec& vs = zfmx2::VideoState;
  return platform::vga::State().planes[x & 3][uint16_t(vs.ActivePageOffset + vs.LineOffsets[y] + x / 4)];
}

// Port writes seen on the sequencer and graphics controller while a logger stands in for the
// card; RestoreVga brings the card back (and clears it).
inline std::vector<std::pair<uint16_t, uint8_t>>& PortLog() {
  static std::vector<std::pair<uint16_t, uint8_t>> log;
  return log;
}
inline void LogPorts() {
  PortLog().clear();
  platform::MapPorts(0x3C4, 0x3CF, nullptr,
                     [](uint16_t port, uint8_t v) { PortLog().emplace_back(port, v); });
}
inline void RestoreVga() {
  platform::vga::Reset();
  platform::OutW(0x3C4, 0x0604);
}

}  // namespace plane_test
