// VideoState: the driver's public state, read directly by the engine and the test program.
#pragma once
#include <cstdint>

namespace zfmx2 {

struct ClipRect {
  int16_t x1, y1, x2, y2;  // inclusive; empty when x1 > x2 or y1 > y2
};

constexpr uint16_t kNoPlane = 0xFFFF;
constexpr int kMaxPages = 13;
constexpr int kMaxLines = 600;
constexpr int kMaxModes = 280;  // every combination of the table's lists; entries from index 1

// The pixel operations; the mode change points them at the planar or the linear versions.
using PutPixelProc = void (*)(uint16_t x, uint16_t y, uint8_t colour);
using GetPixelProc = uint8_t (*)(uint16_t x, uint16_t y);
using PutPixelOnPageProc = void (*)(uint16_t x, uint16_t y, uint8_t colour, uint16_t page);
using GetPixelFromPageProc = uint8_t (*)(uint16_t x, uint16_t y, uint16_t page);

struct VideoStateRec {
  uint16_t CurrentMode = 0;
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  uint32_t PagePixels = 0;
  uint16_t PageCount = 0;
  uint16_t BytesPerLine = 0;
  uint16_t ActivePage = 0;
  uint16_t VisiblePage = 0;
  uint16_t WritePlane = kNoPlane;  // plane the map mask is known to select
  uint16_t ReadPlane = kNoPlane;   // plane read map select is known to select
  uint8_t ClipPixels = 1;
  uint8_t PlanarLayout = 0;
  ClipRect ClipWindow{0, 0, 32767, 32767};
  uint16_t ActivePageOffset = 0;
  uint16_t ModeCount = 0;
  uint16_t PageOffsets[kMaxPages] = {};
  uint16_t LineOffsets[kMaxLines] = {};
  // The mode table (ScreenMode entries as four parallel arrays, index 0 unused).
  uint8_t WidthQuads[kMaxModes + 1] = {};
  uint8_t DoubleScan[kMaxModes + 1] = {};
  uint8_t LineIndex[kMaxModes + 1] = {};
  uint8_t Planar[kMaxModes + 1] = {};
  uint16_t StatusPort = 0;
  PutPixelProc PutPixel = nullptr;
  GetPixelProc GetPixel = nullptr;
  PutPixelOnPageProc PutPixelOnPage = nullptr;
  GetPixelFromPageProc GetPixelFromPage = nullptr;
};

extern VideoStateRec VideoState;

}  // namespace zfmx2
