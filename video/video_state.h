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
  uint16_t StatusPort = 0;
};

extern VideoStateRec VideoState;

}  // namespace zfmx2
