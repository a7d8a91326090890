// What the driver's own sources (and its tests) share beyond the public zfmx2.h: the tables the
// mode table is built from and the steps of a mode change.
#pragma once
#include <cstdint>
#include <string_view>

#include "modexkit/zfmx2.h"

namespace zfmx2 {

// Screen widths ÷ 4, in the order the mode table is built.
inline constexpr uint8_t WidthList[10] = {80, 90, 64, 100, 32, 40, 45, 110, 128, 96};
// Line doubling, in the order the mode table is built.
inline constexpr uint8_t DoubleScanList[2] = {1, 0};
// Scan-line indices, in the order the mode table is built.
inline constexpr uint8_t LineIndexOrder[7] = {2, 1, 3, 4, 5, 6, 7};
// Layouts, in the order the mode table is built: planar first.
inline constexpr uint8_t PlanarList[2] = {1, 0};
// Scan lines of a LineIndex.
inline constexpr uint16_t ScanLines[8] = {0, 400, 350, 480, 512, 300, 600, 384};
// Sync polarity code of a LineIndex (bits 7..6 of the miscellaneous output).
inline constexpr uint8_t SyncPolarity[8] = {0, 1, 2, 3, 3, 2, 3, 1};
// Entry 13 is kept for the layout of BIOS mode 13h (320×200 linear).
inline constexpr uint8_t ReserveMode13 = 1;
// Map mask that selects plane 0..3.
inline constexpr uint8_t PlaneMasks[4] = {0x01, 0x02, 0x04, 0x08};
// Map mask of the planes from pixel x mod 4 to the right end of its group of four.
inline constexpr uint8_t LeftEdgeMasks[4] = {0x0F, 0x0E, 0x0C, 0x08};
// Map mask of the planes from the left end of its group of four up to pixel x mod 4.
inline constexpr uint8_t RightEdgeMasks[4] = {0x01, 0x03, 0x07, 0x0F};

// The state update of a mode change: sets VideoState for mode `index` (sizes, pages, line
// offsets, clip window, plane cache) without touching the VGA.
void ApplyModeState(uint16_t index);
// Points the pixel operations of VideoState at the planar (true) or the linear versions.
void SelectPixelOperations(bool planar);

}  // namespace zfmx2

namespace zfmx2::detail {

// The checking build's part for drawing: notes drawing (`what`, the call) with no DriverInit or
// no mode set; changes nothing.
void CheckDrawing(std::string_view what);
// True once DriverInit has run: it sets the status port, which nothing else does.
bool DriverReady();

}  // namespace zfmx2::detail
