// The static part of every page (panel, view frame, actual block) and the background saved
// under the mouse pointer, which keeps the pointer off the static parts.
#include <cstring>
#include <string>
#include <vector>

#include "content.h"
#include "q7.h"
#include "modexkit/platform/ports.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

using zfmx2::VideoState;

bool PointerSaved[kMaxPointerPages];

namespace {

// One record per page: the saved rectangle after clipping, then the bytes plane by plane,
// column by column, each column top to bottom.
struct PointerBackgroundRec {
  int16_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  std::vector<uint8_t> data;
};
PointerBackgroundRec PointerBackground[kMaxPointerPages];

// Pointer area of a mode: columns of the whole 4-pixel groups covering 16 pixels (at most 19
// byte columns) by PointerScale div 16 + 1 rows.
uint32_t PointerAreaBytes(uint16_t w, uint16_t h) {
  if (w == 0) return 0;
  const int32_t scale = int32_t(h) * 1024 / (3 * int32_t(w));
  const uint16_t pointerScale = scale >= 256 ? uint16_t(scale) : 256;
  return 19u * (pointerScale / 16u + 1u);
}

}  // namespace

uint32_t PointerBackgroundCapacity() {
  // The mode table holds every mode the commands can reach (F keys, 0, 9, M).
  uint32_t most = 19 * 17;
  for (uint16_t m = 1; m <= VideoState.ModeCount; ++m) {
    const uint32_t n = PointerAreaBytes(zfmx2::ModeWidth(m), zfmx2::ModeHeight(m));
    if (n > most) most = n;
  }
  return most;
}

void SizePointerBackgrounds() {
  const uint32_t capacity = PointerBackgroundCapacity();
  for (PointerBackgroundRec& r : PointerBackground) r.data.assign(capacity, 0);
}

std::string PanelLine(int line, int page) {
  switch (line) {
    case 0:
      return std::string("\x18\x19\x1B\x1A to control speed,  R = \"reverse\"");
    case 1:
      return std::string("\xC4\xC4\xBF") + "1,2 = toggle 1/2 planes or full 4";
    case 2:
      return std::string("  \xB3") + "page\x18/page\x19 = change screen size";
    default:
      return std::string("  \xB3") + "ESC = quit,  HOME = home       page#" + char(48 + page);
  }
}

void SetupScreen() {
  const uint16_t w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
  for (uint16_t p = 0; p < VideoState.PageCount; ++p) {
    zfmx2::ClearPage(uint8_t(p), 7);
    zfmx2::SetActivePage(p);
    for (int line = 0; line < 4; ++line) {
      const std::string text = PanelLine(line, p);
      zfmx2::DrawText(0, int16_t(h - 31 + 8 * line), uint16_t(8 * text.size()), 8, 1, FontData(), 8, 7, text);
    }
  }
  int16_t m = int16_t(h - 40);
  if (int16_t(w) < m) m = int16_t(w);
  m = int16_t(m / 2 - 1);
  if (Inset > m) Inset = m;
  DrawViewFrame(Inset);

  MousePresent = zfbios::MouseInit() != 0;
  if (zfbios::MouseX > w - 16) zfbios::MouseX = uint16_t(w - 16);
  if (zfbios::MouseY > h - 16) zfbios::MouseY = uint16_t(h - 16);
  zfbios::SetMouseRange(0, 0, int16_t(w - 1), int16_t(h - 1));

  for (bool& s : PointerSaved) s = false;
  if (MousePresent) DrawBlockOnPages(ActualBlock, 0, int16_t(h - 16));
  zfmx2::SetPalette(Palette());
}

void DrawViewFrame(int16_t n) {
  if (n == 0) return;
  const uint16_t remembered = VideoState.ActivePage;
  const int16_t w = int16_t(VideoState.ScreenWidth), v = int16_t(VideoState.ScreenHeight - 40);
  for (uint16_t p = 0; p < VideoState.PageCount; ++p) {
    zfmx2::SetActivePage(p);
    zfmx2::FillRect(int16_t(n - 1), int16_t(n - 1), int16_t(w - n), int16_t(n - 1), 8);
    zfmx2::FillRect(int16_t(n - 1), int16_t(v - n), int16_t(w - n), int16_t(v - n), 15);
    zfmx2::FillRect(int16_t(n - 1), int16_t(n - 1), int16_t(n - 1), int16_t(v - n), 8);
    zfmx2::FillRect(int16_t(w - n), int16_t(n - 1), int16_t(w - n), int16_t(v - n), 15);
    if (n > 1) {
      zfmx2::FillRect(0, 0, int16_t(w - 1), int16_t(n - 2), 7);
      zfmx2::FillRect(0, int16_t(v + 1 - n), int16_t(w - 1), int16_t(v - 1), 7);
      zfmx2::FillRect(0, int16_t(n - 1), int16_t(n - 2), int16_t(v - n), 7);
      zfmx2::FillRect(int16_t(w + 1 - n), int16_t(n - 1), int16_t(w - 1), int16_t(v - n), 7);
    }
  }
  zfmx2::SetActivePage(remembered);
}

void DrawBlockOnPages(uint8_t b, int16_t x0, int16_t y0) {
  if (uint16_t(y0) > 32752) return;
  const uint16_t remembered = VideoState.ActivePage;
  const uint16_t w = VideoState.ScreenWidth, h = VideoState.ScreenHeight;
  const uint8_t* block = platform::MemAt(platform::FarPtr(torvel09::BlockMemory, uint16_t(b * 256)));
  for (uint16_t p = 0; p < VideoState.PageCount; ++p) {
    zfmx2::SetActivePage(p);
    for (int plane = 0; plane < 4; ++plane) {
      for (int x = plane; x < 16; x += 4) {
        for (int y = 0; y < 16; ++y) {
          const uint16_t px = uint16_t(x0 + x), py = uint16_t(y0 + y);
          if (px < w && py < h) VideoState.PutPixel(px, py, block[y * 16 + x]);
        }
      }
    }
  }
  zfmx2::SetActivePage(remembered);
}

namespace {

// Copies between page p's rectangle and its record; `save` reads the page, else writes it.
void CopyPointerArea(uint16_t p, bool save) {
  PointerBackgroundRec& rec = PointerBackground[p];
  const uint16_t rows = uint16_t(rec.y2 - rec.y1 + 1);
  const uint16_t a0 = uint16_t(VideoState.PageOffsets[p] + VideoState.LineOffsets[rec.y1] + rec.x1 / 4);
  uint32_t next = 0;
  for (int q = 0; q < 4; ++q) {
    if (save)
      platform::OutW(0x3CE, uint16_t(0x0004 + q * 256));
    else
      platform::OutW(0x3C4, uint16_t(0x0002 + (1 << q) * 256));
    int x = rec.x1 & ~3;
    while ((x & 3) != q) ++x;
    // Unchained, a read returns the read-map plane's byte, so the save takes the bytes from that
    // plane and sets the latches once, at the end, as its last read leaves them.
    const platform::vga::VgaState& card = platform::vga::State();
    const bool direct = save && (card.seq[4] & 0x08) == 0;
    const uint8_t* const readPlane = card.planes[card.gc[4] & 3];
    uint16_t a = a0;
    int32_t lastRead = -1;
    for (; x <= rec.x2; x += 4, ++a) {
      for (uint16_t y = 0; y < rows; ++y) {
        const uint16_t at = uint16_t(a + y * VideoState.BytesPerLine);
        if (!save) {
          platform::vga::WriteVideo(at, rec.data[next++]);
        } else if (direct) {
          rec.data[next++] = readPlane[at];
          lastRead = at;
        } else {
          rec.data[next++] = platform::vga::ReadVideo(at);
        }
      }
    }
    if (lastRead >= 0) (void)platform::vga::ReadVideo(uint16_t(lastRead));
  }
  if (save)
    VideoState.ReadPlane = zfmx2::kNoPlane;
  else
    VideoState.WritePlane = zfmx2::kNoPlane;
}

// Rows that fit in a record for a rectangle of this width; a taller area is cut at the bottom.
int16_t RowsThatFit(uint16_t p, int16_t x1, int16_t x2) {
  const int32_t columns = (x2 - (x1 & ~3)) + 1;
  const int32_t rows = int32_t(PointerBackground[p].data.size()) / (columns < 1 ? 1 : columns);
  return int16_t(rows > 32767 ? 32767 : rows);
}

}  // namespace

void SavePointerArea(uint16_t p, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (p >= kMaxPointerPages) return;
  const int16_t w = int16_t(VideoState.ScreenWidth), h = int16_t(VideoState.ScreenHeight);
  if (x1 < 0) x1 = 0;
  if (y1 < 0) y1 = 0;
  if (x2 >= w) x2 = int16_t(w - 1);
  if (y2 >= h) y2 = int16_t(h - 1);
  PointerBackgroundRec& rec = PointerBackground[p];
  rec.x1 = x1;
  rec.y1 = y1;
  rec.x2 = x2;
  rec.y2 = y2;
  if (x1 > x2 || y1 > y2) return;
  const int16_t fit = RowsThatFit(p, x1, x2);
  if (y2 - y1 + 1 > fit) rec.y2 = y2 = int16_t(y1 + fit - 1);
  if (y1 > y2) return;
  CopyPointerArea(p, true);
}

void RestorePointerArea(uint16_t p) {
  if (p >= kMaxPointerPages) return;
  const PointerBackgroundRec& rec = PointerBackground[p];
  if (rec.x1 > rec.x2 || rec.y1 > rec.y2) return;
  CopyPointerArea(p, false);
}

void RemovePointer() {
  if (!MousePresent) return;
  for (uint16_t p = 0; p < VideoState.PageCount && p < kMaxPointerPages; ++p)
    if (PointerSaved[p]) RestorePointerArea(p);
  for (bool& s : PointerSaved) s = false;
}

void ShowActualBlock(uint8_t b) {
  if (!MousePresent) return;
  for (uint16_t p = 0; p < VideoState.PageCount && p < kMaxPointerPages; ++p)
    if (PointerSaved[p]) RestorePointerArea(p);
  DrawBlockOnPages(b, 0, int16_t(VideoState.ScreenHeight - 16));
  for (bool& s : PointerSaved) s = false;
}

}  // namespace q7
