#include "vga/scanout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "vga/vga.h"

namespace modexkit::platform::scanout {

namespace {

using vga::gCard;
using vga::kPlaneSize;

// Clock selects 2 and 3 are the feature connector's external clocks; this card has none
// fitted and runs them from the 25.175 MHz oscillator.
uint32_t MasterClockHz() { return ((gCard.misc >> 2) & 3) == 1 ? 28322000u : 25175000u; }

// With this bit set the vertical counter runs at half rate, so the vertical registers count pairs
// of scan lines.
uint32_t VerticalDivider() { return (gCard.crtc[0x17] & 0x04) ? 2u : 1u; }

// Joins a register's low eight bits with bits 8 and 9 from the overflow register: 8Fh with
// overflow 1Fh and masks 02h and 40h gives 18Fh, or 399.
uint32_t TenBits(uint8_t low, uint8_t overflow, uint8_t bit8, uint8_t bit9) {
  return low | ((overflow & bit8) ? 0x100u : 0u) | ((overflow & bit9) ? 0x200u : 0u);
}

uint32_t DotsPerChar() { return (gCard.seq[1] & 0x01) ? 8u : 9u; }
bool Graphics() { return (gCard.gc[6] & 0x01) != 0; }
bool Colors256() { return (gCard.gc[5] & 0x40) != 0; }

// Scan lines per pixel row of the picture: a graphics row spans the character height times the
// double-scan factor; text shows every scan line (double scan still repeats them).
uint32_t LinesPerEmittedRow() {
  // Register 9 at 41h gives 2 lines per graphics row, so 400 scan lines make 200 pixel rows.
  const uint32_t dbl = (gCard.crtc[9] & 0x80) ? 2u : 1u;
  return Graphics() ? ((gCard.crtc[9] & 0x1Fu) + 1u) * dbl : dbl;
}

uint32_t AddressUnit() {
  if (gCard.crtc[0x14] & 0x40) return 4;
  return (gCard.crtc[0x17] & 0x40) ? 1 : 2;
}

bool Blanked() { return (gCard.seq[0] & 3) != 3 || (gCard.seq[1] & 0x20) || !(gCard.attrIndex & 0x20); }

// A 4-bit attribute through the attribute controller's palette to a DAC index.
uint8_t AttributeColor(uint8_t c) {
  const uint8_t* a = gCard.attr;
  uint8_t p = a[c & 15] & 0x3F;
  // Colour select can replace palette bits 4 and 5, and it supplies bits 6 and 7 in either case:
  // entry 3Fh with select 05h becomes 5Fh.
  if (a[0x10] & 0x80) p = uint8_t((p & 0x0F) | ((a[0x14] & 0x03) << 4));
  return uint8_t(p | ((a[0x14] & 0x0C) << 4));
}

using u128 = unsigned __int128;

uint64_t DotsAt(const Timing& t, uint64_t micros) { return uint64_t(u128(micros) * t.dotClockHz / 1000000u); }

// Rounds up so that DotsAt of the result has reached `dots`; rounding down could name a moment
// just before the event.
uint64_t MicrosAtOrAfter(const Timing& t, uint64_t dots) {
  const u128 num = u128(dots) * 1000000u;
  return uint64_t((num + t.dotClockHz - 1) / t.dotClockHz);
}

bool InRetrace(const Timing& t, uint64_t dotInFrame) {
  const uint64_t line = dotInFrame / t.dotsPerLine;
  const uint64_t end = uint64_t(t.retraceStart) + t.retraceLines;
  if (line >= t.retraceStart && line < end) return true;
  return end > t.linesPerFrame && line < end - t.linesPerFrame;  // a retrace running into the next frame
}

}  // namespace

double Timing::RefreshHz() const {
  const double frame = double(dotsPerLine) * linesPerFrame;
  return frame > 0 ? dotClockHz / frame : 0.0;
}

uint64_t Timing::FrameMicros() const {
  return uint64_t(double(dotsPerLine) * linesPerFrame * 1e6 / dotClockHz + 0.5);
}

Timing CurrentTiming() {
  const uint8_t* c = gCard.crtc;
  Timing t;
  const bool halved = (gCard.seq[1] & 0x08) != 0;
  t.dotClockHz = MasterClockHz() / (halved ? 2 : 1);
  // The register holds the total less five characters: 5Fh means 100 characters, or 800 dots at 8
  // each.
  t.dotsPerLine = (c[0] + 5u) * DotsPerChar();
  t.displayDots = (c[1] + 1u) * DotsPerChar();
  const uint32_t div = VerticalDivider();
  t.linesPerFrame = (TenBits(c[6], c[7], 0x01, 0x20) + 2u) * div;
  t.displayLines = (TenBits(c[0x12], c[7], 0x02, 0x40) + 1u) * div;
  t.retraceStart = TenBits(c[0x10], c[7], 0x04, 0x80) * div;
  // The end register holds only the low four bits of the end line, so the length is a difference
  // modulo 16: start 19Ch and end 8Eh give 2 lines. Equal low bits mean a full 16.
  uint32_t len = (c[0x11] - TenBits(c[0x10], c[7], 0x04, 0x80)) & 15u;
  t.retraceLines = (len == 0 ? 16u : len) * div;
  // A retrace start past the vertical total never comes on a real card; this one gives it at
  // the last line, so a program waiting for it cannot hang.
  if (t.retraceStart >= t.linesPerFrame) t.retraceStart = t.linesPerFrame - 1;
  return t;
}

Geometry CurrentGeometry() {
  Geometry g;
  const uint8_t* c = gCard.crtc;
  const Timing t = CurrentTiming();
  g.graphics = Graphics();
  g.colors256 = g.graphics && Colors256();
  g.chained = (gCard.seq[4] & 0x08) != 0;
  const uint32_t chars = c[1] + 1u;
  // A 256-colour pixel is two dots wide, so 80 characters give 320 pixels.
  g.width = int(g.colors256 ? chars * 4 : chars * (g.graphics ? 8 : DotsPerChar()));
  const uint32_t per = LinesPerEmittedRow();
  // Rounded up because ScanOut emits a row at its first scan line, even if the display ends
  // partway through it.
  g.height = int((t.displayLines + per - 1) / per);
  const uint32_t lineBytes = c[0x13] * 2u * AddressUnit();
  // Text height is in scan lines, so it is divided by the character height to get rows. An offset
  // of 28h with 200 graphics rows takes 64000 bytes in doubleword mode, one page, but 16000 in
  // byte mode, four pages.
  const uint32_t screenBytes = lineBytes * uint32_t(g.graphics ? g.height : g.height / (c[9] % 32 + 1));
  g.pages = screenBytes ? int(0x10000u / screenBytes) : 0;
  g.refreshHz = t.RefreshHz();
  return g;
}

namespace {

// What the CRT controller's address counter and the attribute controller use, latched once per
// frame: the card takes them at the start of a frame and the emulated CPU does not run while a
// frame is scanned out, so no pixel of it can see them change.
struct Latched {
  uint32_t chars, stride, maxScan, dbl, per, lcLine, start, cell;
  bool dword, byteMode, wrap15, sub13, sub14;
  bool colors256, graphics, lineGraphics, blink;
  uint32_t mask32;
  uint8_t colourOf[16];  // a 4-bit attribute (after the plane enable in graphics) as its DAC index
  uint32_t rgbOf[256];   // a DAC index as its widened RGB, red in the low byte
};

Latched Latch(const Geometry& g) {
  const uint8_t* c = gCard.crtc;
  Latched l{};
  l.chars = c[1] + 1u;
  l.stride = c[0x13] * 2u;
  l.maxScan = c[9] & 0x1Fu;
  l.dbl = (c[9] & 0x80) ? 2u : 1u;
  l.per = LinesPerEmittedRow();
  const uint32_t lineCompare = TenBits(c[0x18], c[7], 0x10, 0x00) | ((c[9] & 0x40) ? 0x200u : 0u);
  l.lcLine = lineCompare * VerticalDivider();
  l.start = (uint32_t(c[0x0C]) << 8) | c[0x0D];
  l.cell = DotsPerChar();
  l.dword = (c[0x14] & 0x40) != 0;
  l.byteMode = (c[0x17] & 0x40) != 0;
  l.wrap15 = (c[0x17] & 0x20) != 0;
  l.sub13 = !(c[0x17] & 0x01);
  l.sub14 = !(c[0x17] & 0x02);
  l.colors256 = g.colors256;
  l.graphics = g.graphics;
  l.lineGraphics = (gCard.attr[0x10] & 0x04) != 0;
  l.blink = (gCard.attr[0x10] & 0x08) != 0;
  const uint8_t mask = gCard.dacMask;
  l.mask32 = mask * 0x01010101u;
  const uint8_t enable = g.graphics ? gCard.attr[0x12] : 0x0F;
  for (uint8_t v = 0; v < 16; ++v) l.colourOf[v] = uint8_t(AttributeColor(v & enable) & mask);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* d = gCard.dac[i];
    l.rgbOf[i] = Widen(d[0]) | uint32_t(Widen(d[1])) << 8 | uint32_t(Widen(d[2])) << 16;
  }
  return l;
}

// The plane address of each character of a scan line: MapAddress for ma, ma + 1, ...
void RowAddresses(const Latched& l, uint32_t ma, uint32_t rowScan, uint16_t* addr) {
  uint32_t keep = 0xFFFFu, set = 0;
  if (l.sub13) keep &= ~0x2000u, set |= (rowScan & 1u) << 13;
  if (l.sub14) keep &= ~0x4000u, set |= (rowScan & 2u) << 13;
  const uint32_t low = l.wrap15 ? 15 : 13;
  for (uint32_t ch = 0; ch < l.chars; ++ch) {
    const uint32_t m = ma + ch;
    uint32_t a;
    if (l.dword)
      a = (m << 2) | ((m >> 14) & 3);
    else if (!l.byteMode)
      a = (m << 1) | ((m >> low) & 1);
    else
      a = m;
    addr[ch] = uint16_t((a & keep) | set);
  }
}

// n characters of 256-colour memory, four pixels each, one from each plane, from plane addresses
// kStep apart: 1 for consecutive addresses, 4 for chain-4 memory in doubleword mode.
template <uint32_t kStep>
void Interleave(uint32_t from, uint32_t n, uint32_t mask32, uint8_t* out) {
  const uint8_t* p0 = gCard.planes[0] + from;
  const uint8_t* p1 = gCard.planes[1] + from;
  const uint8_t* p2 = gCard.planes[2] + from;
  const uint8_t* p3 = gCard.planes[3] + from;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t k = kStep * i;
    const uint32_t v =
        (p0[k] | uint32_t(p1[k]) << 8 | uint32_t(p2[k]) << 16 | uint32_t(p3[k]) << 24) & mask32;
    std::memcpy(out + 4 * i, &v, 4);
  }
}

// Each bit of a byte as a byte of its own, the leftmost pixel (bit 7) first in memory.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t k = 0; k < 8; ++k) t[b] |= uint64_t((b >> (7 - k)) & 1) << (8 * k);
  return t;
}();

void EmitRow(const Latched& l, uint32_t ma, uint32_t rowScan, uint8_t* out) {
  const auto& planes = gCard.planes;
  if (l.colors256 && l.byteMode && !l.dword && !l.sub13 && !l.sub14) {
    // Consecutive addresses: the common case of the unchained modes, at most one wrap past 64K.
    const uint32_t from = ma & 0xFFFFu, first = std::min(l.chars, kPlaneSize - from);
    Interleave<1>(from, first, l.mask32, out);
    Interleave<1>(0, l.chars - first, l.mask32, out + 4 * first);
    return;
  }
  if (l.colors256 && l.dword && !l.sub13 && !l.sub14) {
    // Address 4m + m / 4000h for counter value m: every fourth byte, in runs of 4000h values.
    for (uint32_t ch = 0; ch < l.chars;) {
      const uint32_t m = (ma + ch) & 0xFFFFu, run = std::min(l.chars - ch, 0x4000u - (m & 0x3FFFu));
      Interleave<4>(((m & 0x3FFFu) << 2) | (m >> 14), run, l.mask32, out + 4 * ch);
      ch += run;
    }
    return;
  }
  uint16_t addr[256];
  RowAddresses(l, ma, rowScan, addr);
  if (l.colors256) {
    for (uint32_t ch = 0; ch < l.chars; ++ch) {
      const uint16_t a = addr[ch];
      const uint32_t v = (planes[0][a] | uint32_t(planes[1][a]) << 8 | uint32_t(planes[2][a]) << 16 |
                          uint32_t(planes[3][a]) << 24) &
                         l.mask32;
      std::memcpy(out + 4 * ch, &v, 4);
    }
  } else if (l.graphics) {
    for (uint32_t ch = 0; ch < l.chars; ++ch, out += 8) {
      const uint16_t a = addr[ch];
      const uint64_t v = kSpread[planes[0][a]] | kSpread[planes[1][a]] << 1 | kSpread[planes[2][a]] << 2 |
                         kSpread[planes[3][a]] << 3;
      for (int k = 0; k < 8; ++k) out[k] = l.colourOf[(v >> (8 * k)) & 15];
    }
  } else {
    for (uint32_t ch = 0; ch < l.chars; ++ch) {
      const uint16_t a = addr[ch];
      const uint8_t code = planes[0][a], at = planes[1][a];
      const uint8_t glyph = planes[2][(code * 32u + rowScan) & 0xFFFFu];
      const uint8_t fg = l.colourOf[at & 15], bg = l.colourOf[l.blink ? (at >> 4) & 7 : at >> 4];
      // Eight pixels at once: the background, and the foreground where the glyph has a bit.
      const uint64_t on = kSpread[glyph] * 0xFF, bg8 = bg * 0x0101010101010101u;
      const uint64_t eight = bg8 ^ ((bg8 ^ fg * 0x0101010101010101u) & on);
      std::memcpy(out, &eight, 8);
      if (l.cell == 9) out[8] = l.lineGraphics && code >= 0xC0 && code <= 0xDF && (glyph & 1) ? fg : bg;
      out += l.cell;
    }
  }
}

// A row of DAC indices as RGB through the frame's table.
void ExpandRgb(const uint8_t* index, size_t n, const uint32_t* rgbOf, uint8_t* rgb) {
  if (n == 0) return;
  // Four bytes stored per pixel, the next pixel's store overwriting the fourth; the last pixel
  // stores its three alone.
  for (size_t i = 0; i + 1 < n; ++i) std::memcpy(rgb + 3 * i, &rgbOf[index[i]], 4);
  std::memcpy(rgb + 3 * (n - 1), &rgbOf[index[n - 1]], 3);
}

}  // namespace

void ScanOut(Picture& pic) {
  const Geometry g = CurrentGeometry();
  const size_t n = size_t(g.width) * size_t(g.height);
  pic.width = g.width;
  pic.height = g.height;
  pic.index.resize(n);
  pic.rgb.resize(n * 3);
  if (Blanked()) {
    std::fill(pic.index.begin(), pic.index.end(), uint8_t(0));
    std::fill(pic.rgb.begin(), pic.rgb.end(), uint8_t(0));
    return;
  }
  const Latched l = Latch(g);
  const uint32_t displayLines = CurrentTiming().displayLines;
  const size_t w = size_t(g.width);
  uint32_t ma = l.start, rowScan = 0, repeat = 0;
  for (uint32_t line = 0; line < displayLines; ++line) {
    if (line % l.per == 0) {
      const size_t row = line / l.per;
      EmitRow(l, ma, rowScan, &pic.index[row * w]);
      ExpandRgb(&pic.index[row * w], w, l.rgbOf, &pic.rgb[row * w * 3]);
    }
    if (line == l.lcLine) {
      ma = 0;
      rowScan = 0;
      repeat = 0;
      continue;
    }
    if (++repeat == l.dbl) {
      repeat = 0;
      if (rowScan == l.maxScan) {
        rowScan = 0;
        ma += l.stride;
      } else {
        ++rowScan;
      }
    }
  }
}

Picture ScanOut() {
  Picture pic;
  ScanOut(pic);
  return pic;
}

uint8_t InputStatus(uint64_t micros) {
  const Timing t = CurrentTiming();
  const uint64_t frameDots = uint64_t(t.dotsPerLine) * t.linesPerFrame;
  // Frames are counted from time zero at the current timing, so a timing change can also shift the
  // position within the frame.
  const uint64_t in = DotsAt(t, micros) % frameDots;
  uint8_t v = 0;
  if (InRetrace(t, in)) v |= 0x08;
  if (in / t.dotsPerLine >= t.displayLines || in % t.dotsPerLine >= t.displayDots) v |= 0x01;
  return v;
}

uint64_t NextRetraceMicros(uint64_t micros) {
  const Timing t = CurrentTiming();
  const uint64_t frameDots = uint64_t(t.dotsPerLine) * t.linesPerFrame;
  const uint64_t d = DotsAt(t, micros);
  const uint64_t in = d % frameDots, frameStart = d - in;
  if (InRetrace(t, in)) return micros;
  const uint64_t rs = uint64_t(t.retraceStart) * t.dotsPerLine;
  // At or past this frame's retrace start but no longer in retrace, the next one is a frame later.
  return MicrosAtOrAfter(t, in < rs ? frameStart + rs : frameStart + frameDots + rs);
}

uint64_t NextFrameMicros(uint64_t micros) {
  const Timing t = CurrentTiming();
  const uint64_t frameDots = uint64_t(t.dotsPerLine) * t.linesPerFrame;
  const uint64_t d = DotsAt(t, micros);
  // A moment exactly on a frame start moves a whole frame ahead, which keeps the result strictly
  // later.
  return MicrosAtOrAfter(t, d - d % frameDots + frameDots);
}

std::string Describe(const Geometry& g) {
  char buf[96];
  if (!g.graphics) {
    std::snprintf(buf, sizeof buf, "%dx%d text, %.1f Hz", g.width, g.height, g.refreshHz);
  } else {
    std::snprintf(buf, sizeof buf, "%dx%d %s, %d page%s, %.1f Hz", g.width, g.height,
                  g.chained ? "linear" : "planar", g.pages, g.pages == 1 ? "" : "s", g.refreshHz);
  }
  return buf;
}

}  // namespace modexkit::platform::scanout
