// The sprite pass drawn row by row, sixteen columns at a time, on AVX-512: the columns of one
// pass are adjacent bytes of a plane row, so a row of them is one masked store. Texture
// positions, the image and the dither tests are per lane; texels are gathered, or, where a
// group's texels lie on few image rows (near the axes), picked out of those rows with byte
// permutes (a 16 x 16 block is looked up in registers); groups of one or two columns are left
// to the span loop; shaded colours are looked up one shade table at a time when
// there are few tables, else fetched lane by lane. This file alone is compiled for AVX-512
// and only run where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
// GCC 12 takes the deliberately undefined source of some AVX-512 intrinsics for an
// uninitialised variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "sprite_pass_impl.h"
#include "sprite_raster.h"

namespace torvel09::raster {
namespace {

using R = __m512i;

// A 256-byte table held in four registers.
struct Table {
  R part[4];
  explicit Table(const uint8_t* t)
      : part{_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
             _mm512_loadu_si512(t + 192)} {}
  __m128i operator()(__m128i x) const {
    const R index = _mm512_castsi128_si512(x);
    const R lo = _mm512_permutex2var_epi8(part[0], index, part[1]);
    const R hi = _mm512_permutex2var_epi8(part[2], index, part[3]);
    return _mm512_castsi512_si128(_mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lo, hi));
  }
};

// A 256-byte table looked up for the 16 bytes of x.
__m128i Lookup(const uint8_t* table, __m128i x) { return Table(table)(x); }

// The bytes at base + index of the lanes in `on` (0 elsewhere). A gather reads a dword per
// lane, so the caller keeps base + index + 3 inside emulated memory.
__m128i Fetch(const uint8_t* base, __mmask16 on, R index) {
  return _mm512_cvtepi32_epi8(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), on, index, base, 1));
}

// The texels of a sheet row, for the lanes whose texels lie on the `rows` image rows from
// vfirst within the 128 bytes from ubase (the caller's bounds hold every lane that draws; the
// others get any byte): picked out of those rows' windows with byte permutes. The windows stay
// inside the 64 KB from the image start, which the caller has checked to lie in emulated
// memory: 0 <= vfirst, vfirst + rows <= 256, 0 <= ubase <= 128.
__m128i SheetTexels(const uint8_t* image, R u, R v, int32_t ubase, int32_t vfirst, int32_t rows) {
  const R select =
      _mm512_castsi128_si512(_mm512_cvtepi32_epi8(_mm512_sub_epi32(u, _mm512_set1_epi32(ubase))));
  const R dv = _mm512_sub_epi32(v, _mm512_set1_epi32(vfirst));
  const uint8_t* row = image + (vfirst << 8) + ubase;
  __m128i c = _mm512_castsi512_si128(
      _mm512_permutex2var_epi8(_mm512_loadu_si512(row), select, _mm512_loadu_si512(row + 64)));
  for (int32_t r = 1; r < rows; ++r) {
    row += 256;
    const __mmask16 here = _mm512_cmpeq_epi32_mask(dv, _mm512_set1_epi32(r));
    const R t = _mm512_permutex2var_epi8(_mm512_loadu_si512(row), select, _mm512_loadu_si512(row + 64));
    c = _mm_mask_mov_epi8(c, here, _mm512_castsi512_si128(t));
  }
  return c;
}

// A column group whose texels lie on at most this many image rows per screen row looks them up
// with permutes; steeper groups gather them.
constexpr int32_t kWindowRows = 6;
// Column groups with at most this many columns with pixels go to the span loop.
constexpr uint32_t kSpanColumns = 2;

// The row loop of one drawing mode, for PassFor.
template <Tex T, bool Interp, Col C, Out P>
struct Pass {
  static bool Run(SpanContext& s, const ColumnSpan* cols, uint32_t n, SpanFn span);
};

template <Tex T, bool Interp, Col C, Out P>
bool Pass<T, Interp, C, P>::Run(SpanContext& s, const ColumnSpan* cols, uint32_t n, SpanFn span) {
  if (!TexelsFit(s)) return false;
  const uint32_t bpl = s.bytesPerLine;
  bool any;
  uint16_t k;
  if (!SharedRows(cols, n, bpl, k, any)) return false;
  if (!any) return true;

  const uint32_t dudy = uint32_t(s.dudy), dvdy = uint32_t(s.dvdy);
  const R limitU = _mm512_set1_epi32(Interp ? (s.limitU + 1) << 16 : s.limitU << 16);
  const R limitV = _mm512_set1_epi32(Interp ? (s.limitV + 1) << 16 : s.limitV << 16);
  const R lastU = _mm512_set1_epi32(s.limitU), lastV = _mm512_set1_epi32(s.limitV);
  const R ditherU = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(DitherU)));
  const R ditherV = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(DitherV)));
  const R one = _mm512_set1_epi32(1), byte = _mm512_set1_epi32(0xFF), fifteen = _mm512_set1_epi32(15);
  const R stepU = _mm512_set1_epi32(int32_t(dudy)), stepV = _mm512_set1_epi32(int32_t(dvdy));
  const R four = _mm512_set1_epi32(4);
  const __m128i threshold = _mm_set1_epi8(char(s.threshold)), clear = _mm_set1_epi8(char(0xFF));
  uint8_t* const plane = s.plane;
  // With few shade codes their tables are looked up in registers instead of byte by byte.
  const bool shadesInRegisters =
      s.threshold >= 247 && size_t(s.memoryEnd - s.shade) >= size_t(255 - s.threshold) << 8;
  // The table of the shade code met last; none yet (255 is never a shade code), so the table
  // it starts with is never used.
  uint8_t recentCode = 255;
  Table recentTable(s.shade);
  const int32_t lastIndex = Interp ? s.limitV * 16 + s.limitU : (s.limitV - 1) * 16 + s.limitU - 1;
  const bool blockInRegisters = T == Tex::Block && lastIndex <= 255;

  LastRead read;

  for (uint32_t m0 = 0;; m0 += 16) {
    // A group starts at the next column with pixels.
    while (m0 < n && cols[m0].ytop > cols[m0].ybot) ++m0;
    if (m0 >= n) break;
    uint32_t filled = 0;
    for (uint32_t m = m0; m < n && m < m0 + 16; ++m) filled += cols[m].ytop <= cols[m].ybot;
    const GroupLanes<16> g(cols, n, m0, dudy, dvdy);
    // Few columns: the span loop draws them for less than a row loop over sixteen lanes.
    // Columns that meet on a byte: it keeps their order, each drawn whole in turn.
    if (filled <= kSpanColumns || !RowsApart(g, bpl)) {
      read.Flush(s, k, bpl);  // before the span loop records reads of its own
      for (uint32_t m = m0; m < n && m < m0 + 16; ++m) {
        const ColumnSpan& c = cols[m];
        if (c.ytop <= c.ybot) span(s, c.ofs, c.ybot - c.ytop + 1, c.U, c.V, c.dither);
      }
      continue;
    }
    const int32_t ymin = g.ymin, ymax = g.ymax;
    int32_t ubLow = INT_MAX, ubHigh = INT_MIN, vbLow = INT_MAX, vbHigh = INT_MIN;
    for (uint32_t l = 0; l < 16; ++l) {
      if (g.top[l] > g.bot[l]) continue;
      ubLow = std::min(ubLow, g.ub[l]);
      ubHigh = std::max(ubHigh, g.ub[l]);
      vbLow = std::min(vbLow, g.vb[l]);
      vbHigh = std::max(vbHigh, g.vb[l]);
    }
    // A drawing lane's position at row y is its base plus the row's offset, the same for all
    // lanes, and lies on the image: so between the lowest and the highest base plus that offset,
    // without wrapping round (the spread is small). Its texel is on the image rows and bytes
    // that these bound, at most `rows` rows and spreadU / 65536 + 2 bytes; with a small spread
    // (near the axes, at zoom 1 and more) they are looked up in windows.
    int32_t windows = 0, margin = 0;
    if constexpr (T == Tex::Sheet) {
      const int64_t spreadU = int64_t(ubHigh) - ubLow, spreadV = int64_t(vbHigh) - vbLow;
      const int32_t rows = int32_t(spreadV >> 16) + 2 + (Interp ? 1 : 0);
      if (rows <= kWindowRows && spreadU < int64_t(120) << 16) {
        windows = rows;
        margin = (128 - int32_t(spreadU >> 16) - 2 - (Interp ? 1 : 0)) / 2;
      }
    }
    const R vtop = _mm512_load_si512(g.top), vbot = _mm512_load_si512(g.bot);
    R lastRow = _mm512_set1_epi32(-1), lastValue = _mm512_setzero_si512();
    // Texture positions, dither indices and their scalar offsets at the current row.
    uint32_t yu = uint32_t(ymin) * dudy, yv = uint32_t(ymin) * dvdy;
    R U = _mm512_add_epi32(_mm512_load_si512(g.ub), _mm512_set1_epi32(int32_t(yu)));
    R V = _mm512_add_epi32(_mm512_load_si512(g.vb), _mm512_set1_epi32(int32_t(yv)));
    R D = _mm512_add_epi32(_mm512_load_si512(g.db), _mm512_set1_epi32(4 * ymin));

    for (int32_t y = ymin; y <= ymax; ++y, yu += dudy, yv += dvdy, U = _mm512_add_epi32(U, stepU),
                 V = _mm512_add_epi32(V, stepV), D = _mm512_add_epi32(D, four)) {
      const R vy = _mm512_set1_epi32(y);
      const __mmask16 active = _mm512_cmple_epi32_mask(vtop, vy) & _mm512_cmpge_epi32_mask(vbot, vy);
      // Negative positions compare as huge unsigned values: one test per axis.
      const __mmask16 on =
          _mm512_mask_cmplt_epu32_mask(_mm512_mask_cmplt_epu32_mask(active, U, limitU), V, limitV);
      if (on == 0) continue;
      R u = _mm512_srai_epi32(U, 16), v = _mm512_srai_epi32(V, 16);
      if constexpr (Interp) {
        const R i = _mm512_and_si512(D, fifteen);
        const __mmask16 stepsU = _mm512_cmplt_epu32_mask(u, lastU) &
                                 _mm512_cmplt_epu32_mask(_mm512_permutexvar_epi32(i, ditherU),
                                                         _mm512_and_si512(_mm512_srli_epi32(U, 8), byte));
        const __mmask16 stepsV = _mm512_cmplt_epu32_mask(v, lastV) &
                                 _mm512_cmplt_epu32_mask(_mm512_permutexvar_epi32(i, ditherV),
                                                         _mm512_and_si512(_mm512_srli_epi32(V, 8), byte));
        u = _mm512_mask_add_epi32(u, stepsU, u, one);
        v = _mm512_mask_add_epi32(v, stepsV, v, one);
      }
      const R index = _mm512_add_epi32(_mm512_slli_epi32(v, T == Tex::Sheet ? 8 : 4), u);
      __m128i c;
      if constexpr (T == Tex::Sheet) {
        if (windows != 0) {
          int32_t vfirst = int32_t(uint32_t(vbLow) + yv) >> 16;
          vfirst = vfirst < 0 ? 0 : vfirst > 256 - windows ? 256 - windows : vfirst;
          int32_t ubase = (int32_t(uint32_t(ubLow) + yu) >> 16) - margin;
          ubase = ubase < 0 ? 0 : ubase > 128 ? 128 : ubase;
          c = SheetTexels(s.image, u, v, ubase, vfirst, windows);
        } else {
          c = Fetch(s.image, on, index);
        }
      } else {
        // A block that fits 256 bytes is looked up in registers; a gather costs far more.
        c = blockInRegisters ? _mm_maskz_mov_epi8(on, Lookup(s.image, _mm512_cvtepi32_epi8(index)))
                             : Fetch(s.image, on, index);
      }
      if constexpr (C == Col::Remap) c = Lookup(s.table, c);

      const uint16_t at = uint16_t(k + uint32_t(y) * bpl + m0);
      const bool wraps = at > 0xFFF0;  // the sixteen bytes run past the end of the plane
      alignas(16) uint8_t wrapped[16];
      __m128i d;
      if (wraps) {
        for (uint32_t l = 0; l < 16; ++l) wrapped[l] = plane[uint16_t(at + l)];
        d = _mm_load_si128(reinterpret_cast<const __m128i*>(wrapped));
      } else {
        d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + at));
      }
      __mmask16 write = on;
      if constexpr (P != Out::Raw) write &= _mm_cmpneq_epi8_mask(c, clear);
      if constexpr (P == Out::Shade) {
        const __mmask16 shaded = write & ~_mm_cmplt_epu8_mask(c, threshold);
        if (shaded != 0) {
          const R d32 = _mm512_cvtepu8_epi32(d);
          if (shadesInRegisters) {
            // Each shade code present in the row looks its table up for all its lanes at once:
            // the last code's table is at hand in registers, any other code is taken from the
            // first lane still to shade, so there are no turns for codes that are absent.
            __mmask16 left = shaded & ~_mm_mask_cmpeq_epi8_mask(shaded, c, _mm_set1_epi8(char(recentCode)));
            if (left != shaded) c = _mm_mask_mov_epi8(c, shaded & ~left, recentTable(d));
            if (left != 0) {
              alignas(16) uint8_t codes[16];
              _mm_store_si128(reinterpret_cast<__m128i*>(codes), c);
              do {
                recentCode = codes[__builtin_ctz(left)];
                recentTable = Table(s.shade + (uint32_t(recentCode - s.threshold) << 8));
                const __mmask16 here = _mm_mask_cmpeq_epi8_mask(left, c, _mm_set1_epi8(char(recentCode)));
                c = _mm_mask_mov_epi8(c, here, recentTable(d));
                left &= ~here;
              } while (left != 0);
            }
          } else {
            const R code = _mm512_sub_epi32(_mm512_cvtepu8_epi32(c), _mm512_set1_epi32(s.threshold));
            const R at32 = _mm512_or_si512(_mm512_slli_epi32(code, 8), d32);
            alignas(64) int32_t where[16];
            alignas(16) uint8_t colour[16];
            _mm512_store_si512(where, at32);
            for (uint32_t lanes = shaded; lanes != 0; lanes &= lanes - 1) {
              const int l = __builtin_ctz(lanes);
              colour[l] = s.shade[where[l]];
            }
            c = _mm_mask_mov_epi8(c, shaded, _mm_load_si128(reinterpret_cast<const __m128i*>(colour)));
          }
          lastRow = _mm512_mask_mov_epi32(lastRow, shaded, vy);
          lastValue = _mm512_mask_mov_epi32(lastValue, shaded, d32);
        }
      }
      if (wraps) {
        _mm_store_si128(reinterpret_cast<__m128i*>(wrapped), c);
        for (uint32_t l = 0; l < 16; ++l) {
          if (write & (1u << l)) plane[uint16_t(at + l)] = wrapped[l];
        }
      } else {
        _mm_mask_storeu_epi8(plane + at, write, c);
      }
    }
    if constexpr (P == Out::Shade) {
      alignas(64) int32_t rows[16], values[16];
      _mm512_store_si512(rows, lastRow);
      _mm512_store_si512(values, lastValue);
      read.Group(m0, rows, values);
    }
  }
  read.Flush(s, k, bpl);
  return true;
}

}  // namespace

PassFn FindPassAvx512(uint8_t mode) { return PassFor<Pass>(mode); }

}  // namespace torvel09::raster
#endif
