#include "engine/plane.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/level.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "video/video_state.h"

// The window is built one level row at a time into a scratch row (whole 16-byte block rows or
// spread 8-byte block rows copied per cell), composited, and split into the four VGA planes'
// byte columns; then each pass copies its bytes into its plane with one map-mask change.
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

// The new design's block row: 8 bytes, each shown on 4 adjacent pixels.
inline void SpreadBlockRow(const uint8_t* src, uint8_t* wide) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
  const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(wide), _mm_unpacklo_epi16(pairs, pairs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + 16), _mm_unpackhi_epi16(pairs, pairs));
#else
  for (int i = 0; i < 32; ++i) wide[i] = src[i >> 2];
#endif
}

// The plane's bytes for the current level row across the window; writes up to a cell past it.
template <uint32_t D>
void BuildRow(PlaneCursor& c, uint8_t* out) {
  if (!c.cellsValid) FindCells(c);
  constexpr uint32_t kStride = D == 16 ? 16 : 8;  // bytes per block row
  const uint32_t rowInBlock = c.v * kStride;
  const uint8_t* const* cell = c.cells.data();
  if constexpr (D == 16) {
    std::memcpy(out, cell[0] + rowInBlock + c.firstU, 16);
    out += D - c.firstU;
    for (uint32_t i = 1; i < c.cellCount; ++i, out += D) std::memcpy(out, cell[i] + rowInBlock, 16);
  } else {
    uint8_t wide[64] = {};
    SpreadBlockRow(cell[0] + rowInBlock, wide);
    std::memcpy(out, wide + c.firstU, 32);
    out += D - c.firstU;
    for (uint32_t i = 1; i < c.cellCount; ++i, out += D) SpreadBlockRow(cell[i] + rowInBlock, out);
  }
}

// True when some pixel of the row is not an opaque colour, so planes behind must be read.
bool AnyNotOpaque(const uint8_t* row, uint32_t w, uint8_t t) {
  if (t == 0) return true;
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(char(t - 1));
  for (; x + 16 <= w; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)) != 0xFFFF) return true;
  }
#endif
  for (; x < w; ++x) {
    if (row[x] >= t) return true;
  }
  return false;
}

// Front to back: the first opaque colour (0 when none), then the shade codes met on the way
// applied from the back one forwards. The codes stack in one word, newest in the low byte, each
// stored as code + 1 so that a zero byte ends the stack.
inline uint8_t CompositePixel(uint8_t v0, uint8_t v1, uint8_t v2, uint8_t v3, uint8_t t, const uint8_t* shade) {
  const uint8_t v[4] = {v0, v1, v2, v3};
  uint32_t stack = 0;
  uint8_t colour = 0;
  for (uint8_t code : v) {
    if (code < t) {
      colour = code;
      break;
    }
    if (code != kTransparent) stack = (stack << 8) | uint32_t(code + 1);
  }
  for (; stack != 0; stack >>= 8) colour = shade[uint16_t(((stack & 0xFF) - 1 - t) << 8 | colour)];
  return colour;
}

void CompositeRow(uint8_t* const rows[4], uint8_t* out, uint32_t w, uint8_t t, const uint8_t* shade) {
  uint32_t x = 0;
#if defined(__SSE2__)
  if (t != 0) {
    // Sixteen pixels at a time: the first opaque colour by selects; a pixel that meets a shade
    // code before its opaque colour is redone alone.
    const __m128i limit = _mm_set1_epi8(char(t - 1));
    const __m128i clear = _mm_set1_epi8(char(0xFF));
    const uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
    for (; x + 16 <= w; x += 16) {
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
      const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r3 + x));
      const __m128i o0 = _mm_cmpeq_epi8(_mm_min_epu8(v0, limit), v0);
      const __m128i o1 = _mm_cmpeq_epi8(_mm_min_epu8(v1, limit), v1);
      const __m128i o2 = _mm_cmpeq_epi8(_mm_min_epu8(v2, limit), v2);
      const __m128i o3 = _mm_cmpeq_epi8(_mm_min_epu8(v3, limit), v3);
      // Lanes still looking at plane k: no opaque colour in front of it.
      const __m128i reach1 = _mm_andnot_si128(o0, clear);
      const __m128i reach2 = _mm_andnot_si128(o1, reach1);
      const __m128i reach3 = _mm_andnot_si128(o2, reach2);
      // A shade code is neither opaque nor clear; it matters only where it is reached.
      const __m128i s0 = _mm_andnot_si128(_mm_or_si128(o0, _mm_cmpeq_epi8(v0, clear)), clear);
      const __m128i s1 = _mm_andnot_si128(_mm_or_si128(o1, _mm_cmpeq_epi8(v1, clear)), reach1);
      const __m128i s2 = _mm_andnot_si128(_mm_or_si128(o2, _mm_cmpeq_epi8(v2, clear)), reach2);
      const __m128i s3 = _mm_andnot_si128(_mm_or_si128(o3, _mm_cmpeq_epi8(v3, clear)), reach3);
      const __m128i shaded = _mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3));
      __m128i colour = _mm_and_si128(o3, v3);
      colour = _mm_or_si128(_mm_and_si128(o2, v2), _mm_andnot_si128(o2, colour));
      colour = _mm_or_si128(_mm_and_si128(o1, v1), _mm_andnot_si128(o1, colour));
      colour = _mm_or_si128(_mm_and_si128(o0, v0), _mm_andnot_si128(o0, colour));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), colour);
      for (uint32_t lanes = uint32_t(_mm_movemask_epi8(shaded)); lanes != 0; lanes &= lanes - 1) {
        const uint32_t i = x + uint32_t(__builtin_ctz(lanes));
        out[i] = CompositePixel(rows[0][i], rows[1][i], rows[2][i], rows[3][i], t, shade);
      }
    }
  }
#endif
  for (; x < w; ++x) out[x] = CompositePixel(rows[0][x], rows[1][x], rows[2][x], rows[3][x], t, shade);
}

#if defined(__SSE2__)
template <int Shift>
inline __m128i PickByte(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i ab = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, Shift), low),
                                     _mm_and_si128(_mm_srli_epi32(b, Shift), low));
  const __m128i cd = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(c, Shift), low),
                                     _mm_and_si128(_mm_srli_epi32(d, Shift), low));
  return _mm_packus_epi16(ab, cd);
}
#endif

// Pixel i + 4m of the row goes to byte m of pass i. Reads and writes whole groups past the end.
void SplitRow(const uint8_t* row, uint32_t quads, uint8_t* const pass[4]) {
  uint32_t m = 0;
#if defined(__SSE2__)
  for (; m < quads; m += 16) {
    const uint8_t* s = row + 4 * m;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pass[0] + m), PickByte<0>(a, b, c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pass[1] + m), PickByte<8>(a, b, c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pass[2] + m), PickByte<16>(a, b, c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pass[3] + m), PickByte<24>(a, b, c, d));
  }
#endif
  for (; m < quads; ++m) {
    for (int i = 0; i < 4; ++i) pass[i][m] = row[4 * m + uint32_t(i)];
  }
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
// set/reset, full bit mask) a byte lands unchanged in every plane of the map mask, so the pass
// may copy straight into those planes; any other state goes byte by byte through the card.
bool PlainWritePath() {
  const platform::vga::VgaState& s = platform::vga::State();
  const uint8_t mask = s.seq[2] & 0x0F;
  return (s.seq[4] & 0x08) == 0 && (s.gc[5] & 3) == 0 && (s.gc[3] & 0x1F) == 0 && s.gc[8] == 0xFF &&
         (s.gc[1] & mask) == 0;
}

struct Scratch {
  std::vector<uint8_t> rows;    // four level rows
  std::vector<uint8_t> passes;  // per pass: one line of byte-column values per window row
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
  const uint32_t quads = (w + 3) / 4;
  const uint32_t rowPitch = w + kRowPad;
  const uint32_t passPitch = (quads + 15) / 16 * 16;
  Scratch& buf = Buffers();
  if (buf.rows.size() < 5 * rowPitch) buf.rows.resize(5 * rowPitch);
  if (buf.passes.size() < 4 * size_t(passPitch) * h + 16) buf.passes.resize(4 * size_t(passPitch) * h + 16);
  uint8_t* rows[4];
  for (int k = 0; k < 4; ++k) rows[k] = buf.rows.data() + k * rowPitch;
  uint8_t* const composed = buf.rows.data() + 4 * rowPitch;  // planes without a map keep their clear rows
  uint8_t* passes[4];
  for (int i = 0; i < 4; ++i) passes[i] = buf.passes.data() + size_t(i) * passPitch * h;

  PlaneCursor* cursor = buf.cursors;
  bool drawn[4] = {};
  if (composite) {
    for (int k = 0; k < kLevelPlanes; ++k) {
      drawn[k] = PlaneDrawable(k);
      if (drawn[k]) {
        PlaceCursor<D>(cursor[k], k, PlanePositionX(sx, k), PlanePositionY(sy, k), w);
      } else {
        std::memset(rows[k], kTransparent, rowPitch);  // a plane without a map is see-through
      }
    }
  } else {
    PlaceCursor<D>(cursor[0], single, uint16_t(sx + LevelOriginX), uint16_t(sy + LevelOriginY), w);
  }
  const uint8_t t = ShadeThreshold;
  const uint8_t* shade = platform::MemAt(platform::FarPtr(ShadeTables, 0));

  uint8_t* line[4];
  for (uint32_t j = 0; j < h; ++j) {
    for (int i = 0; i < 4; ++i) line[i] = passes[i] + size_t(j) * passPitch;
    if (!composite) {
      BuildRow<D>(cursor[0], rows[0]);
      SplitRow(rows[0], quads, line);
      NextRow<D>(cursor[0]);
      continue;
    }
    if (drawn[0]) BuildRow<D>(cursor[0], rows[0]);
    if (AnyNotOpaque(rows[0], w, t)) {
      // Some front pixel is see-through or shaded: the planes behind it are needed.
      for (int k = 1; k < kLevelPlanes; ++k) {
        if (drawn[k]) BuildRow<D>(cursor[k], rows[k]);
      }
      CompositeRow(rows, composed, w, t, shade);
      SplitRow(composed, quads, line);
    } else {
      SplitRow(rows[0], quads, line);
    }
    for (int k = 0; k < kLevelPlanes; ++k) {
      if (drawn[k]) NextRow<D>(cursor[k]);
    }
  }

  const uint16_t bytesPerLine = VideoState.BytesPerLine;
  const uint16_t top = uint16_t(VideoState.ActivePageOffset + VideoState.LineOffsets[y1]);
  for (uint32_t pass = 0; pass < 4; ++pass) {
    const uint32_t p = (x1 + pass) & 3;
    platform::OutW(0x3C4, uint16_t((0x100u << p) | 0x02));
    platform::OutW(0x3CE, uint16_t((p << 8) | 0x04));
    if (pass >= w) continue;
    const uint32_t count = (w - pass + 3) / 4;
    const uint16_t start = uint16_t(top + (x1 + pass) / 4);
    const uint8_t* src = passes[pass];
    if (PlainWritePath()) {
      platform::vga::VgaState& s = platform::vga::State();
      const uint8_t mask = s.seq[2] & 0x0F;
      for (int plane = 0; plane < 4; ++plane) {
        if (!(mask & (1 << plane))) continue;
        uint16_t at = start;
        for (uint32_t j = 0; j < h; ++j, at = uint16_t(at + bytesPerLine))
          CopyToPlane(s.planes[plane], at, src + size_t(j) * passPitch, count);
      }
    } else {
      uint16_t at = start;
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
