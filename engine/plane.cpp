#include "modexkit/plane.h"

#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "modexkit/level.h"
#include "modexkit/pc/memory.h"
#include "modexkit/pc/ports.h"
#include "modexkit/video_state.h"
#include "platform/vga/vga.h"

// The window is built one level row at a time. The old design copies each plane's 16-byte block
// rows into a scratch row, composites the four and splits the result into the four VGA planes'
// byte columns. In the new design the byte column of every pass is simply the run of 8-byte
// block rows itself (one block byte per four pixels), so each pass composites the unspread rows
// at its own start. Rows land straight in the planes when the CPU write path is plain; otherwise
// each pass goes through the card with one map-mask change.
// All divisions happen when the per-plane cursors are placed at the window's top-left pixel.

namespace torvel09 {

namespace {

using zfmx2::VideoState;

constexpr uint32_t kRowPad = 64;  // whole-cell copies and 64-pixel splits run past a row's end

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
  if (c.cells.size() < c.cellCount) c.cells.resize(c.cellCount);
  c.cellsValid = false;
}

template <uint32_t D>
inline void NextRow(PlaneCursor& c) {
  if (++c.v < D) return;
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

// The plane's block rows for the current level row, from the cell under the window's left edge:
// the old design's 16 bytes per cell starting at the in-cell column, the new design's 8 bytes per
// cell whole. Writes up to a cell past the window.
template <uint32_t D>
void BuildRow(PlaneCursor& c, uint8_t* out) {
  if (!c.cellsValid) FindCells(c);
  const uint8_t* const* cell = c.cells.data();
  const uint32_t count = c.cellCount;  // kept local: the byte stores below may alias the cursor
  const uint8_t* const* const end = cell + count;
  if constexpr (D == 16) {
    const uint32_t rowInBlock = c.v * 16;
    std::memcpy(out, cell[0] + rowInBlock + c.firstU, 16);
    out += D - c.firstU;
    const uint8_t* const* p = cell + 1;
    for (; end - p >= 4; p += 4, out += 4 * D) {
      std::memcpy(out, p[0] + rowInBlock, 16);
      std::memcpy(out + D, p[1] + rowInBlock, 16);
      std::memcpy(out + 2 * D, p[2] + rowInBlock, 16);
      std::memcpy(out + 3 * D, p[3] + rowInBlock, 16);
    }
    for (; p < end; ++p, out += D) std::memcpy(out, p[0] + rowInBlock, 16);
  } else {
    const uint32_t rowInBlock = c.v * 8;
    const uint8_t* const* p = cell;
    for (; end - p >= 4; p += 4, out += 32) {
      std::memcpy(out, p[0] + rowInBlock, 8);
      std::memcpy(out + 8, p[1] + rowInBlock, 8);
      std::memcpy(out + 16, p[2] + rowInBlock, 8);
      std::memcpy(out + 24, p[3] + rowInBlock, 8);
    }
    for (; p < end; ++p, out += 8) std::memcpy(out, p[0] + rowInBlock, 8);
  }
}

// True when some byte of the run is not an opaque colour, so planes behind must be read.
bool AnyNotOpaque(const uint8_t* row, uint32_t n, uint8_t t) {
  if (t == 0) return true;
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(char(t - 1));
  for (; x + 16 <= n; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)) != 0xFFFF) return true;
  }
#endif
  for (; x < n; ++x) {
    if (row[x] >= t) return true;
  }
  return false;
}

// What a code does to the colour behind it, as colour' = (table[colour] & keep) | set: an
// opaque colour replaces it, a shade code looks it up in its table, clear leaves it. Composing
// the four planes' effects from the back one forwards, starting from colour 0, gives exactly the
// composite (an opaque plane hides all behind it; the shades in front apply back one first)
// with no branch, which suits the scattered shaded pixels.
struct Effect {
  const uint8_t* table;
  uint32_t keep, set;
};

struct Effects {
  Effect of[256];
};

const uint8_t* IdentityTable() {
  static const auto table = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) t[i] = uint8_t(i);
    return t;
  }();
  return table.data();
}

void MakeEffects(Effects& e, uint8_t t, const uint8_t* shade) {
  for (uint32_t v = 0; v < 256; ++v) {
    if (v < t) {
      e.of[v] = {IdentityTable(), 0, v};
    } else if (v == kTransparent) {
      e.of[v] = {IdentityTable(), 0xFF, 0};
    } else {
      e.of[v] = {shade + ((v - t) << 8), 0xFF, 0};
    }
  }
}

inline uint32_t Apply(const Effects& e, uint32_t code, uint32_t colour) {
  const Effect& f = e.of[code];
  return (f.table[colour] & f.keep) | f.set;
}

#if defined(__SSE2__)
// Sixteen lanes: the first code that is not clear, front to back, decides. Where it is opaque
// it is the colour; where all four are clear the colour is 0; where it is a shade code the lane
// is returned in `shaded` for the scalar pass. With u = (code - T) mod 256 a code is a shade
// below 255 - T, clear at it and opaque above, so one add and two signed compares classify it.
[[gnu::always_inline]] inline __m128i CompositeGroup(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x,
                              __m128i bias, __m128i edge, uint32_t& shaded) {
  const __m128i clear = _mm_set1_epi8(char(kTransparent));
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
  first = _mm_xor_si128(v2, _mm_and_si128(_mm_xor_si128(v2, first), _mm_cmpeq_epi8(v2, clear)));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
  first = _mm_xor_si128(v1, _mm_and_si128(_mm_xor_si128(v1, first), _mm_cmpeq_epi8(v1, clear)));
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
  first = _mm_xor_si128(v0, _mm_and_si128(_mm_xor_si128(v0, first), _mm_cmpeq_epi8(v0, clear)));
  const __m128i u = _mm_add_epi8(first, bias);
  shaded = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(edge, u)));
  return _mm_and_si128(_mm_cmpgt_epi8(u, edge), first);
}
#endif

// Up to 16 bytes with the branches decided by the count alone, which is the same on every row.
inline void CopySmall(uint8_t* dst, const uint8_t* src, uint32_t n) {
  if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (uint32_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

// The composite of n pixels of the four plane rows r[k], written to exactly out[0..n). Reads up
// to 15 bytes past each row. `marks` has a slot per 16 pixels and one more.
void CompositeRow(const uint8_t* const r[4], uint8_t* out, uint32_t n, uint8_t t, const Effects& effects,
                  uint32_t* marks) {
#if defined(__SSE2__)
  const __m128i bias = _mm_set1_epi8(char(uint8_t(128 - t)));
  const __m128i edge = _mm_set1_epi8(char(int8_t(127 - t)));
  // Groups with shaded lanes are noted without a branch and redone after the row, so the
  // vector loop runs straight through. The row pointers are copied so that the stores to `out`
  // cannot make the compiler read them again.
  const uint8_t *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3];
  uint32_t* mark = marks;
  uint32_t x = 0, lanes;
  for (; x + 16 <= n; x += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), CompositeGroup(r0, r1, r2, r3, x, bias, edge, lanes));
    *mark = x << 16 | lanes;
    mark += lanes != 0;
  }
  if (x < n) {
    alignas(16) uint8_t tail[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail), CompositeGroup(r0, r1, r2, r3, x, bias, edge, lanes));
    CopySmall(out + x, tail, n - x);
    lanes &= (1u << (n - x)) - 1;
    *mark = x << 16 | lanes;
    mark += lanes != 0;
  }
  const uint32_t marked = uint32_t(mark - marks);
  if (marked == 0) return;
  // One shaded pixel per step, the move to the next noted group done by selects, so the loop's
  // exit is the only branch that depends on the picture.
  marks[marked] = 0;
  uint32_t m = 0, noted = marks[0];
  do {
    const uint32_t i = (noted >> 16) + uint32_t(__builtin_ctz(noted & 0xFFFF));
    out[i] = uint8_t(Apply(effects, r0[i], Apply(effects, r1[i], Apply(effects, r2[i], Apply(effects, r3[i], 0)))));
    const uint32_t rest = noted & (noted - 1);
    const uint32_t next = uint32_t((rest & 0xFFFF) == 0);
    m += next;
    noted = next ? marks[m] : rest;
  } while (m < marked);
#else
  (void)marks;
  (void)t;
  for (uint32_t x = 0; x < n; ++x)
    out[x] = uint8_t(Apply(effects, r[0][x], Apply(effects, r[1][x], Apply(effects, r[2][x], Apply(effects, r[3][x], 0)))));
#endif
}

// The byte counts of a row's four passes: pixel i + 4m of the row is byte m of pass i.
struct RowSplit {
  uint32_t count[4];
  uint32_t whole;  // 64-pixel groups that fill 16 bytes of every pass
};

RowSplit SplitFor(uint32_t w) {
  RowSplit s;
  for (uint32_t i = 0; i < 4; ++i) s.count[i] = i < w ? (w - i + 3) / 4 : 0;
  s.whole = w / 64;
  return s;
}

#if defined(__SSE2__)
// a, b, c, d := lo(a, c), hi(a, c), lo(b, d), hi(b, d), byte by byte.
[[gnu::always_inline]] inline void SplitRound(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ac0 = _mm_unpacklo_epi8(a, c), ac1 = _mm_unpackhi_epi8(a, c);
  const __m128i bd0 = _mm_unpacklo_epi8(b, d), bd1 = _mm_unpackhi_epi8(b, d);
  a = ac0;
  b = ac1;
  c = bd0;
  d = bd1;
}

// Sixty-four pixels into sixteen bytes of each pass: four rounds of byte interleaves undo the
// four-way interleave.
inline void Split64(const uint8_t* s, __m128i out[4]) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
  SplitRound(a, b, c, d);
  SplitRound(a, b, c, d);
  SplitRound(a, b, c, d);
  SplitRound(a, b, c, d);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}
#endif

// Splits a row into its four passes, writing exactly each pass's count of bytes to dst[i].
// Reads up to 63 bytes past the row's end.
void SplitRow(const uint8_t* row, const RowSplit& split, uint8_t* const dst[4]) {
  uint32_t m = 0;
#if defined(__SSE2__)
  for (uint32_t g = 0; g < split.whole; ++g, m += 16) {
    __m128i out[4];
    Split64(row + 4 * m, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + m), out[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + m), out[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + m), out[2]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[3] + m), out[3]);
  }
  if (split.count[0] > m) {
    alignas(16) uint8_t tail[4][16];
    __m128i out[4];
    Split64(row + 4 * m, out);
    for (int i = 0; i < 4; ++i) {
      _mm_store_si128(reinterpret_cast<__m128i*>(tail[i]), out[i]);
      CopySmall(dst[i] + m, tail[i], split.count[i] - m);
    }
  }
#else
  for (int i = 0; i < 4; ++i) {
    for (uint32_t n = m; n < split.count[i]; ++n) dst[i][n] = row[4 * n + uint32_t(i)];
  }
#endif
}

#if defined(__SSE2__)
// A shaded 64-pixel stretch of an old-design row: its first pixel and its shaded lanes.
struct Mark {
  uint64_t lanes;
  uint32_t x;
};

// Sixty-four composited pixels split into sixteen bytes of each pass, and their shaded lanes.
struct Quad {
  __m128i a, b, c, d;
  uint64_t lanes;
};

[[gnu::always_inline]] inline Quad CompositeSplit64(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                    const uint8_t* r3, uint32_t x, __m128i bias, __m128i edge) {
  uint32_t l0, l1, l2, l3;
  Quad q;
  q.a = CompositeGroup(r0, r1, r2, r3, x, bias, edge, l0);
  q.b = CompositeGroup(r0, r1, r2, r3, x + 16, bias, edge, l1);
  q.c = CompositeGroup(r0, r1, r2, r3, x + 32, bias, edge, l2);
  q.d = CompositeGroup(r0, r1, r2, r3, x + 48, bias, edge, l3);
  SplitRound(q.a, q.b, q.c, q.d);
  SplitRound(q.a, q.b, q.c, q.d);
  SplitRound(q.a, q.b, q.c, q.d);
  SplitRound(q.a, q.b, q.c, q.d);
  q.lanes = uint64_t(l0 | l1 << 16) | uint64_t(l2 | l3 << 16) << 32;
  return q;
}

// The old design's composite, 64 pixels at a time, split into the four passes in registers and
// written as exactly each pass's count of bytes to dst[i]. Reads up to 63 bytes past each row.
// `marks` has a slot per 64 pixels and one more.
void CompositeSplitRow(const uint8_t* const r[4], uint32_t w, const RowSplit& split, uint8_t* const dst[4],
                       uint8_t t, const Effects& effects, Mark* marks) {
  const __m128i bias = _mm_set1_epi8(char(uint8_t(128 - t)));
  const __m128i edge = _mm_set1_epi8(char(int8_t(127 - t)));
  const uint8_t *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3];
  uint8_t *d0 = dst[0], *d1 = dst[1], *d2 = dst[2], *d3 = dst[3];
  Mark* mark = marks;
  uint32_t m = 0;
  for (uint32_t g = 0; g < split.whole; ++g, m += 16) {
    const Quad q = CompositeSplit64(r0, r1, r2, r3, 4 * m, bias, edge);
    const uint64_t lanes = q.lanes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + m), q.a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + m), q.b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d2 + m), q.c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d3 + m), q.d);
    *mark = {lanes, 4 * m};
    mark += lanes != 0;
  }
  if (split.count[0] > m) {
    const Quad q = CompositeSplit64(r0, r1, r2, r3, 4 * m, bias, edge);
    const uint64_t lanes = q.lanes & ((uint64_t(1) << (w - 4 * m)) - 1);
    alignas(16) uint8_t tail[4][16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tail[0]), q.a);
    _mm_store_si128(reinterpret_cast<__m128i*>(tail[1]), q.b);
    _mm_store_si128(reinterpret_cast<__m128i*>(tail[2]), q.c);
    _mm_store_si128(reinterpret_cast<__m128i*>(tail[3]), q.d);
    for (int i = 0; i < 4; ++i) CopySmall(dst[i] + m, tail[i], split.count[i] - m);
    *mark = {lanes, 4 * m};
    mark += lanes != 0;
  }
  const uint32_t marked = uint32_t(mark - marks);
  if (marked == 0) return;
  // As in CompositeRow: one shaded pixel per step, the only data-dependent branch the exit.
  marks[marked] = {0, 0};
  uint32_t n = 0;
  Mark noted = marks[0];
  do {
    const uint32_t i = noted.x + uint32_t(__builtin_ctzll(noted.lanes));
    dst[i & 3][i >> 2] =
        uint8_t(Apply(effects, r0[i], Apply(effects, r1[i], Apply(effects, r2[i], Apply(effects, r3[i], 0)))));
    const uint64_t rest = noted.lanes & (noted.lanes - 1);
    const uint32_t next = uint32_t(rest == 0);
    n += next;
    noted = next ? marks[n] : Mark{rest, noted.x};
  } while (n < marked);
}
#endif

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
  std::vector<uint8_t> rows;    // four level rows and the composite
  std::vector<uint8_t> lines;   // one row's four pass lines, for rows that wrap the video window
  std::vector<uint8_t> passes;  // per pass: one line of byte-column values per window row
  std::vector<uint32_t> marks;  // per 16 pixels: the composite's shaded lanes
#if defined(__SSE2__)
  std::vector<Mark> wideMarks;  // per 64 pixels, for the old design
#endif
  Effects effects;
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
  if (width == 0 || height == 0) return false;                // no mode set: nothing to draw into
  if (x2 >= width) x2 = uint16_t(width - 1);
  if (y2 >= height) y2 = uint16_t(height - 1);
  return x1 <= x2 && y1 <= y2;
}

bool PlaneDrawable(int k) { return MapWidth[k] != 0 && MapHeight[k] != 0; }

template <uint32_t D>
void Render(bool composite, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t sx, uint16_t sy,
            uint16_t planeArg) {
  const int single = planeArg & 0xFF;
  // A plane beyond the four, or one without a map, has nothing to show.
  if (!composite && (single > 3 || !PlaneDrawable(single))) return;
  if (!ClampWindow(x1, y1, x2, y2)) return;

  const uint32_t w = uint32_t(x2 - x1) + 1;
  const uint32_t h = uint32_t(y2 - y1) + 1;
  const RowSplit split = SplitFor(w);
  const uint32_t rowPitch = w + kRowPad;
  const uint32_t passPitch = (split.count[0] + 15) / 16 * 16;
  Scratch& buf = Buffers();
  if (buf.rows.size() < 5 * rowPitch) buf.rows.resize(5 * rowPitch);
  if (buf.lines.size() < 4 * passPitch) buf.lines.resize(4 * passPitch);
  if (buf.marks.size() < w / 16 + 2) buf.marks.resize(w / 16 + 2);
#if defined(__SSE2__)
  if (buf.wideMarks.size() < w / 64 + 2) buf.wideMarks.resize(w / 64 + 2);
#endif
  uint8_t* rows[4];
  for (int k = 0; k < 4; ++k) rows[k] = buf.rows.data() + k * rowPitch;
  [[maybe_unused]] uint8_t* const composed = buf.rows.data() + 4 * rowPitch;

  // Pass i draws VGA plane (x1 + i) mod 4. When every pass's write is plain, rows go straight
  // into the planes; otherwise they are gathered per pass and written through the card.
  platform::vga::VgaState& card = platform::vga::State();
  uint32_t vgaPlane[4];
  bool direct = true;
  for (uint32_t i = 0; i < 4; ++i) {
    vgaPlane[i] = (x1 + i) & 3;
    if (i < w && !PlainWritePath(uint8_t(1u << vgaPlane[i]))) direct = false;
  }
  uint8_t* passes[4] = {};
  if (!direct) {
    if (buf.passes.size() < 4 * size_t(passPitch) * h) buf.passes.resize(4 * size_t(passPitch) * h);
    for (int i = 0; i < 4; ++i) passes[i] = buf.passes.data() + size_t(i) * passPitch * h;
  }
  const uint16_t bytesPerLine = VideoState.BytesPerLine;
  const uint16_t top = uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[y1]);
  uint16_t start[4];
  for (uint32_t i = 0; i < 4; ++i) start[i] = uint16_t(top + (x1 + i) / 4);

  PlaneCursor* cursor = buf.cursors;
  bool drawn[4] = {};
  uint32_t firstU[4] = {};  // in-cell column under the left edge; 0 for a plane without a map
  if (composite) {
    for (int k = 0; k < kLevelPlanes; ++k) {
      drawn[k] = PlaneDrawable(k);
      if (drawn[k]) {
        PlaceCursor<D>(cursor[k], k, PlanePositionX(sx, k), PlanePositionY(sy, k), w);
        firstU[k] = cursor[k].firstU;
      } else {
        std::memset(rows[k], kTransparent, rowPitch);  // a plane without a map is see-through
      }
    }
  } else {
    drawn[0] = true;
    PlaceCursor<D>(cursor[0], single, uint16_t(sx + LevelOriginX), uint16_t(sy + LevelOriginY), w);
    firstU[0] = cursor[0].firstU;
  }
  const uint8_t t = ShadeThreshold;
  if (composite) MakeEffects(buf.effects, t, platform::MemAt(platform::FarPtr(ShadeTables, 0)));
  // The new design's pass i reads each plane's row of block bytes from the byte under its first
  // pixel on; the front's bytes across the window decide whether planes behind are needed.
  const uint8_t* passRow[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) passRow[i][k] = rows[k] + (D == 32 ? (firstU[k] + uint32_t(i)) / 4 : 0);
  }
  const uint32_t frontFrom = D == 32 ? firstU[0] / 4 : 0;
  const uint32_t frontBytes = D == 32 ? (firstU[0] + w - 1) / 4 - frontFrom + 1 : w;

  uint8_t* line[4];
  for (uint32_t j = 0; j < h; ++j) {
    // Where this row's passes go: the planes, or aside when the row wraps the video window or
    // the write path is not plain.
    const uint32_t offset = j * bytesPerLine;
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

    bool behind = false;
    if (drawn[0]) BuildRow<D>(cursor[0], rows[0]);
    if (composite && AnyNotOpaque(rows[0] + frontFrom, frontBytes, t)) {
      // Some front pixel is see-through or shaded: the planes behind it are needed.
      behind = true;
      for (int k = 1; k < kLevelPlanes; ++k) {
        if (drawn[k]) BuildRow<D>(cursor[k], rows[k]);
      }
    }
    if constexpr (D == 16) {
#if defined(__SSE2__)
      if (behind) {
        CompositeSplitRow(rows, w, split, line, t, buf.effects, buf.wideMarks.data());
      } else {
        SplitRow(rows[0], split, line);
      }
#else
      if (behind) CompositeRow(rows, composed, w, t, buf.effects, buf.marks.data());
      SplitRow(behind ? composed : rows[0], split, line);
#endif
    } else {
      for (int i = 0; i < 4; ++i) {
        if (behind) {
          CompositeRow(passRow[i], line[i], split.count[i], t, buf.effects, buf.marks.data());
        } else {
          std::memcpy(line[i], passRow[i][0], split.count[i]);
        }
      }
    }
    for (int k = 0; k < kLevelPlanes; ++k) {
      if (drawn[k]) NextRow<D>(cursor[k]);
    }
    if (aside) {
      for (int i = 0; i < 4; ++i)
        CopyToPlane(card.planes[vgaPlane[i]], uint16_t(start[i] + offset), line[i], split.count[i]);
    }
  }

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
      uint16_t at = start[pass];
      for (uint32_t j = 0; j < h; ++j, at = uint16_t(at + bytesPerLine)) {
        for (uint32_t m = 0; m < count; ++m) platform::vga::WriteVideo(uint16_t(at + m), src[size_t(j) * passPitch + m]);
      }
    }
  }
  platform::OutW(0x3C4, 0x0F02);
  platform::OutW(0x3CE, 0x0004);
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
