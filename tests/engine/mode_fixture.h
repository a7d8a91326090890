// The modes of the driver's own table for the engine's tests: the driver's state after a mode
// change and the card's memory layout of the mode (chain-4 for a linear mode), without the rest
// of a mode set.
#pragma once
#include <cstdint>

#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "zfmx2_internal.h"

namespace mode_test {

// Builds the full table (all 172 modes) and returns its size.
inline uint16_t TableModes() {
  zfmx2::BuildModeTable(false, false);
  return zfmx2::VideoState.ModeCount;
}

// Mode `index` of the table: VideoState as the mode change leaves it, memory mode and map mask as
// it programs them.
inline void UseTableMode(uint16_t index) {
  zfmx2::ApplyModeState(index);
  platform::OutW(0x3C4, zfmx2::VideoState.PlanarLayout ? 0x0604 : 0x0E04);
  platform::OutW(0x3C4, 0x0F02);
}

}  // namespace mode_test
