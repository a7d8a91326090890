// Written as the card is described, one scan line and one pixel at a time, apart from the fast
// routine's latched registers and lookup tables, so that it checks them.
#include "scanout_reference.h"

#include "platform/vga/vga.h"

namespace modexkit::platform::scanout::reference {

namespace {

using vga::gCard;

// Line compare counts in pairs of scan lines when this bit is set.
uint32_t VerticalDivider() { return (gCard.crtc[0x17] & 0x04) ? 2u : 1u; }

// A zero mask leaves its bit out; ScanOut uses that for line compare, whose bit 9 sits in register
// 9 instead of the overflow register.
uint32_t TenBits(uint8_t low, uint8_t overflow, uint8_t bit8, uint8_t bit9) {
  return low | ((overflow & bit8) ? 0x100u : 0u) | ((overflow & bit9) ? 0x200u : 0u);
}

uint32_t DotsPerChar() { return (gCard.seq[1] & 0x01) ? 8u : 9u; }
bool Graphics() { return (gCard.gc[6] & 0x01) != 0; }

// Scan lines per pixel row of the picture: a graphics row spans the character height times the
// double-scan factor; text shows every scan line (double scan still repeats them).
uint32_t LinesPerEmittedRow() {
  const uint32_t dbl = (gCard.crtc[9] & 0x80) ? 2u : 1u;
  return Graphics() ? ((gCard.crtc[9] & 0x1Fu) + 1u) * dbl : dbl;
}

// The CRT controller's memory address counter as it reaches the planes.
uint16_t MapAddress(uint32_t ma, uint32_t rowScan) {
  // Doubleword mode comes first, then word mode, then plain bytes. The bits shifted out at the top
  // return at the bottom: in doubleword mode counter 4001h becomes 0005h after the cut to 16 bits.
  const uint8_t mode = gCard.crtc[0x17];
  uint32_t a;
  if (gCard.crtc[0x14] & 0x40) {
    a = (ma << 2) | ((ma >> 14) & 3);
  } else if (!(mode & 0x40)) {
    a = (ma << 1) | ((mode & 0x20) ? (ma >> 15) & 1 : (ma >> 13) & 1);
  } else {
    a = ma;
  }
  // With these mode bits clear, row scan bits 0 and 1 replace address bits 13 and 14, which
  // interleaves the rows in memory.
  if (!(mode & 0x01)) a = (a & ~0x2000u) | ((rowScan & 1u) << 13);
  if (!(mode & 0x02)) a = (a & ~0x4000u) | ((rowScan & 2u) << 13);
  return uint16_t(a);
}

// Sequencer held in reset, screen switched off, or the attribute index without its palette-enable
// bit.
bool Blanked() { return (gCard.seq[0] & 3) != 3 || (gCard.seq[1] & 0x20) || !(gCard.attrIndex & 0x20); }

// A 4-bit attribute through the attribute controller's palette to a DAC index.
uint8_t AttributeColor(uint8_t c) {
  const uint8_t* a = gCard.attr;
  uint8_t p = a[c & 15] & 0x3F;
  // Attribute mode bit 7 takes index bits 4 and 5 from the colour select register instead of the
  // palette; bits 6 and 7 come from there in either case.
  if (a[0x10] & 0x80) p = uint8_t((p & 0x0F) | ((a[0x14] & 0x03) << 4));
  return uint8_t(p | ((a[0x14] & 0x0C) << 4));
}

}  // namespace

// Walks every displayed scan line so that the address counters advance even on lines that emit no
// row. A blanked screen keeps its size but is all index 0 and black, whatever the DAC holds.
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
    // Rows are filled by character count, so the geometry's width must be 4, 8 or the cell width
    // times chars for out to stay in its row.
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
          // Plane 2 keeps 32 bytes for each character, however many rows the cell shows.
          const uint8_t glyph = planes[2][(code * 32u + rowScan) & 0xFFFFu];
          // With blinking enabled, attribute bit 7 is no longer part of the background; the
          // character is drawn steadily lit.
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
    // The matching line has already been drawn from the old address; the restart at address 0
    // begins on the next one. The continue keeps the normal advance from moving the fresh
    // counters.
    if (line == lcLine) {
      ma = 0;
      rowScan = 0;
      repeat = 0;
      continue;
    }
    // With maxScan 1 and no double scan, the address grows by stride after every second line.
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

}  // namespace modexkit::platform::scanout::reference
