// The sprite pass drawn row by row, eight columns at a time, on AVX2: the columns of one pass
// are adjacent bytes of a plane row, so a row of them is one 8-byte load, blend and store.
// Texture positions, the image and the dither tests are per lane and texels are gathered;
// shaded colours are fetched lane by lane. This file alone is compiled for AVX2 and only run
// where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "sprite_pass_impl.h"
#include "sprite_raster.h"

namespace torvel09::raster {
namespace {

using R = __m256i;

// Unsigned a < b in every 32-bit lane.
inline R LtU(R a, R b) {
  const R flip = _mm256_set1_epi32(INT_MIN);
  return _mm256_cmpgt_epi32(_mm256_xor_si256(b, flip), _mm256_xor_si256(a, flip));
}

// The low byte of each of the eight lanes, in order, as the low 8 bytes.
inline __m128i LowBytes(R v) {
  const R pick = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                  0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const R packed = _mm256_shuffle_epi8(v, pick);
  return _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1)));
}

// The dwords at base + index of the lanes in `on` (0 elsewhere); the caller keeps base +
// index + 3 inside emulated memory.
inline R Fetch(const uint8_t* base, R on, R index) {
  return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(base), index, on,
                                     1);
}

// A 16-entry byte table looked up for indices 0..15 in each lane.
struct Table16 {
  R lo, hi;
  explicit Table16(const uint8_t* t)
      : lo(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t)))),
        hi(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + 8)))) {}
  R operator()(R i) const {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, i), _mm256_permutevar8x32_epi32(hi, i),
                              _mm256_cmpgt_epi32(i, _mm256_set1_epi32(7)));
  }
};

// The row loop of one drawing mode, for PassFor.
template <Tex T, bool Interp, Col C, Out P>
struct Pass {
  static bool Run(SpanContext& s, const ColumnSpan* cols, uint32_t n, SpanFn span);
};

template <Tex T, bool Interp, Col C, Out P>
bool Pass<T, Interp, C, P>::Run(SpanContext& s, const ColumnSpan* cols, uint32_t n, SpanFn span) {
  if (!TexelsFit(s)) return false;
  if (C == Col::Remap && s.table + 256 + 4 > s.memoryEnd) return false;
  const uint32_t bpl = s.bytesPerLine;
  bool any;
  uint16_t k;
  if (!SharedRows(cols, n, bpl, k, any)) return false;
  if (!any) return true;

  const uint32_t dudy = uint32_t(s.dudy), dvdy = uint32_t(s.dvdy);
  const R limitU = _mm256_set1_epi32(Interp ? (s.limitU + 1) << 16 : s.limitU << 16);
  const R limitV = _mm256_set1_epi32(Interp ? (s.limitV + 1) << 16 : s.limitV << 16);
  const R lastU = _mm256_set1_epi32(s.limitU), lastV = _mm256_set1_epi32(s.limitV);
  const Table16 ditherU(DitherU), ditherV(DitherV);
  const R byte = _mm256_set1_epi32(0xFF), fifteen = _mm256_set1_epi32(15);
  const __m128i threshold = _mm_set1_epi8(char(s.threshold)), clear = _mm_set1_epi8(char(0xFF));
  uint8_t* const plane = s.plane;

  LastRead read;
  for (uint32_t m0 = 0; m0 < n; m0 += 8) {
    const GroupLanes<8> g(cols, n, m0, dudy, dvdy);
    if (g.ymin > g.ymax) continue;
    if (!RowsApart(g, bpl)) {
      // Columns that meet on a byte keep the span loops' order: each drawn whole in turn.
      read.Flush(s, k, bpl);  // before the span loop records reads of its own
      for (uint32_t m = m0; m < n && m < m0 + 8; ++m) {
        const ColumnSpan& c = cols[m];
        if (c.ytop <= c.ybot) span(s, c.ofs, c.ybot - c.ytop + 1, c.U, c.V, c.dither);
      }
      continue;
    }
    const int32_t ymin = g.ymin, ymax = g.ymax;
    const R vtop = _mm256_load_si256(reinterpret_cast<const R*>(g.top));
    const R vbot = _mm256_load_si256(reinterpret_cast<const R*>(g.bot));
    const R vub = _mm256_load_si256(reinterpret_cast<const R*>(g.ub));
    const R vvb = _mm256_load_si256(reinterpret_cast<const R*>(g.vb));
    const R vdb = _mm256_load_si256(reinterpret_cast<const R*>(g.db));
    int32_t lastRow[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t lastValue[8] = {};

    for (int32_t y = ymin; y <= ymax; ++y) {
      const R vy = _mm256_set1_epi32(y);
      const R outside = _mm256_or_si256(_mm256_cmpgt_epi32(vtop, vy), _mm256_cmpgt_epi32(vy, vbot));
      const R U = _mm256_add_epi32(vub, _mm256_set1_epi32(int32_t(uint32_t(y) * dudy)));
      const R V = _mm256_add_epi32(vvb, _mm256_set1_epi32(int32_t(uint32_t(y) * dvdy)));
      // Negative positions compare as huge unsigned values: one test per axis.
      const R on = _mm256_andnot_si256(outside, _mm256_and_si256(LtU(U, limitU), LtU(V, limitV)));
      if (_mm256_testz_si256(on, on)) continue;
      R u = _mm256_srai_epi32(U, 16), v = _mm256_srai_epi32(V, 16);
      if constexpr (Interp) {
        const R i = _mm256_and_si256(_mm256_add_epi32(vdb, _mm256_slli_epi32(vy, 2)), fifteen);
        const R stepU =
            _mm256_and_si256(LtU(u, lastU), LtU(ditherU(i), _mm256_and_si256(_mm256_srli_epi32(U, 8), byte)));
        const R stepV =
            _mm256_and_si256(LtU(v, lastV), LtU(ditherV(i), _mm256_and_si256(_mm256_srli_epi32(V, 8), byte)));
        u = _mm256_sub_epi32(u, stepU);  // a true lane is -1
        v = _mm256_sub_epi32(v, stepV);
      }
      const R index = _mm256_add_epi32(_mm256_slli_epi32(v, T == Tex::Sheet ? 8 : 4), u);
      R c32 = Fetch(s.image, on, index);
      if constexpr (C == Col::Remap) c32 = Fetch(s.table, on, _mm256_and_si256(c32, byte));
      __m128i c = LowBytes(c32);

      const uint16_t at = uint16_t(k + uint32_t(y) * bpl + m0);
      const bool wraps = at > 0xFFF8;  // the eight bytes run past the end of the plane
      alignas(16) uint8_t row[16] = {};
      if (wraps) {
        for (uint32_t l = 0; l < 8; ++l) row[l] = plane[uint16_t(at + l)];
      } else {
        std::memcpy(row, plane + at, 8);
      }
      const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(row));
      __m128i write = LowBytes(on);
      if constexpr (P != Out::Raw) write = _mm_andnot_si128(_mm_cmpeq_epi8(c, clear), write);
      if constexpr (P == Out::Shade) {
        // A shade code: the colour underneath looked up in its table, lane by lane.
        const __m128i shade = _mm_and_si128(write, _mm_cmpeq_epi8(_mm_max_epu8(c, threshold), c));
        uint32_t lanes = uint32_t(_mm_movemask_epi8(shade)) & 0xFF;
        if (lanes != 0) {
          alignas(16) uint8_t colour[16];
          _mm_store_si128(reinterpret_cast<__m128i*>(colour), c);
          for (; lanes != 0; lanes &= lanes - 1) {
            const int l = __builtin_ctz(lanes);
            colour[l] = s.shade[(uint32_t(colour[l] - s.threshold) << 8) + row[l]];
            lastRow[l] = y;
            lastValue[l] = row[l];
          }
          c = _mm_load_si128(reinterpret_cast<const __m128i*>(colour));
        }
      }
      const __m128i out = _mm_blendv_epi8(d, c, write);
      if (wraps) {
        _mm_store_si128(reinterpret_cast<__m128i*>(row), out);
        for (uint32_t l = 0; l < 8; ++l) plane[uint16_t(at + l)] = row[l];
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(plane + at), out);
      }
    }
    if constexpr (P == Out::Shade) read.Group(m0, lastRow, lastValue);
  }
  read.Flush(s, k, bpl);
  return true;
}

}  // namespace

PassFn FindPassAvx2(uint8_t mode) { return PassFor<Pass>(mode); }

}  // namespace torvel09::raster
#endif
