// What the emulated VGA sends to the monitor, derived from its registers the way the card
// derives it: geometry from the display-end registers, pixels through the CRT controller's
// address counter, timing (refresh, retrace) from the dot clock and the totals.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform::scanout {

struct Timing {
  uint32_t dotClockHz = 0;     // after the clocking mode's halving
  uint32_t dotsPerLine = 0;    // horizontal total in dots
  uint32_t displayDots = 0;    // dots of a line that show pixels
  uint32_t linesPerFrame = 0;  // vertical total in scan lines
  uint32_t displayLines = 0;   // scan lines that show pixels
  uint32_t retraceStart = 0;   // first scan line of the vertical retrace
  uint32_t retraceLines = 0;
  double RefreshHz() const;
  uint64_t FrameMicros() const;  // rounded
};

struct Geometry {
  int width = 0, height = 0;  // pixels shown: columns and pixel rows (double scan counted once)
  bool graphics = false;      // false: alphanumeric (text) mode
  bool colors256 = false;
  bool chained = false;  // chain-4 (linear layout) rather than four separate planes
  int pages = 0;         // whole screens that fit in video memory at this line offset
  double refreshHz = 0;
};

Timing CurrentTiming();
Geometry CurrentGeometry();

// A picture as scanned out: per pixel the DAC index and the 8-bit RGB it shows as.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> index;  // width × height
  std::vector<uint8_t> rgb;    // width × height × 3
  uint8_t IndexAt(int x, int y) const { return index[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture ScanOut();
// The same into `into`, whose buffers are kept: a caller that scans out every frame into the
// same picture allocates nothing once the mode is set.
void ScanOut(Picture& into);

// A 6-bit DAC component as the 8-bit intensity it shows as: 0 stays 0, 3Fh becomes FFh.
inline uint8_t Widen(uint8_t v) { return uint8_t(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

// Input status 1 at emulated time `micros`: bit 3 in vertical retrace, bit 0 outside the
// displayed area.
uint8_t InputStatus(uint64_t micros);
// The first moment at or after `micros` at which the vertical retrace is in progress.
uint64_t NextRetraceMicros(uint64_t micros);
// The start of the next frame (the first displayed line) strictly after `micros`.
uint64_t NextFrameMicros(uint64_t micros);

// "400x300 planar, 2 pages, 73.0 Hz" (or "720x400 text, 70.1 Hz"); plain ASCII, so that every
// window manager and locale shows the title.
std::string Describe(const Geometry& g);

}  // namespace modexkit::platform::scanout
