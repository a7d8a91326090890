// The state of a mode change, pages, page flipping, the retrace wait and the clip window.
#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"
#include "zfmx2_internal.h"

namespace zfmx2 {

namespace {
bool PageValid(uint16_t page) { return VideoState.CurrentMode != 0 && page < VideoState.PageCount; }
}  // namespace

// The index must be a valid entry, as the tables are read with it untested.
void ApplyModeState(uint16_t index) {
  VideoStateRec& v = VideoState;
  v.CurrentMode = index;
  v.ScreenWidth = ModeWidth(index);
  v.ScreenHeight = ModeHeight(index);
  // An odd count of quads gets four more pixels, so 180 wide has a 184-pixel line, 46 bytes per
  // plane.
  const uint16_t line = uint16_t((v.ScreenWidth & ~3u) + ((v.WidthQuads[index] & 1) ? 4 : 0));
  v.PagePixels = uint32_t(line) * v.ScreenHeight;
  v.PlanarLayout = v.Planar[index];
  v.BytesPerLine = v.PlanarLayout ? uint16_t(line / 4) : line;
  const uint32_t pageBytes = uint32_t(v.BytesPerLine) * v.ScreenHeight;
  v.PageCount = pageBytes ? uint16_t(65536u / pageBytes) : 0;
  v.ActivePage = 0;
  v.VisiblePage = 0;
  v.ClipWindow = ClipRect{0, 0, int16_t(v.ScreenWidth - 1), int16_t(v.ScreenHeight - 1)};
  // All kMaxPages entries are filled, even past PageCount, where the offsets can wrap at 64 K.
  for (int k = 0; k < kMaxPages; ++k) v.PageOffsets[k] = uint16_t(k * pageBytes);
  for (int y = 0; y < kMaxLines; ++y) v.LineOffsets[y] = uint16_t(y * v.BytesPerLine);
  v.ActivePageOffset = v.PageOffsets[0];
  v.WritePlane = kNoPlane;
  v.ReadPlane = kNoPlane;
  SelectPixelOperations(v.PlanarLayout != 0);
}

void SetActivePage(uint16_t page) {
  if (!PageValid(page)) return;
  VideoState.ActivePage = page;
  VideoState.ActivePageOffset = VideoState.PageOffsets[page];
  VideoState.WritePlane = kNoPlane;
  VideoState.ReadPlane = kNoPlane;
}

void ShowPage(uint16_t page) {
  if (!PageValid(page)) return;
  VideoState.VisiblePage = page;
  const uint16_t offset = VideoState.PageOffsets[page];
  // The card counts the start address in groups of four bytes in the linear layout; a planar
  // offset is used as it is.
  const uint16_t start = VideoState.PlanarLayout ? offset : uint16_t(offset / 4);
  platform::OutB(0x3D4, 0x0D);
  // Keeps interrupt handlers from running between the two halves of the start address.
  platform::DisableInterrupts();
  platform::OutB(0x3D5, uint8_t(start));
  platform::OutB(0x3D4, 0x0C);
  platform::OutB(0x3D5, uint8_t(start >> 8));
  platform::EnableInterrupts();
  // The host shows the new page (and, on a virtual clock, lets one frame period pass).
  platform::Host().FrameShown();
}

// Returns at once if bit 3 already shows a retrace. StatusPort must have been set by then.
void WaitRetrace() {
  // Between polls emulated time moves on to the next retrace start of the programmed timing.
  while (!(platform::InB(VideoState.StatusPort) & 0x08))
    platform::Host().WaitUntilMicros(platform::scanout::NextRetraceMicros(platform::NowMicros()));
}

void ClearPage(uint8_t page, uint8_t colour) {
  detail::CheckDrawing("zfmx2::ClearPage");
  if (!PageValid(page)) return;
  const uint16_t base = VideoState.PageOffsets[page];
  if (!VideoState.PlanarLayout) {
    // A full 64 K page, such as 256×256 linear, is stored as one byte and then 65535, so no fill
    // count reaches 65536.
    if (VideoState.PagePixels < 65536) {
      platform::vga::FillVideo(base, VideoState.PagePixels, colour);
    } else {
      platform::vga::WriteVideo(base, colour);
      platform::vga::FillVideo(uint16_t(base + 1), 65535, colour);
    }
    return;
  }
  // Enables all four planes, so one byte written sets four pixels.
  platform::OutW(0x3C4, 0x0F02);
  if (VideoState.PagePixels < 4u * 65536u) {
    platform::vga::FillVideo(base, VideoState.PagePixels / 4, colour);
  } else {
    platform::vga::WriteVideo(base, colour);
    platform::vga::FillVideo(uint16_t(base + 1), 65535, colour);
  }
  // The map mask now enables all planes; a stale plane number would let SelectWritePlane skip its
  // port writes.
  VideoState.WritePlane = kNoPlane;
  VideoState.ReadPlane = kNoPlane;
}

// A window wholly off the screen becomes 255..0 on that axis, which is empty: Outside rejects
// every pixel while ClipPixels is on, and FillRect draws nothing. Corners are not swapped, so x1 >
// x2 also gives an empty window.
void SetClipWindow(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
  if (x1 < 0) x1 = 0;
  if (x2 >= w) x2 = int16_t(w - 1);
  if (y1 < 0) y1 = 0;
  if (y2 >= h) y2 = int16_t(h - 1);
  if (x2 < 0 || x1 >= w) {
    x1 = 255;
    x2 = 0;
  }
  if (y2 < 0 || y1 >= h) {
    y1 = 255;
    y2 = 0;
  }
  VideoState.ClipWindow = ClipRect{x1, y1, x2, y2};
}

}  // namespace zfmx2
