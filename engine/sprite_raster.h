// The column-span loops of the sprite routines: one specialised loop per drawing mode, shared
// by DrawSpriteNew and DrawSpriteOld. A span walks one screen column downwards, stepping the
// texture position by the per-row increments and testing each texel against the image.
#pragma once
#include <cstdint>
#include <vector>

#include "sprite_setup.h"

namespace torvel09::raster {

// What a span needs besides its start: constants of the whole call, plus the plane of the pass.
struct SpanContext {
  const uint8_t* image;  // the image start in emulated memory
  const uint8_t* table;  // remap table or 16-colour palette
  const uint8_t* shade;  // shade table 0
  uint8_t threshold;     // ShadeThreshold
  int32_t limitU, limitV;
  int32_t dudy, dvdy;
  uint16_t bytesPerLine;
  bool stopAfterImage;       // a span may end once its texels have left the image
  const uint8_t* memoryEnd;  // the end of emulated memory
  // Direct plane access of the pass (see DirectPlanes below).
  uint8_t* plane;
  bool readThisPass;  // a screen pixel was read in this pass ...
  uint16_t lastRead;  // ... last at this offset ...
  uint8_t lastValue;  // ... and gave this value
};

using SpanFn = void (*)(SpanContext& s, uint16_t ofs, int32_t rows, int32_t U, int32_t V, unsigned dither);

// One column of a pass as the span loop would start it: rows ytop..ybot (none when ytop >
// ybot), the texture position and dither index at ytop, the byte there.
struct ColumnSpan {
  int32_t ytop, ybot;
  int32_t U, V;
  uint16_t ofs;
  uint8_t dither;
};

// Draws a pass's columns (one per byte, left to right) row by row, many columns at a time,
// with exactly the pixels and the read-back of the span loops; it may hand some columns to
// `span`, the pass's span loop. False, with nothing drawn, when the pass does not suit it; the
// caller then runs the span loop on every column.
using PassFn = bool (*)(SpanContext& s, const ColumnSpan* columns, uint32_t count, SpanFn span);

// The row-by-row loop for a drawing mode on the active vector path, or nullptr where there is
// none (the span loops then do all the work). Only for direct plane access.
PassFn FindPass(uint8_t mode, bool direct);

// Chain-4 with an otherwise plain write state (see DirectPlanes): a pass's write at CPU offset
// ofs lands, at ofs & FFFCh of the pass's plane, only where ofs & 3 is that plane, and a read
// loads the latches from ofs & FFFCh of all four. DrawChainedPass draws a pass so, with the
// span loop's direct access (rows bpl apart keep ofs & 3 when bpl is a multiple of 4).
bool DirectChained();

// The walk of a drawing mode that draws nothing and notes the column's last screen read, or
// nullptr when no span of this call can read the screen (a mode without shade codes, or an
// image whose texels are none).
SpanFn FindProbe(uint8_t mode, const SpanContext& s);

// A pass's columns in chained memory, left to right, with exactly the plane bytes and the
// latches of the span loops through the VGA's CPU paths.
void DrawChainedPass(SpanContext& s, const ColumnSpan* cols, uint32_t count, SpanFn span, SpanFn probe,
                     int plane);

// One pass's columns, left to right: each drawn by the span loop at once, or, where a pass loop
// exists or the memory is chained, gathered and drawn by it at the end (the span loop taking
// over where it declines).
class PassColumns {
 public:
  // `chained`: the pass's columns go to DrawChainedPass, with `probe` (FindProbe).
  PassColumns(SpanContext& s, SpanFn span, PassFn pass, bool chained = false, SpanFn probe = nullptr)
      : s_(s), span_(span), pass_(pass), probe_(probe), chained_(chained) {}
  void Begin(int plane) {
    plane_ = plane;
    Buffer().clear();
  }
  void Column(int32_t ytop, int32_t ybot, int32_t U, int32_t V, uint16_t ofs, unsigned dither) {
    if (pass_ || chained_)
      Buffer().push_back({ytop, ybot, U, V, ofs, uint8_t(dither)});
    else
      span_(s_, ofs, ybot - ytop + 1, U, V, dither);
  }
  // A byte column without pixels: the pass loop still takes one entry per column.
  void Empty() {
    if (pass_) Buffer().push_back({1, 0, 0, 0, 0, 0});
  }
  void End() {
    if (chained_) {
      std::vector<ColumnSpan>& columns = Buffer();
      DrawChainedPass(s_, columns.data(), uint32_t(columns.size()), span_, probe_, plane_);
      return;
    }
    if (!pass_) return;
    std::vector<ColumnSpan>& columns = Buffer();
    if (pass_(s_, columns.data(), uint32_t(columns.size()), span_)) return;
    for (const ColumnSpan& k : columns)
      if (k.ytop <= k.ybot) span_(s_, k.ofs, k.ybot - k.ytop + 1, k.U, k.V, k.dither);
  }

 private:
  static std::vector<ColumnSpan>& Buffer() {
    static thread_local std::vector<ColumnSpan> columns;
    return columns;
  }
  SpanContext& s_;
  SpanFn span_;
  PassFn pass_;
  SpanFn probe_;
  bool chained_;
  int plane_ = 0;
};

// The loop for a drawing mode, or nullptr for a mode value that has none. `direct`: the VGA
// is in plain write mode 0 (DirectPlanes, or DirectChained with the offsets a pass's plane
// takes) and the pass's single plane can be addressed directly; otherwise every access goes
// through the VGA's CPU read and write paths.
SpanFn FindSpan(uint8_t mode, bool direct);

// The constants of one drawing call, the same for both routines.
SpanContext MakeSpanContext(const SpriteCall& call, const DrawSetup& draw);

// Whether spans of at most `maxRows` rows can end at the first miss after the image: the
// texture position must not be able to wrap round into the image again.
bool CanStopAfterImage(int32_t dudy, int32_t dvdy, int32_t maxRows);

// True when CPU writes of the current register state store the byte unchanged into exactly the
// planes of the map mask and reads return the read-map plane: no chain-4, write mode 0, no
// rotation or logic operation, no set/reset, bit mask FFh.
bool DirectPlanes();

// Before a pass with direct access: the plane it writes and reads.
void BeginDirectPass(SpanContext& s, int plane);
// After it: the VGA latches hold what the last screen read of the pass left there.
void EndDirectPass(SpanContext& s, int plane);

}  // namespace torvel09::raster
