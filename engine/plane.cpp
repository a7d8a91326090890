#include "modexkit/torvel09/plane.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cpu_internal.h"
#include "plane_kernels.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"

// The window is built one level row at a time. The old design copies each plane's 16-byte block
// rows into scratch rows (a cell row's worth at a time), composites the four and splits the
// result into the four VGA planes' byte columns. In the new design the byte column of every pass
// is simply the run of 8-byte block rows itself (one block byte per four pixels), so each pass
// composites the unspread rows at its own start. Rows land straight in the planes when the CPU
// write path is plain; otherwise each pass goes through the card with one map-mask change, a row
// at a time as one run of writes (which chained memory in the plain write state also takes
// straight into its planes).
// All divisions happen when the per-plane cursors are placed at the window's top-left pixel.

namespace torvel09 {

namespace {

using zfmx2::VideoState;

using plane_kernels::RowSplit;

// The kernels' vector groups run past a row's end. A row starts up to a cell before the
// window's left edge.
constexpr uint32_t kRowPad = 32 + plane_kernels::kRowReadAhead;

// One level plane's walk over the window: its map, the cell under the window's left edge in the
// current row, and the block images of the cells across the window in the current map row
// (looked up again only when the walk enters the next map row). Map offsets are kept wide and
// cut to 16 bits when read.
struct PlaneCursor {
  const uint8_t* map = nullptr;
  const uint8_t* blocks = nullptr;
  uint32_t width = 0, height = 0;
  uint32_t mapBytes = 0;     // width * height: a step back over the whole map width
  uint32_t firstColumn = 0;  // map column under the left edge
  uint32_t firstU = 0;       // in-cell column there
  uint32_t rowAddress = 0;   // map offset of that cell in the current row
  uint32_t row = 0, v = 0;   // map row and in-cell row
  uint32_t cellCount = 0;    // cells that the window's width touches
  bool cellsValid = false;
  std::vector<const uint8_t*> cells;
};

// A block of clear pixels, standing in for cells that are looked at but not shown.
alignas(64) const uint8_t kClearBlock[256] = {
#define Q7_CLEAR16 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255
    Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16,
    Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16, Q7_CLEAR16,
#undef Q7_CLEAR16
};

template <uint32_t D>
void PlaceCursor(PlaneCursor& c, int plane, uint16_t x, uint16_t y, uint32_t w) {
  c.map = platform::MemAt(platform::FarPtr(MapMemory, 0));
  c.blocks = platform::MemAt(platform::FarPtr(BlockMemory, 0));
  c.width = MapWidth[plane];
  c.height = MapHeight[plane];
  c.mapBytes = c.width * c.height;
  c.firstColumn = (x / D) % c.width;
  c.firstU = x % D;
  c.row = (y / D) % c.height;
  c.v = y % D;
  c.rowAddress = MapOffset[plane] + c.firstColumn * c.height + c.row;
  c.cellCount = (c.firstU + w + D - 1) / D;
  // Kernels that read the cells themselves may look a few cells past the window.
  c.cells.assign(c.cellCount + plane_kernels::kCellPad, kClearBlock);
  c.cellsValid = false;
}

// Moves n rows down; n never goes past the cell row's end.
template <uint32_t D>
inline void NextRows(PlaneCursor& c, uint32_t n) {
  c.v += n;
  if (c.v < D) return;
  c.v = 0;
  c.cellsValid = false;
  ++c.rowAddress;
  if (++c.row == c.height) {
    c.row = 0;
    c.rowAddress -= c.height;
  }
}

// Block images of the cells across the window in the cursor's map row.
void FindCells(PlaneCursor& c) {
  uint32_t address = c.rowAddress, column = c.firstColumn;
  for (uint32_t i = 0; i < c.cellCount; ++i) {
    c.cells[i] = c.blocks + (uint32_t(c.map[uint16_t(address)]) << 8);
    address += c.height;
    if (++column == c.width) {
      column = 0;
      address -= c.mapBytes;
    }
  }
  c.cellsValid = true;
}

// The plane's block rows from the cursor's level row down, whole cells from the one under the
// window's left edge (16 bytes per cell in the old design, 8 in the new), a pitch apart: to the
// end of the cursor's cell row, at most `limit` rows. Returns the rows gathered.
template <uint32_t D>
uint32_t GatherRows(PlaneCursor& c, uint32_t limit, uint8_t* out, uint32_t pitch,
                    const plane_kernels::Kernels& kernels) {
  if (!c.cellsValid) FindCells(c);
  constexpr uint32_t kBytes = D == 16 ? 16 : 8;
  const uint32_t n = std::min(D - c.v, limit);
  kernels.gatherRows(c.cells.data(), c.cellCount, c.v * kBytes, kBytes, n, out, pitch);
  return n;
}

// The byte counts of a row's four passes: pixel i + 4m of the row is byte m of pass i.
RowSplit SplitFor(uint32_t w) {
  RowSplit s;
  for (uint32_t i = 0; i < 4; ++i) s.count[i] = i < w ? (w - i + 3) / 4 : 0;
  return s;
}

// Writes `count` bytes at a video offset, wrapping at the end of the 64 KB window.
inline void CopyToPlane(uint8_t* plane, uint16_t at, const uint8_t* src, uint32_t count) {
  const uint32_t first = 0x10000u - at;
  if (count <= first) {
    std::memcpy(plane + at, src, count);
  } else {
    std::memcpy(plane + at, src, first);
    std::memcpy(plane, src + first, count - first);
  }
}

// With the CPU write path in its plain state (unchained, write mode 0, no rotation, logic or
// set/reset, full bit mask) a byte lands unchanged in every plane of the map mask, so a pass
// may copy straight into those planes; any other state goes byte by byte through the card.
bool PlainWritePath(uint8_t mask) {
  const platform::vga::VgaState& s = platform::vga::State();
  return (s.seq[4] & 0x08) == 0 && (s.gc[5] & 3) == 0 && (s.gc[3] & 0x1F) == 0 && s.gc[8] == 0xFF &&
         (s.gc[1] & mask) == 0;
}

struct Scratch {
  std::vector<uint8_t> rows;    // per plane, the block rows of up to a cell row of level rows
  std::vector<uint8_t> clear;   // a level row of clear pixels, for a plane without a map
  std::vector<uint8_t> lines;   // one row's four pass lines, for rows that wrap the video window
  std::vector<uint8_t> passes;  // per pass: one line of byte-column values per window row
  std::vector<uint8_t> codes;   // the kernels' front-most and second codes of a row
  std::vector<plane_kernels::Mark> marks;
  std::vector<const uint8_t*> clearCells;  // the cells of a plane without a map
  PlaneCursor cursors[4];
};

Scratch& Buffers() {
  static Scratch scratch;
  return scratch;
}

// Clamps the window to the screen; false when nothing is left to draw.
bool ClampWindow(uint16_t x1, uint16_t y1, uint16_t& x2, uint16_t& y2) {
  const uint16_t width = VideoState.ScreenWidth;
  uint16_t height = VideoState.ScreenHeight;
  if (height > zfmx2::kMaxLines) height = zfmx2::kMaxLines;  // no line offsets beyond the table
  if (width == 0 || height == 0) return false;               // no mode set: nothing to draw into
  if (x2 >= width) x2 = uint16_t(width - 1);
  if (y2 >= height) y2 = uint16_t(height - 1);
  return x1 <= x2 && y1 <= y2;
}

bool PlaneDrawable(int k) { return MapWidth[k] != 0 && MapHeight[k] != 0; }

// The new design's passes i whose four plane rows start where an earlier pass's do (every plane's
// in-cell column + i falls in the same block byte): they composite to that pass's first bytes.
struct SharedPasses {
  uint32_t sameAs[4];
  RowSplit unique;  // the split with no bytes for such passes
};

// `passFrom[i][k]`: where pass i starts in plane k's row.
SharedPasses FindSharedPasses(const uint32_t passFrom[4][4], const RowSplit& split) {
  SharedPasses p{{0, 1, 2, 3}, split};
  for (uint32_t i = 1; i < 4; ++i) {
    for (uint32_t j = 0; j < i; ++j) {
      if (std::equal(passFrom[i], passFrom[i] + 4, passFrom[j])) {
        p.sameAs[i] = j;
        p.unique.count[i] = 0;
        break;
      }
    }
  }
  return p;
}

// One window row from the scratch rows: the front plane's alone, or with `behind` the composite
// of all four.
template <uint32_t D>
void DrawRowFromScratch(bool behind, const uint8_t* const pixels[4], const uint8_t* const passRow[4][4],
                        const SharedPasses& passes, uint32_t w, const RowSplit& split, uint8_t* const line[4],
                        const plane_kernels::Shading& shading, const plane_kernels::RowWork& work,
                        const plane_kernels::Kernels& kernels) {
  if constexpr (D == 16) {
    if (behind) {
      kernels.compositeSplit(pixels, w, split, line, shading, work);
    } else {
      kernels.split(pixels[0], w, split, line);
    }
  } else {
    if (behind) {
      // A pass that reads the same bytes as an earlier one is that one's first bytes.
      kernels.composite(passRow, line, passes.unique, shading, work);
      for (int i = 0; i < 4; ++i) {
        if (passes.sameAs[i] != uint32_t(i)) std::memcpy(line[i], line[passes.sameAs[i]], split.count[i]);
      }
    } else {
      for (int i = 0; i < 4; ++i) std::memcpy(line[i], passRow[i][0], split.count[i]);
    }
  }
}

// One draw of the window: the state that its set-up fixes and its row loop walks.
template <uint32_t D>
struct WindowDraw {
  // Bytes of one block row: 16 in the old design, 8 in the new.
  static constexpr uint32_t kBlockRowBytes = D == 16 ? 16 : 8;

  bool composite;
  uint32_t w, h;
  RowSplit split;
  uint32_t rowPitch, passPitch;
  Scratch& buf = Buffers();
  plane_kernels::RowWork work{};
  const plane_kernels::Kernels& kernels = plane_kernels::KernelsFor(modexkit::cpu::ActiveVectorPath());
  platform::vga::VgaState& card = platform::vga::State();

  // Where the passes go.
  uint32_t vgaPlane[4] = {};
  bool direct = true;
  uint8_t* passes[4] = {};
  uint16_t bytesPerLine = 0;
  uint16_t start[4] = {};

  // What the passes read.
  PlaneCursor* cursor = buf.cursors;
  bool drawn[4] = {};
  uint32_t firstU[4] = {};  // in-cell column under the left edge; 0 for a plane without a map
  uint8_t t = ShadeThreshold;
  plane_kernels::Shading shading{t, platform::MemAt(platform::FarPtr(ShadeTables, 0))};
  uint32_t passFrom[4][4] = {};
  SharedPasses shared{};
  bool fromCells = false;
  plane_kernels::CellRow cellRow[4] = {};
  uint32_t frontFrom = 0, frontBytes = 0;

  // The scratch rows: plane k holds the rows of window rows [from[k], end[k]), a pitch apart.
  uint8_t* rows[4] = {};
  uint32_t from[4] = {}, end[4] = {};
  uint32_t gatherPitch = 0;
  bool need[D] = {};     // the front rows gathered that let planes behind show
  uint32_t needEnd = 0;  // and the window row after the last such

  uint8_t* line[4] = {};  // the current row's four pass lines

  WindowDraw(bool composite_, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
      : composite(composite_),
        w(uint32_t(x2 - x1) + 1),
        h(uint32_t(y2 - y1) + 1),
        split(SplitFor(w)),
        rowPitch(w + kRowPad),
        passPitch((split.count[0] + 15) / 16 * 16) {
    if (buf.lines.size() < 4 * passPitch) buf.lines.resize(4 * passPitch);
    if (buf.marks.size() < w / 16 + 2) buf.marks.resize(w / 16 + 2);
    if (buf.codes.size() < 2 * rowPitch) buf.codes.resize(2 * rowPitch);
    work = {buf.codes.data(), buf.codes.data() + rowPitch, buf.marks.data()};
    ChooseWritePath(x1, y1);
  }

  // Pass i draws VGA plane (x1 + i) mod 4. When every pass's write is plain, rows go straight
  // into the planes; otherwise they are gathered per pass and written through the card.
  void ChooseWritePath(uint16_t x1, uint16_t y1) {
    for (uint32_t i = 0; i < 4; ++i) {
      vgaPlane[i] = (x1 + i) & 3;
      if (i < w && !PlainWritePath(uint8_t(1u << vgaPlane[i]))) direct = false;
    }
    if (!direct) {
      if (buf.passes.size() < 4 * size_t(passPitch) * h) buf.passes.resize(4 * size_t(passPitch) * h);
      for (int i = 0; i < 4; ++i) passes[i] = buf.passes.data() + size_t(i) * passPitch * h;
    }
    bytesPerLine = VideoState.BytesPerLine;
    const uint16_t top = uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[y1]);
    for (uint32_t i = 0; i < 4; ++i) start[i] = uint16_t(top + (x1 + i) / 4);
  }

  void PlaceCursors(uint16_t sx, uint16_t sy, int single) {
    if (composite) {
      for (int k = 0; k < kLevelPlanes; ++k) {
        drawn[k] = PlaneDrawable(k);
        if (drawn[k]) {
          PlaceCursor<D>(cursor[k], k, PlanePositionX(sx, k), PlanePositionY(sy, k), w);
          firstU[k] = cursor[k].firstU;
        }
      }
    } else {
      drawn[0] = true;
      PlaceCursor<D>(cursor[0], single, uint16_t(sx + LevelOriginX), uint16_t(sy + LevelOriginY), w);
      firstU[0] = cursor[0].firstU;
    }
  }

  // The new design's pass i reads each plane's row of block bytes from the byte under its first
  // pixel on (the old design's row of the window's pixels from the in-cell column on); the
  // front's bytes across the window decide whether planes behind are needed.
  void PlanPasses() {
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) passFrom[i][k] = D == 32 ? (firstU[k] + uint32_t(i)) / 4 : firstU[k];
    }
    shared = FindSharedPasses(passFrom, split);
    frontFrom = D == 32 ? firstU[0] / 4 : firstU[0];
    frontBytes = D == 32 ? (firstU[0] + w - 1) / 4 - frontFrom + 1 : w;
  }

  // A vector path may read the cells itself, skipping the scratch rows: the old design's
  // renderers, and the new design's.
  void ChooseSource() {
    fromCells =
        D == 16
            ? (composite
                   ? kernels.compositeSplitCells != nullptr && 255u - t <= plane_kernels::kCellShadeTables
                   : kernels.splitCells != nullptr)
            : (composite ? kernels.compositeCells != nullptr && 255u - t <= plane_kernels::kCellShadeTables
                         : kernels.copyCells != nullptr);
    if (fromCells) {
      buf.clearCells.assign(w / 16 + 2 + plane_kernels::kCellPad, kClearBlock);
      for (int k = 0; k < 4; ++k) cellRow[k] = {buf.clearCells.data(), 0, 0};
    } else {
      PrepareScratch();
    }
  }

  // Otherwise each plane's block rows are gathered into scratch a cell row at a time (the
  // planes behind the front one only from a row that needs them, and no further than the last
  // front row gathered that does), so that a cell's block is looked up once per cell row.
  void PrepareScratch() {
    for (int k = 0; k < 4; ++k) {
      if (drawn[k]) gatherPitch = std::max(gatherPitch, cursor[k].cellCount * kBlockRowBytes);
    }
    gatherPitch = (gatherPitch + 63) / 64 * 64;
    const size_t planeBytes = size_t(D) * gatherPitch;
    if (buf.rows.size() < 4 * planeBytes + plane_kernels::kRowReadAhead + 64)
      buf.rows.resize(4 * planeBytes + plane_kernels::kRowReadAhead + 64);
    // Rows start on cache lines.
    uint8_t* const first = buf.rows.data() + (-reinterpret_cast<uintptr_t>(buf.rows.data()) & 63);
    for (int k = 0; k < 4; ++k) rows[k] = first + k * planeBytes;
    if (composite && !drawn[0]) needEnd = h;  // no front plane: every pixel shows the ones behind
    if (buf.clear.size() < rowPitch) buf.clear.assign(rowPitch, kTransparent);
  }

  // Where window row j's passes go: the planes, or aside when the row wraps the video window or
  // the write path is not plain. True when aside in the lines buffer, to be copied after.
  bool PointLines(uint32_t j, uint32_t offset) {
    bool aside = false;
    if (direct) {
      for (int i = 0; i < 4; ++i) {
        const uint16_t at = uint16_t(start[i] + offset);
        line[i] = card.planes[vgaPlane[i]] + at;
        aside |= at + split.count[i] > 0x10000u;
      }
      if (aside) {
        for (int i = 0; i < 4; ++i) line[i] = buf.lines.data() + i * passPitch;
      }
    } else {
      for (int i = 0; i < 4; ++i) line[i] = passes[i] + size_t(j) * passPitch;
    }
    return aside;
  }

  // One call draws the rows up to the first cell-row change of any plane, as long as they land
  // one pitch apart: none wraps the video window. A plane without a map reads the clear block's
  // rows from its first, so a call never takes more than a cell row's worth. Returns the rows.
  uint32_t DrawFromCells(uint32_t j, bool aside) {
    uint32_t n = std::min(h - j, D);
    for (int k = 0; k < kLevelPlanes; ++k) {
      if (!drawn[k]) continue;
      PlaneCursor& c = cursor[k];
      if (!c.cellsValid) FindCells(c);
      cellRow[k] = {c.cells.data(), c.v * kBlockRowBytes, c.firstU};
      n = std::min(n, D - c.v);
    }
    uint32_t pitch = passPitch;
    if (aside) {
      n = 1;
    } else if (direct) {
      pitch = bytesPerLine;
      for (int i = 0; i < 4 && pitch != 0; ++i) {
        const uint32_t room = 0x10000u - (uint32_t(line[i] - card.planes[vgaPlane[i]]) + split.count[i]);
        n = std::min(n, room / pitch + 1);
      }
    }
    if (D == 32 && composite) {
      kernels.compositeCells(cellRow, split, shared.sameAs, line, shading, n, pitch);
    } else if (D == 32) {
      kernels.copyCells(cellRow[0], split, line, n, pitch);
    } else if (composite) {
      kernels.compositeSplitCells(cellRow, w, split, line, shading, n, pitch);
    } else {
      kernels.splitCells(cellRow[0], w, split, line, n, pitch);
    }
    return n;
  }

  // At the front plane's next cell row: its rows, and which of them let the planes behind show.
  void GatherFront(uint32_t j) {
    from[0] = j;
    end[0] = j + GatherRows<D>(cursor[0], h - j, rows[0], gatherPitch, kernels);
    if (!composite) return;
    needEnd = j;
    for (uint32_t r = j; r < end[0]; ++r) {
      need[r - j] = kernels.anyNotOpaque(rows[0] + size_t(r - j) * gatherPitch + frontFrom, frontBytes, t);
      if (need[r - j]) needEnd = r + 1;
    }
  }

  // Window row j from the scratch rows, gathering them where a plane's run ends.
  void DrawFromScratch(uint32_t j) {
    if (drawn[0] && j == end[0]) GatherFront(j);
    const bool behind = composite && (drawn[0] ? need[j - from[0]] : true);
    const uint8_t* passRow[4][4];
    const uint8_t* pixels[4];
    for (int k = 0; k < (behind ? 4 : 1); ++k) {
      const uint8_t* row = buf.clear.data();  // a plane without a map is see-through
      if (drawn[k]) {
        if (j >= end[k]) {
          from[k] = j;
          end[k] = j + GatherRows<D>(cursor[k], needEnd - j, rows[k], gatherPitch, kernels);
        }
        row = rows[k] + size_t(j - from[k]) * gatherPitch;
      }
      // Each pointer is stored once, in place (rebuilt from stored ones, they were read back
      // as vectors before the stores could forward: a stall per row).
      for (int i = 0; i < 4; ++i) passRow[i][k] = row + passFrom[i][k];
      pixels[k] = row + passFrom[0][k];
    }
    DrawRowFromScratch<D>(behind, pixels, passRow, shared, w, split, line, shading, work, kernels);
  }

  // Draws from window row j on; returns the rows drawn.
  uint32_t DrawStep(uint32_t j) {
    const uint32_t offset = j * bytesPerLine;
    const bool aside = PointLines(j, offset);
    uint32_t n = 1;
    if (fromCells) {
      n = DrawFromCells(j, aside);
    } else {
      DrawFromScratch(j);
    }
    for (int k = 0; k < kLevelPlanes; ++k) {
      if (drawn[k]) NextRows<D>(cursor[k], n);
    }
    if (aside) {
      for (int i = 0; i < 4; ++i)
        CopyToPlane(card.planes[vgaPlane[i]], uint16_t(start[i] + offset), line[i], split.count[i]);
    }
    return n;
  }

  // Each pass under its own map mask and read map, writing its gathered lines through the card
  // when the write path was not plain; both registers end at all planes and plane 0.
  void Flush() {
    // Locals: the calls below could otherwise change them for all the compiler knows.
    const uint32_t h = this->h, passPitch = this->passPitch;
    const uint16_t bytesPerLine = this->bytesPerLine;
    for (uint32_t pass = 0; pass < 4; ++pass) {
      const uint32_t p = vgaPlane[pass];
      platform::OutW(0x3C4, uint16_t((0x100u << p) | 0x02));
      platform::OutW(0x3CE, uint16_t((p << 8) | 0x04));
      if (direct || pass >= w) continue;
      const uint32_t count = split.count[pass];
      const uint8_t* src = passes[pass];
      const uint8_t mask = card.seq[2] & 0x0F;
      if (PlainWritePath(mask)) {
        for (int plane = 0; plane < 4; ++plane) {
          if (!(mask & (1 << plane))) continue;
          uint16_t at = start[pass];
          for (uint32_t j = 0; j < h; ++j, at = uint16_t(at + bytesPerLine))
            CopyToPlane(card.planes[plane], at, src + size_t(j) * passPitch, count);
        }
      } else {
        // Chained memory in the plain write state takes the run straight into its planes too.
        uint16_t at = start[pass];
        for (uint32_t j = 0; j < h; ++j, at = uint16_t(at + bytesPerLine))
          platform::vga::CopyToVideo(at, src + size_t(j) * passPitch, count);
      }
    }
    platform::OutW(0x3C4, 0x0F02);
    platform::OutW(0x3CE, 0x0004);
  }
};

template <uint32_t D>
void Render(bool composite, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t sx, uint16_t sy,
            uint16_t planeArg) {
  const int single = planeArg & 0xFF;
  // A plane beyond the four, or one without a map, has nothing to show.
  if (!composite && (single > 3 || !PlaneDrawable(single))) return;
  if (!ClampWindow(x1, y1, x2, y2)) return;

  WindowDraw<D> draw(composite, x1, y1, x2, y2);
  draw.PlaceCursors(sx, sy, single);
  draw.PlanPasses();
  draw.ChooseSource();
  for (uint32_t j = 0; j < draw.h;) j += draw.DrawStep(j);
  draw.Flush();
}

}  // namespace

void DrawLevelOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t) {
  Render<16>(true, x1, y1, x2, y2, scrollX, scrollY, 0);
}

void DrawPlaneOld(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t plane) {
  Render<16>(false, x1, y1, x2, y2, scrollX, scrollY, plane);
}

void DrawLevelNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t) {
  Render<32>(true, x1, y1, x2, y2, scrollX, scrollY, 0);
}

void DrawPlaneNew(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t scrollX, uint16_t scrollY,
                  uint16_t, uint16_t plane) {
  Render<32>(false, x1, y1, x2, y2, scrollX, scrollY, plane);
}

}  // namespace torvel09
