// Single pixels through the layout's procedure pointers, and filled rectangles.
#include <algorithm>
#include <utility>

#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"

namespace zfmx2 {

namespace {

using platform::vga::ReadVideo;
using platform::vga::WriteVideo;

// With ClipPixels off nothing is tested, except what keeps the driver inside its own tables:
// rows from 600 on and pages from 13 on are ignored (reads give 0).
bool Outside(uint16_t x, uint16_t y) {
  // Tested even with clipping off, since LineOffsets is read at y next.
  if (y >= kMaxLines) return true;
  if (!VideoState.ClipPixels) return false;
  const ClipRect& c = VideoState.ClipWindow;
  // A negative coordinate arrives as a large unsigned one, -1 as 65535, and so lies past any edge
  // on the screen.
  return x < uint16_t(c.x1) || x > uint16_t(c.x2) || y < uint16_t(c.y1) || y > uint16_t(c.y2);
}

// Skips the port writes when the plane is already selected, so whatever else changes the map mask
// must also update WritePlane or set it to kNoPlane.
void SelectWritePlane(uint16_t x) {
  const uint16_t p = x & 3;
  if (p == VideoState.WritePlane) return;
  VideoState.WritePlane = p;
  platform::OutB(0x3C4, 2);
  platform::OutB(0x3C5, PlaneMasks[p]);
}

void SelectReadPlane(uint16_t x) {
  const uint16_t p = x & 3;
  if (p == VideoState.ReadPlane) return;
  VideoState.ReadPlane = p;
  // The read map register takes the plane's number, where the map mask takes one bit per plane.
  platform::OutB(0x3CE, 4);
  platform::OutB(0x3CF, uint8_t(p));
}

// At 320 wide, pixel (6, 2) is byte 2 × 80 + 6 / 4 = 161 of its page, in plane 2.
uint16_t PlanarOffset(uint16_t x, uint16_t y, uint16_t pageOffset) {
  return uint16_t(VideoState.LineOffsets[y] + pageOffset + x / 4);
}
uint16_t LinearOffset(uint16_t x, uint16_t y, uint16_t pageOffset) {
  return uint16_t(VideoState.LineOffsets[y] + pageOffset + x);
}

void PutPixelPlanar(uint16_t x, uint16_t y, uint8_t colour) {
  if (Outside(x, y)) return;
  SelectWritePlane(x);
  WriteVideo(PlanarOffset(x, y, VideoState.ActivePageOffset), colour);
}

uint8_t GetPixelPlanar(uint16_t x, uint16_t y) {
  if (Outside(x, y)) return 0;
  SelectReadPlane(x);
  return ReadVideo(PlanarOffset(x, y, VideoState.ActivePageOffset));
}

// The page is bounded by the size of PageOffsets, which ApplyModeState fills completely, not by
// PageCount.
void PutPixelOnPagePlanar(uint16_t x, uint16_t y, uint8_t colour, uint16_t page) {
  if (page >= kMaxPages || Outside(x, y)) return;
  SelectWritePlane(x);
  WriteVideo(PlanarOffset(x, y, VideoState.PageOffsets[page]), colour);
}

uint8_t GetPixelFromPagePlanar(uint16_t x, uint16_t y, uint16_t page) {
  if (page >= kMaxPages || Outside(x, y)) return 0;
  SelectReadPlane(x);
  return ReadVideo(PlanarOffset(x, y, VideoState.PageOffsets[page]));
}

void PutPixelLinear(uint16_t x, uint16_t y, uint8_t colour) {
  if (Outside(x, y)) return;
  WriteVideo(LinearOffset(x, y, VideoState.ActivePageOffset), colour);
}

uint8_t GetPixelLinear(uint16_t x, uint16_t y) {
  if (Outside(x, y)) return 0;
  return ReadVideo(LinearOffset(x, y, VideoState.ActivePageOffset));
}

void PutPixelOnPageLinear(uint16_t x, uint16_t y, uint8_t colour, uint16_t page) {
  if (page >= kMaxPages || Outside(x, y)) return;
  WriteVideo(LinearOffset(x, y, VideoState.PageOffsets[page]), colour);
}

uint8_t GetPixelFromPageLinear(uint16_t x, uint16_t y, uint16_t page) {
  if (page >= kMaxPages || Outside(x, y)) return 0;
  return ReadVideo(LinearOffset(x, y, VideoState.PageOffsets[page]));
}

// Leaves WritePlane alone, so the caller must reset it.
void MapMask(uint8_t mask) {
  platform::OutB(0x3C4, 2);
  platform::OutB(0x3C5, mask);
}

uint16_t RowBase(int y) { return uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[y]); }

// Draws a strip one byte wide; which of its four pixels change depends on the map mask set before
// the call.
void Column(int y1, int y2, int column, uint8_t colour) {
  for (int y = y1; y <= y2; ++y) WriteVideo(uint16_t(RowBase(y) + column), colour);
}

}  // namespace

// Must follow the layout of the mode, as the two sets address video memory differently.
void SelectPixelOperations(bool planar) {
  VideoState.PutPixel = planar ? PutPixelPlanar : PutPixelLinear;
  VideoState.GetPixel = planar ? GetPixelPlanar : GetPixelLinear;
  VideoState.PutPixelOnPage = planar ? PutPixelOnPagePlanar : PutPixelOnPageLinear;
  VideoState.GetPixelFromPage = planar ? GetPixelFromPagePlanar : GetPixelFromPageLinear;
}

// Corners are inclusive and may come in either order. The rectangle is cut to the clip window
// whatever ClipPixels says.
void FillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  detail::CheckDrawing("zfmx2::FillRect");
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const ClipRect& c = VideoState.ClipWindow;
  if (VideoState.CurrentMode == 0 || c.x1 > c.x2 || c.y1 > c.y2 || x2 < c.x1 || x1 > c.x2 || y2 < c.y1 ||
      y1 > c.y2)
    return;
  x1 = std::min(std::max(x1, c.x1), c.x2);
  x2 = std::min(std::max(x2, c.x1), c.x2);
  y1 = std::min(std::max(y1, c.y1), c.y2);
  y2 = std::min(std::max(y2, c.y1), c.y2);
  // A clip window written past the line table (not through SetClipWindow) stops at its end.
  if (y2 >= kMaxLines) y2 = kMaxLines - 1;
  // Only the cut at the line table can leave no rows here.
  if (y1 > y2) return;

  if (!VideoState.PlanarLayout) {
    for (int y = y1; y <= y2; ++y)
      platform::vga::FillVideo(uint16_t(RowBase(y) + x1), uint32_t(x2 - x1 + 1), colour);
    return;
  }
  const int c1 = x1 / 4, c2 = x2 / 4;
  VideoState.WritePlane = kNoPlane;
  // The whole width lies in one group of four, so both edge masks apply together: x 5..6 gives
  // 0x0E & 0x07 = 0x06, planes 1 and 2.
  if (c1 == c2) {
    MapMask(LeftEdgeMasks[x1 & 3] & RightEdgeMasks[x2 & 3]);
    Column(y1, y2, c1, colour);
    return;
  }
  int first = c1, last = c2;
  // For x 5..14 the left strip draws 5..7 with mask 0x0E, the right strip 12..14 with 0x07, and
  // the fill between covers 8..11 as one byte per row with all planes on.
  if (x1 % 4 != 0) {
    MapMask(LeftEdgeMasks[x1 & 3]);
    Column(y1, y2, c1, colour);
    first = c1 + 1;
  }
  if (x2 % 4 != 3) {
    MapMask(RightEdgeMasks[x2 & 3]);
    Column(y1, y2, c2, colour);
    last = c2 - 1;
  }
  platform::OutW(0x3C4, 0x0F02);
  // Two partial edges in neighbouring groups, such as x 5..10, leave nothing between them.
  if (last < first) return;
  for (int y = y1; y <= y2; ++y)
    platform::vga::FillVideo(uint16_t(RowBase(y) + first), uint32_t(last - first + 1), colour);
}

}  // namespace zfmx2
