#include "vga/scanout.h"

#include <cstdio>

#include "vga/vga.h"

namespace modexkit::platform::scanout {

namespace {

using vga::gCard;

// Clock selects 2 and 3 are the feature connector's external clocks; this card has none
// fitted and runs them from the 25.175 MHz oscillator.
uint32_t MasterClockHz() { return ((gCard.misc >> 2) & 3) == 1 ? 28322000u : 25175000u; }

uint32_t VerticalDivider() { return (gCard.crtc[0x17] & 0x04) ? 2u : 1u; }

uint32_t TenBits(uint8_t low, uint8_t overflow, uint8_t bit8, uint8_t bit9) {
  return low | ((overflow & bit8) ? 0x100u : 0u) | ((overflow & bit9) ? 0x200u : 0u);
}

uint32_t DotsPerChar() { return (gCard.seq[1] & 0x01) ? 8u : 9u; }
bool Graphics() { return (gCard.gc[6] & 0x01) != 0; }
bool Colors256() { return (gCard.gc[5] & 0x40) != 0; }

// Scan lines per pixel row of the picture: a graphics row spans the character height times the
// double-scan factor; text shows every scan line (double scan still repeats them).
uint32_t LinesPerEmittedRow() {
  const uint32_t dbl = (gCard.crtc[9] & 0x80) ? 2u : 1u;
  return Graphics() ? ((gCard.crtc[9] & 0x1Fu) + 1u) * dbl : dbl;
}

// The CRT controller's memory address counter as it reaches the planes.
uint16_t MapAddress(uint32_t ma, uint32_t rowScan) {
  const uint8_t mode = gCard.crtc[0x17];
  uint32_t a;
  if (gCard.crtc[0x14] & 0x40) {
    a = (ma << 2) | ((ma >> 14) & 3);
  } else if (!(mode & 0x40)) {
    a = (ma << 1) | ((mode & 0x20) ? (ma >> 15) & 1 : (ma >> 13) & 1);
  } else {
    a = ma;
  }
  if (!(mode & 0x01)) a = (a & ~0x2000u) | ((rowScan & 1u) << 13);
  if (!(mode & 0x02)) a = (a & ~0x4000u) | ((rowScan & 2u) << 13);
  return uint16_t(a);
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
  if (a[0x10] & 0x80) p = uint8_t((p & 0x0F) | ((a[0x14] & 0x03) << 4));
  return uint8_t(p | ((a[0x14] & 0x0C) << 4));
}

using u128 = unsigned __int128;

uint64_t DotsAt(const Timing& t, uint64_t micros) { return uint64_t(u128(micros) * t.dotClockHz / 1000000u); }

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
  t.dotsPerLine = (c[0] + 5u) * DotsPerChar();
  t.displayDots = (c[1] + 1u) * DotsPerChar();
  const uint32_t div = VerticalDivider();
  t.linesPerFrame = (TenBits(c[6], c[7], 0x01, 0x20) + 2u) * div;
  t.displayLines = (TenBits(c[0x12], c[7], 0x02, 0x40) + 1u) * div;
  t.retraceStart = TenBits(c[0x10], c[7], 0x04, 0x80) * div;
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
  g.width = int(g.colors256 ? chars * 4 : chars * (g.graphics ? 8 : DotsPerChar()));
  const uint32_t per = LinesPerEmittedRow();
  g.height = int((t.displayLines + per - 1) / per);
  const uint32_t lineBytes = c[0x13] * 2u * AddressUnit();
  const uint32_t screenBytes = lineBytes * uint32_t(g.graphics ? g.height : g.height / (c[9] % 32 + 1));
  g.pages = screenBytes ? int(0x10000u / screenBytes) : 0;
  g.refreshHz = t.RefreshHz();
  return g;
}

Picture ScanOut() {
  const Geometry g = CurrentGeometry();
  const Timing t = CurrentTiming();
  const uint8_t* c = gCard.crtc;
  Picture pic;
  pic.width = g.width;
  pic.height = g.height;
  pic.index.assign(size_t(g.width) * size_t(g.height), 0);
  pic.rgb.assign(pic.index.size() * 3, 0);
  if (Blanked()) return pic;

  const uint32_t chars = c[1] + 1u;
  const uint32_t stride = c[0x13] * 2u;
  const uint32_t maxScan = c[9] & 0x1Fu;
  const uint32_t dbl = (c[9] & 0x80) ? 2u : 1u;
  const uint32_t per = LinesPerEmittedRow();
  const uint32_t lineCompare = TenBits(c[0x18], c[7], 0x10, 0x00) | ((c[9] & 0x40) ? 0x200u : 0u);
  const uint32_t lcLine = lineCompare * VerticalDivider();
  const uint32_t start = (uint32_t(c[0x0C]) << 8) | c[0x0D];
  const auto& planes = gCard.planes;
  const uint8_t mask = gCard.dacMask;

  uint32_t ma = start, rowScan = 0, repeat = 0;
  for (uint32_t line = 0; line < t.displayLines; ++line) {
    if (line % per == 0 && int(line / per) < g.height) {
      uint8_t* out = &pic.index[size_t(line / per) * size_t(g.width)];
      if (g.colors256) {
        for (uint32_t ch = 0; ch < chars; ++ch) {
          const uint16_t a = MapAddress(ma + ch, rowScan);
          for (int p = 0; p < 4; ++p) *out++ = uint8_t(planes[p][a] & mask);
        }
      } else if (g.graphics) {
        for (uint32_t ch = 0; ch < chars; ++ch) {
          const uint16_t a = MapAddress(ma + ch, rowScan);
          for (int bit = 7; bit >= 0; --bit) {
            uint8_t v = 0;
            for (int p = 0; p < 4; ++p) v |= uint8_t(((planes[p][a] >> bit) & 1) << p);
            *out++ = uint8_t(AttributeColor(v & gCard.attr[0x12]) & mask);
          }
        }
      } else {
        const uint32_t cell = DotsPerChar();
        for (uint32_t ch = 0; ch < chars; ++ch) {
          const uint16_t a = MapAddress(ma + ch, rowScan);
          const uint8_t code = planes[0][a], at = planes[1][a];
          const uint8_t glyph = planes[2][(code * 32u + rowScan) & 0xFFFFu];
          const uint8_t bg = (gCard.attr[0x10] & 0x08) ? (at >> 4) & 7 : at >> 4;
          for (uint32_t x = 0; x < cell; ++x) {
            bool on;
            if (x < 8)
              on = (glyph >> (7 - x)) & 1;
            else
              on = (gCard.attr[0x10] & 0x04) && code >= 0xC0 && code <= 0xDF && (glyph & 1);
            *out++ = uint8_t(AttributeColor(on ? at & 15 : bg) & mask);
          }
        }
      }
    }
    if (line == lcLine) {
      ma = 0;
      rowScan = 0;
      repeat = 0;
      continue;
    }
    if (++repeat == dbl) {
      repeat = 0;
      if (rowScan == maxScan) {
        rowScan = 0;
        ma += stride;
      } else {
        ++rowScan;
      }
    }
  }
  for (size_t i = 0; i < pic.index.size(); ++i) {
    const uint8_t* d = gCard.dac[pic.index[i]];
    pic.rgb[i * 3 + 0] = Widen(d[0]);
    pic.rgb[i * 3 + 1] = Widen(d[1]);
    pic.rgb[i * 3 + 2] = Widen(d[2]);
  }
  return pic;
}

uint8_t InputStatus(uint64_t micros) {
  const Timing t = CurrentTiming();
  const uint64_t frameDots = uint64_t(t.dotsPerLine) * t.linesPerFrame;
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
  return MicrosAtOrAfter(t, in < rs ? frameStart + rs : frameStart + frameDots + rs);
}

uint64_t NextFrameMicros(uint64_t micros) {
  const Timing t = CurrentTiming();
  const uint64_t frameDots = uint64_t(t.dotsPerLine) * t.linesPerFrame;
  const uint64_t d = DotsAt(t, micros);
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
