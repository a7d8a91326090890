// The per-row work of the composited and single-plane renderers, in one version per vector
// instruction set (cpu_internal.h). Every version writes exactly the bytes it is asked for and
// may read past the rows it is given, up to kRowReadAhead bytes.
#pragma once
#include <cstdint>

#include "cpu_internal.h"

namespace torvel09::plane_kernels {

constexpr uint32_t kRowReadAhead = 128;

// The byte counts of a row's four passes: pixel i + 4m of the row is byte m of pass i.
struct RowSplit {
  uint32_t count[4];
};

// A group of composited pixels with shaded lanes, noted for the scalar pass after the row.
struct Mark {
  uint64_t lanes;
  uint32_t x;
};

// Scratch of one row: the front-most and the second non-clear code of every pixel, and the
// marks. `first` and `second` hold a row and kRowReadAhead bytes; `marks` one per 16 pixels
// and two more.
struct RowWork {
  uint8_t* first;
  uint8_t* second;
  Mark* marks;
};

struct Shading {
  uint8_t t;              // ShadeThreshold
  const uint8_t* tables;  // shade table 0
};

// A plane's view of one level row for the kernels that read block memory themselves: the block
// images of the cells across the window (at least count + kCellPad readable pointers), the byte
// offset of the row in each block and the in-cell column under the window's left edge.
struct CellRow {
  const uint8_t* const* cells;
  uint32_t offset;
  uint32_t u;
};
// Pointers past a CellRow's cells that a kernel may follow (to any readable block).
constexpr uint32_t kCellPad = 16;

struct Kernels {
  // Rows `offset`, `offset + bytes`, ... of `count` cells' block images, `bytes` (8 or 16) of
  // each, the cells' rows one after the other: `n` rows (within the block), out a pitch apart.
  // Each cell's block is looked up once for all n rows; exactly count * bytes of each row are
  // written.
  void (*gatherRows)(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t bytes, uint32_t n,
                     uint8_t* out, uint32_t pitch);
  // True when some of the n bytes is not an opaque colour (so planes behind are needed).
  bool (*anyNotOpaque)(const uint8_t* row, uint32_t n, uint8_t t);
  // A row's four passes in one call: pass i composites the four plane rows r[i][k] (0 in
  // front) into out[i][0..split.count[i]).
  void (*composite)(const uint8_t* const r[4][4], uint8_t* const out[4], const RowSplit& split,
                    const Shading& s, const RowWork& work);
  // The composite of a row of w pixels, split into its four passes dst[i][0..count[i]).
  void (*compositeSplit)(const uint8_t* const r[4], uint32_t w, const RowSplit& split, uint8_t* const dst[4],
                         const Shading& s, const RowWork& work);
  // A row of w pixels split into its four passes.
  void (*split)(const uint8_t* row, uint32_t w, const RowSplit& split, uint8_t* const dst[4]);
  // Old design, straight from the cells (null on paths without them): compositeSplit of the
  // four planes' rows, for shading with at most kCellShadeTables tables, and split of one;
  // `n` rows from the given ones down (within every plane's cell row), dst a pitch apart.
  void (*compositeSplitCells)(const CellRow rows[4], uint32_t w, const RowSplit& split, uint8_t* const dst[4],
                              const Shading& s, uint32_t n, uint32_t pitch);
  void (*splitCells)(const CellRow& row, uint32_t w, const RowSplit& split, uint8_t* const dst[4], uint32_t n,
                     uint32_t pitch);
  // New design, straight from the cells (null where absent): one plane's passes, pass i the
  // block bytes from the one under its first pixel on.
  void (*copyCells)(const CellRow& row, const RowSplit& split, uint8_t* const dst[4], uint32_t n,
                    uint32_t pitch);
  // New design, straight from the cells (null where absent): composite of the four planes'
  // passes, for shading with at most kCellShadeTables tables. Pass i with sameAs[i] = j < i reads
  // the same block bytes as pass j and takes its bytes.
  void (*compositeCells)(const CellRow rows[4], const RowSplit& split, const uint32_t sameAs[4],
                         uint8_t* const dst[4], const Shading& s, uint32_t n, uint32_t pitch);
};
constexpr uint32_t kCellShadeTables = 8;

// The kernels a vector path draws with; paths the engine has no kernels of draw with the
// best ones below them.
const Kernels& KernelsFor(modexkit::cpu::VectorPath path);

}  // namespace torvel09::plane_kernels
