// What the row-by-row sprite passes of every instruction set share: the drawing modes they
// take and the row layout of a pass's columns. Kept in an unnamed namespace so that each
// version's copy is compiled for its own instruction set and none leaks into another.
#pragma once
#include <climits>
#include <cstdint>

#include "sprite_raster.h"

namespace torvel09::raster {
namespace {

enum class Tex { Sheet, Block };  // 256-byte image rows, or a 16 x 16 block
enum class Col { Plain, Remap };
enum class Out { Shade, Opaque, Raw };  // shade rule, 255 only transparent, none

// The pass loop of a drawing mode: Loop<T, Interp, C, P>::Run, or nullptr for a mode that has
// none (4-bit images go to the span loops).
template <template <Tex, bool, Col, Out> class Loop>
PassFn PassFor(uint8_t mode) {
  switch (mode) {
    case 0x00:
      return Loop<Tex::Sheet, false, Col::Plain, Out::Shade>::Run;
    case 0x01:
    case 0x09:
      return Loop<Tex::Sheet, true, Col::Plain, Out::Shade>::Run;
    case 0x02:
    case 0x0A:
      return Loop<Tex::Sheet, false, Col::Remap, Out::Shade>::Run;
    case 0x03:
    case 0x0B:
      return Loop<Tex::Sheet, true, Col::Remap, Out::Shade>::Run;
    case 0x08:
      return Loop<Tex::Sheet, false, Col::Plain, Out::Opaque>::Run;
    case 0x10:
      return Loop<Tex::Block, false, Col::Plain, Out::Shade>::Run;
    case 0x11:
      return Loop<Tex::Block, true, Col::Plain, Out::Shade>::Run;
    case 0x12:
      return Loop<Tex::Block, false, Col::Remap, Out::Shade>::Run;
    case 0x13:
      return Loop<Tex::Block, true, Col::Remap, Out::Shade>::Run;
    case 0x80:
      return Loop<Tex::Sheet, false, Col::Plain, Out::Raw>::Run;
    case 0x90:
      return Loop<Tex::Block, false, Col::Plain, Out::Raw>::Run;
    default:
      return nullptr;
  }
}

// Texel positions must fit the lanes' index arithmetic, and a texel's dword the memory.
inline bool TexelsFit(const SpanContext& s) {
  return s.limitU > 0 && s.limitV > 0 && s.limitU <= 256 && s.limitV <= 256 &&
         s.image + 0x10000 + 4 <= s.memoryEnd;
}

// The passes draw a row of columns with one store, so every column's bytes must lie on the same
// rows: byte (m, y) = k + y * bpl + m. False when they do not; `any` tells whether some column
// has pixels at all (k is then set).
inline bool SharedRows(const ColumnSpan* cols, uint32_t n, uint32_t bpl, uint16_t& k, bool& any) {
  any = false;
  k = 0;
  for (uint32_t m = 0; m < n; ++m) {
    const ColumnSpan& c = cols[m];
    if (c.ytop > c.ybot) continue;
    const uint16_t km = uint16_t(c.ofs - uint32_t(c.ytop) * bpl - m);
    if (any && km != k) return false;
    k = km;
    any = true;
  }
  return true;
}

// A pass's last screen read as the span loops leave it: the lowest read of the right-most
// column that read. Groups of columns report theirs from left to right.
struct LastRead {
  int32_t column = -1, row = 0;
  uint8_t value = 0;
  // The group of L columns from m0: each lane's lowest read row (negative: none) and its value.
  template <uint32_t L, class Value>
  void Group(uint32_t m0, const int32_t (&rows)[L], const Value (&values)[L]) {
    for (int l = int(L) - 1; l >= 0; --l) {
      if (rows[l] >= 0) {
        column = int32_t(m0) + l;
        row = rows[l];
        value = uint8_t(values[l]);
        return;
      }
    }
  }
  // Into the pass's context, whose rows start at byte k, bpl bytes apart.
  void Flush(SpanContext& s, uint16_t k, uint32_t bpl) {
    if (column < 0) return;
    s.readThisPass = true;
    s.lastRead = uint16_t(k + uint32_t(row) * bpl + uint32_t(column));
    s.lastValue = value;
    column = -1;
  }
};

// The lanes of a group of L columns from m0 on: rows top..bot, and the texture position and
// dither index as if the column started at row 0; a column without pixels (or past the last)
// gets an empty range and zeros. ymin..ymax spans the lanes' rows (empty when none has any).
template <uint32_t L>
struct GroupLanes {
  alignas(64) int32_t top[L], bot[L], ub[L], vb[L], db[L];
  int32_t ymin = INT_MAX, ymax = INT_MIN;
  GroupLanes(const ColumnSpan* cols, uint32_t n, uint32_t m0, uint32_t dudy, uint32_t dvdy) {
    for (uint32_t l = 0; l < L; ++l) {
      const uint32_t m = m0 + l;
      if (m >= n || cols[m].ytop > cols[m].ybot) {
        top[l] = INT_MAX;
        bot[l] = INT_MIN;
        ub[l] = vb[l] = db[l] = 0;
        continue;
      }
      const ColumnSpan& c = cols[m];
      top[l] = c.ytop;
      bot[l] = c.ybot;
      ub[l] = int32_t(uint32_t(c.U) - uint32_t(c.ytop) * dudy);
      vb[l] = int32_t(uint32_t(c.V) - uint32_t(c.ytop) * dvdy);
      db[l] = int32_t(c.dither) - 4 * c.ytop;
      if (c.ytop < ymin) ymin = c.ytop;
      if (c.ybot > ymax) ymax = c.ybot;
    }
  }
};

// Whether a group's rows may be drawn one after another, as the span loops draw its columns:
// no two of its columns meet on one byte. Columns spread over less than a line cannot meet,
// unless the rows run round the 64 KB plane; a clip past the screen's edge breaks either.
template <uint32_t L>
inline bool RowsApart(const GroupLanes<L>& g, uint32_t bpl) {
  int32_t first = -1, last = -1;
  for (uint32_t l = 0; l < L; ++l) {
    if (g.top[l] > g.bot[l]) continue;
    if (first < 0) first = int32_t(l);
    last = int32_t(l);
  }
  const uint32_t spread = uint32_t(last - first);
  return spread < bpl && uint64_t(uint32_t(g.ymax - g.ymin)) * bpl + spread < 0x10000;
}

}  // namespace
}  // namespace torvel09::raster
