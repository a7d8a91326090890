/// \file
/// VideoState: the driver's public state, read directly by the engine and the test program.
#pragma once
#include <cstdint>

namespace zfmx2 {

/// A clip window of the driver: pixel (x, y) is inside when x1 ≤ x ≤ x2 and y1 ≤ y ≤ y2.
struct ClipRect {
  ///@{
  /// Inclusive bounds; empty when x1 > x2 or y1 > y2.
  int16_t x1, y1, x2, y2;
  ///@}
};

constexpr uint16_t kNoPlane = 0xFFFF;  ///< WritePlane / ReadPlane: no plane is known to be selected
constexpr int kMaxPages = 13;          ///< entries of PageOffsets, the most pages a mode has
constexpr int kMaxLines = 600;         ///< entries of LineOffsets, the most pixel rows a mode has
constexpr int kMaxModes = 280;         ///< every combination of the table's lists; entries from index 1

// The pixel operations; the mode change points them at the planar or the linear versions.
/// Writes one pixel of the active page; outside the clip window (with ClipPixels) nothing.
using PutPixelProc = void (*)(uint16_t x, uint16_t y, uint8_t colour);
/// Reads one pixel of the active page; outside the clip window (with ClipPixels) 0.
using GetPixelProc = uint8_t (*)(uint16_t x, uint16_t y);
/// Writes one pixel of page `page`; clipped like PutPixelProc, pages from 13 on ignored.
using PutPixelOnPageProc = void (*)(uint16_t x, uint16_t y, uint8_t colour, uint16_t page);
/// Reads one pixel of page `page`; clipped like GetPixelProc, pages from 13 on read 0.
using GetPixelFromPageProc = uint8_t (*)(uint16_t x, uint16_t y, uint16_t page);

/// The driver's public state: the current mode, its pages and lines, the clip window, the mode
/// table and the pixel operations.
struct VideoStateRec {
  uint16_t CurrentMode = 0;                 ///< index of the current mode in the mode table, 0 = none set
  uint16_t ScreenWidth = 0;                 ///< width in pixels
  uint16_t ScreenHeight = 0;                ///< height in pixels
  uint32_t PagePixels = 0;                  ///< width rounded up to a multiple of 8, times height
  uint16_t PageCount = 0;                   ///< pages that fit in the 64 KB window (per plane when planar)
  uint16_t BytesPerLine = 0;                ///< bytes from one pixel row to the next (per plane when planar)
  uint16_t ActivePage = 0;                  ///< page that drawing goes to
  uint16_t VisiblePage = 0;                 ///< page last handed to the CRT controller
  uint16_t WritePlane = kNoPlane;           ///< plane the map mask is known to select
  uint16_t ReadPlane = kNoPlane;            ///< plane read map select is known to select
  uint8_t ClipPixels = 1;                   ///< 1: the pixel operations skip pixels outside ClipWindow
  uint8_t PlanarLayout = 0;                 ///< 1 when the current mode is planar (unchained)
  ClipRect ClipWindow{0, 0, 32767, 32767};  ///< where drawing goes; SetClipWindow limits it to the screen
  uint16_t ActivePageOffset = 0;            ///< offset of the active page in video memory
  uint16_t ModeCount = 0;                   ///< valid entries of the mode table, indices 1..ModeCount
  uint16_t PageOffsets[kMaxPages] = {};     ///< offset of page k in video memory
  uint16_t LineOffsets[kMaxLines] = {};     ///< offset of pixel row y from the start of a page
  // The mode table (ScreenMode entries as four parallel arrays, index 0 unused).
  uint8_t WidthQuads[kMaxModes + 1] = {};  ///< mode table: screen width ÷ 4
  uint8_t DoubleScan[kMaxModes + 1] = {};  ///< mode table: 1 when every row is shown on two scan lines
  uint8_t LineIndex[kMaxModes + 1] = {};  ///< mode table: scan lines 1..7 = 400, 350, 480, 512, 300, 600, 384
  uint8_t Planar[kMaxModes + 1] = {};     ///< mode table: 1 planar (unchained), 0 linear (chained)
  uint16_t StatusPort = 0;                ///< input status port (CRT controller base + 6), set by DriverInit
  PutPixelProc PutPixel = nullptr;        ///< writes a pixel of the active page in the current layout
  GetPixelProc GetPixel = nullptr;        ///< reads a pixel of the active page in the current layout
  PutPixelOnPageProc PutPixelOnPage = nullptr;      ///< writes a pixel of a given page in the current layout
  GetPixelFromPageProc GetPixelFromPage = nullptr;  ///< reads a pixel of a given page in the current layout
};

/// The driver's one public state record.
extern VideoStateRec VideoState;

}  // namespace zfmx2
