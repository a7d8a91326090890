// The plane kernels on 64 lanes of AVX-512 (BW for byte masks, VBMI for the byte permute);
// this file alone is compiled for them and only run where the processor has them.
#if defined(__x86_64__) || defined(__i386__)
// GCC 12 takes the deliberately undefined source of some AVX-512 intrinsics for an
// uninitialised variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstring>

#include "plane_kernels_vec_impl.h"

namespace torvel09::plane_kernels {
namespace {

struct Avx512 {
  using R = __m512i;
  static constexpr uint32_t N = 64;
  static constexpr uint32_t kSplitGroups = 1;
  static R Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(uint8_t* p, R v) { _mm512_storeu_si512(p, v); }
  static R Set1(uint8_t b) { return _mm512_set1_epi8(char(b)); }
  static R Add(R a, R b) { return _mm512_add_epi8(a, b); }
  static R Xor(R a, R b) { return _mm512_xor_si512(a, b); }
  static __mmask64 Eq(R a, R b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static __mmask64 GtS(R a, R b) { return _mm512_cmpgt_epi8_mask(a, b); }
  static R Select(__mmask64 m, R a, R b) { return _mm512_mask_blend_epi8(m, b, a); }
  static R KeepOr0(__mmask64 m, R a) { return _mm512_maskz_mov_epi8(m, a); }
  static uint64_t Bits(__mmask64 m) { return m; }

  // A 256-byte table looked up in registers: two two-source byte permutes of 128 entries
  // each, chosen by the index's top bit.
  static R Lookup(const uint8_t* table, R index) {
    const R lo = _mm512_permutex2var_epi8(Load(table), index, Load(table + 64));
    const R hi = _mm512_permutex2var_epi8(Load(table + 128), index, Load(table + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), lo, hi);
  }

  // With few shade tables the whole composite stays in registers: the front-most opaque
  // colour (or 0), then the shade codes in front of it applied from the back forwards, each
  // code's table only where that code occurs.
  static constexpr uint32_t kMaxShadeTables = 8;
  static R ShadedGroup(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x,
                       const Shading& s) {
    const R v[4] = {Load(r0 + x), Load(r1 + x), Load(r2 + x), Load(r3 + x)};
    uint32_t last = 255u - s.t - 1;
    return Shade(v, s, last);
  }
  // The tables that a group's shaded lanes use, one bit each.
  static uint32_t UsedTables(const R code[4], const __mmask64 apply[4]) {
    alignas(64) static constexpr uint8_t kBit[64] = {1, 2, 4, 8, 16, 32, 64, 128};
    const R bit = _mm512_load_si512(kBit);
    R used = _mm512_maskz_permutexvar_epi8(apply[0], code[0], bit);
    for (int k = 1; k < 4; ++k)
      used = _mm512_or_si512(used, _mm512_maskz_permutexvar_epi8(apply[k], code[k], bit));
    const __m256i u256 = _mm256_or_si256(_mm512_castsi512_si256(used), _mm512_extracti64x4_epi64(used, 1));
    const __m128i u128 = _mm_or_si128(_mm256_castsi256_si128(u256), _mm256_extracti128_si256(u256, 1));
    uint64_t folded = uint64_t(_mm_cvtsi128_si64(u128)) | uint64_t(_mm_extract_epi64(u128, 1));
    folded |= folded >> 32;
    folded |= folded >> 16;
    folded |= folded >> 8;
    return uint32_t(folded & 0xFF);
  }
  // `last` is the table of the last group that used one only: the next group mostly uses the
  // same, which is checked more cheaply than the tables in use are found.
  [[gnu::always_inline]] static R Shade(const R v[4], const Shading& s, uint32_t& last) {
    const R t = Set1(s.t), tables = Set1(uint8_t(255u - s.t));
    __mmask64 opaque[4], shade[4];
    R code[4];
    for (int k = 0; k < 4; ++k) {
      code[k] = _mm512_sub_epi8(v[k], t);  // the table of a shade code; opaque and clear wrap past them
      opaque[k] = _mm512_cmplt_epu8_mask(v[k], t);
      shade[k] = _mm512_cmplt_epu8_mask(code[k], tables);
    }
    R colour = _mm512_maskz_mov_epi8(opaque[3], v[3]);
    colour = _mm512_mask_mov_epi8(colour, opaque[2], v[2]);
    colour = _mm512_mask_mov_epi8(colour, opaque[1], v[1]);
    colour = _mm512_mask_mov_epi8(colour, opaque[0], v[0]);
    // Shade codes count only in front of the first opaque plane.
    __mmask64 infront = ~__mmask64(0), apply[4];
    for (int k = 0; k < 4; ++k) {
      apply[k] = shade[k] & infront;
      infront &= ~opaque[k];
    }
    if ((apply[0] | apply[1] | apply[2] | apply[3]) == 0) return colour;
    const R lastCode = Set1(uint8_t(last));
    __mmask64 other = 0;
    for (int k = 0; k < 4; ++k) other |= _mm512_mask_cmpneq_epi8_mask(apply[k], code[k], lastCode);
    const uint32_t bits = other == 0 ? 1u << last : UsedTables(code, apply);
    // Most lanes hold one shade code: those take their table in one lookup, whatever plane
    // the code is on. Lanes with two or more take them in turn from the back.
    const __mmask64 a0 = apply[0], a1 = apply[1], a2 = apply[2], a3 = apply[3];
    const __mmask64 any = a0 | a1 | a2 | a3;
    const __mmask64 two = (a0 & (a1 | a2 | a3)) | (a1 & (a2 | a3)) | (a2 & a3);
    if ((bits & (bits - 1)) == 0) {
      // One table: a lane's n codes are n lookups of it, in any order.
      last = uint32_t(__builtin_ctz(bits));
      const uint8_t* table = s.tables + (last << 8);
      colour = _mm512_mask_mov_epi8(colour, any, Lookup(table, colour));
      if (two == 0) return colour;
      colour = _mm512_mask_mov_epi8(colour, two, Lookup(table, colour));
      const __mmask64 three = (a0 & a1 & (a2 | a3)) | (a2 & a3 & (a0 | a1));
      if (three == 0) return colour;
      colour = _mm512_mask_mov_epi8(colour, three, Lookup(table, colour));
      const __mmask64 four = a0 & a1 & a2 & a3;
      if (four != 0) colour = _mm512_mask_mov_epi8(colour, four, Lookup(table, colour));
      return colour;
    }
    R single = _mm512_maskz_mov_epi8(a3, code[3]);
    single = _mm512_mask_mov_epi8(single, a2, code[2]);
    single = _mm512_mask_mov_epi8(single, a1, code[1]);
    single = _mm512_mask_mov_epi8(single, a0, code[0]);
    const __mmask64 one = any & ~two;
    for (uint32_t left = bits; left != 0; left &= left - 1) {
      const uint32_t j = uint32_t(__builtin_ctz(left));
      const __mmask64 here = one & _mm512_cmpeq_epi8_mask(single, Set1(uint8_t(j)));
      if (here != 0) colour = _mm512_mask_mov_epi8(colour, here, Lookup(s.tables + (j << 8), colour));
    }
    if (two == 0) return colour;
    for (int k = 3; k >= 0; --k) {
      __mmask64 stacked = apply[k] & two;
      for (uint32_t left = bits; left != 0 && stacked != 0; left &= left - 1) {
        const uint32_t j = uint32_t(__builtin_ctz(left));
        const __mmask64 here = stacked & _mm512_cmpeq_epi8_mask(code[k], Set1(uint8_t(j)));
        if (here == 0) continue;
        colour = _mm512_mask_mov_epi8(colour, here, Lookup(s.tables + (j << 8), colour));
        stacked &= ~here;
      }
    }
    return colour;
  }

  static void MaskedStore(uint8_t* p, R v, uint32_t n) { _mm512_mask_storeu_epi8(p, LowLanes(n), v); }

  static void GatherRows8(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                          uint8_t* out, uint32_t pitch) {
    GatherRows8Avx2(cells, count, offset, n, out, pitch);
  }
  // Four cells' 16-byte rows per store.
  static void GatherRows16(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                           uint8_t* out, uint32_t pitch) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const uint8_t* const* p = cells + i;
      uint8_t* o = out + 16 * i;
      const uint8_t *a = p[0] + offset, *b = p[1] + offset, *c = p[2] + offset, *d = p[3] + offset;
      for (uint32_t r = 0; r < n; ++r, o += pitch) {
        const uint32_t at = 16 * r;
        const __m256i ab =
            _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(a + at)), Load128(b + at), 1);
        const __m256i cd =
            _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(c + at)), Load128(d + at), 1);
        Store(o, _mm512_inserti64x4(_mm512_castsi256_si512(ab), cd, 1));
      }
    }
    if (i < count) GatherRows16Avx2(cells + i, count - i, offset, n, out + 16 * i, pitch);
  }

  // Four cells' block rows in one vector.
  [[gnu::always_inline]] static R Cells4(const uint8_t* const* p, uint32_t o) {
    const auto row = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[i] + o)); };
    const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(row(0)), row(1), 1);
    const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(row(2)), row(3), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
  }
  // A plane's walk along a row of cells, 64 pixels at a time: each step loads the next four
  // cells and shifts the window's pixels out of this four and the next (idx holds u + lane).
  struct CellWalk {
    const uint8_t* const* cells;
    uint32_t offset;
    R idx, here;
    // Row `r` below the cell row's given one.
    CellWalk(const CellRow& c, uint32_t r, R lanes) : cells(c.cells), offset(c.offset + 16 * r) {
      idx = _mm512_add_epi8(lanes, Set1(uint8_t(c.u)));
      here = Cells4(cells, offset);
    }
    [[gnu::always_inline]] R Next() {
      cells += 4;
      const R next = Cells4(cells, offset);
      const R v = _mm512_permutex2var_epi8(here, idx, next);
      here = next;
      return v;
    }
  };
  static R Iota() {
    alignas(64) static constexpr uint8_t kIota[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    return _mm512_load_si512(kIota);
  }

  // The composite straight from the cells, row by row. A group whose front pixels are all
  // opaque colours needs nothing from the planes behind (their walks still step on).
  static void CompositeSplitCells(const CellRow rows[4], uint32_t w, const RowSplit& split,
                                  uint8_t* const dst[4], const Shading& s, uint32_t n, uint32_t pitch) {
    const R iota = Iota(), t = Set1(s.t);
    const Shading sh = s;
    uint32_t last = 255u - s.t - 1;
    const uint32_t count[4] = {split.count[0], split.count[1], split.count[2], split.count[3]};
    for (uint32_t r = 0; r < n; ++r) {
      CellWalk walk[4] = {{rows[0], r, iota}, {rows[1], r, iota}, {rows[2], r, iota}, {rows[3], r, iota}};
      uint8_t* const d[4] = {dst[0] + r * pitch, dst[1] + r * pitch, dst[2] + r * pitch, dst[3] + r * pitch};
      for (uint32_t x = 0; x < w; x += 64) {
        const __mmask64 valid = LowLanes(w - x);
        R v[4];
        for (int k = 0; k < 4; ++k) v[k] = walk[k].Next();
        R colour = v[0];
        if ((_mm512_cmplt_epu8_mask(v[0], t) | ~valid) != ~__mmask64(0)) colour = Shade(v, sh, last);
        if (x + 64 <= w) {
          SplitStore(&colour, d, x / 4);
        } else {
          MaskedSplitStore(&colour, d, x / 4, count);
        }
      }
    }
  }

  // One plane's rows split into passes: the shift and the sort by pass in one permute.
  static void SplitCells(const CellRow& c, uint32_t w, const RowSplit& split, uint8_t* const dst[4],
                         uint32_t n, uint32_t pitch) {
    const R order = Order();
    const uint32_t count[4] = {split.count[0], split.count[1], split.count[2], split.count[3]};
    for (uint32_t r = 0; r < n; ++r) {
      CellWalk walk(c, r, order);
      uint8_t* const d[4] = {dst[0] + r * pitch, dst[1] + r * pitch, dst[2] + r * pitch, dst[3] + r * pitch};
      for (uint32_t x = 0; x < w; x += 64) {
        const R v = walk.Next();
        if (x + 64 <= w) {
          StorePasses(v, d, x / 4);
        } else {
          MaskedStorePasses(v, d, x / 4, count);
        }
      }
    }
  }

  // Eight cells' 8-byte block rows in one vector.
  [[gnu::always_inline]] static R Cells8(const uint8_t* const* p, uint32_t o) {
    const auto pair = [&](int i) {
      int64_t second;
      std::memcpy(&second, p[i + 1] + o, 8);
      return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[i] + o)), second, 1);
    };
    const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(0)), pair(2), 1);
    const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(4)), pair(6), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
  }

  // The new design's plane, row by row: pass i is the run of block bytes from the one under
  // its first pixel on, shifted out of eight cells and the next eight.
  static void CopyCells(const CellRow& c, const RowSplit& split, uint8_t* const dst[4], uint32_t n,
                        uint32_t pitch) {
    const R iota = Iota();
    R idx[4];
    for (uint32_t i = 0; i < 4; ++i) idx[i] = _mm512_add_epi8(iota, Set1(uint8_t((c.u + i) / 4)));
    const uint32_t count[4] = {split.count[0], split.count[1], split.count[2], split.count[3]};
    for (uint32_t r = 0; r < n; ++r) {
      const uint8_t* const* cells = c.cells;
      const uint32_t o = c.offset + 8 * r;
      uint8_t* const d[4] = {dst[0] + r * pitch, dst[1] + r * pitch, dst[2] + r * pitch, dst[3] + r * pitch};
      R here = Cells8(cells, o);
      for (uint32_t x = 0; x < count[0]; x += 64) {
        cells += 8;
        const R next = Cells8(cells, o);
        for (int i = 0; i < 4; ++i) {
          const R v = _mm512_permutex2var_epi8(here, idx[i], next);
          if (x + 64 <= count[i]) {
            Store(d[i] + x, v);
          } else if (x < count[i]) {
            _mm512_mask_storeu_epi8(d[i] + x, LowLanes(count[i] - x), v);
          }
        }
        here = next;
      }
    }
  }

  // The new design's composite straight from the cells, row by row. Pass i of plane k starts
  // at block byte (u_k + i) / 4; a pass that reads the same bytes as an earlier one (sameAs)
  // is stored from that pass's vector.
  static void CompositeCells(const CellRow rows[4], const RowSplit& split, const uint32_t sameAs[4],
                             uint8_t* const dst[4], const Shading& s, uint32_t n, uint32_t pitch) {
    const R iota = Iota(), t = Set1(s.t);
    const Shading sh = s;
    uint32_t last = 255u - s.t - 1;
    const uint32_t count[4] = {split.count[0], split.count[1], split.count[2], split.count[3]};
    R idx[4][4];
    for (uint32_t i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) idx[i][k] = _mm512_add_epi8(iota, Set1(uint8_t((rows[k].u + i) / 4)));
    }
    for (uint32_t r = 0; r < n; ++r) {
      const uint8_t* const* cells[4] = {rows[0].cells, rows[1].cells, rows[2].cells, rows[3].cells};
      uint32_t o[4];
      R here[4];
      for (int k = 0; k < 4; ++k) {
        o[k] = rows[k].offset + 8 * r;
        here[k] = Cells8(cells[k], o[k]);
      }
      uint8_t* const d[4] = {dst[0] + r * pitch, dst[1] + r * pitch, dst[2] + r * pitch, dst[3] + r * pitch};
      for (uint32_t x = 0; x < count[0]; x += 64) {
        R next[4];
        for (int k = 0; k < 4; ++k) {
          cells[k] += 8;
          next[k] = Cells8(cells[k], o[k]);
        }
        for (uint32_t i = 0; i < 4; ++i) {
          if (sameAs[i] != i || x >= count[i]) continue;
          R v[4];
          for (int k = 0; k < 4; ++k) v[k] = _mm512_permutex2var_epi8(here[k], idx[i][k], next[k]);
          R colour = v[0];
          const __mmask64 valid = LowLanes(count[i] - x);
          if ((_mm512_cmplt_epu8_mask(v[0], t) | ~valid) != ~__mmask64(0)) colour = Shade(v, sh, last);
          for (uint32_t j = i; j < 4; ++j) {
            if (sameAs[j] != i) continue;
            if (x + 64 <= count[j]) {
              Store(d[j] + x, colour);
            } else if (x < count[j]) {
              _mm512_mask_storeu_epi8(d[j] + x, LowLanes(count[j] - x), colour);
            }
          }
        }
        for (int k = 0; k < 4; ++k) here[k] = next[k];
      }
    }
  }

  static R Order() {
    alignas(64) static constexpr uint8_t kOrder[64] = {
        0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 1,  5,  9,  13, 17, 21,
        25, 29, 33, 37, 41, 45, 49, 53, 57, 61, 2,  6,  10, 14, 18, 22, 26, 30, 34, 38, 42, 46,
        50, 54, 58, 62, 3,  7,  11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63};
    return _mm512_load_si512(kOrder);
  }
  static R ByPass(R g) { return _mm512_permutexvar_epi8(Order(), g); }
  static void MaskedStorePasses(R v, uint8_t* const dst[4], uint32_t m, const uint32_t* count) {
    const __m128i lane[4] = {_mm512_castsi512_si128(v), _mm512_extracti32x4_epi32(v, 1),
                             _mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3)};
    for (int i = 0; i < 4; ++i) {
      if (count[i] > m) _mm_mask_storeu_epi8(dst[i] + m, __mmask16(LowLanes(count[i] - m)), lane[i]);
    }
  }
  static void StorePasses(R v, uint8_t* const dst[4], uint32_t m) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[0] + m), _mm512_castsi512_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[1] + m), _mm512_extracti32x4_epi32(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2] + m), _mm512_extracti32x4_epi32(v, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[3] + m), _mm512_extracti32x4_epi32(v, 3));
  }

  static void MaskedSplitStore(const R* g, uint8_t* const dst[4], uint32_t m, const uint32_t* count) {
    MaskedStorePasses(ByPass(g[0]), dst, m, count);
  }
  // Sixty-four pixels into sixteen bytes of each pass: one byte permute sorts them by pass.
  static void SplitStore(const R* g, uint8_t* const dst[4], uint32_t m) { StorePasses(ByPass(g[0]), dst, m); }
};

}  // namespace

const Kernels& Avx512Kernels() {
  static constexpr Kernels k = [] {
    Kernels kernels = MakeKernels<Avx512>();
    kernels.compositeSplitCells = Avx512::CompositeSplitCells;
    kernels.splitCells = Avx512::SplitCells;
    kernels.copyCells = Avx512::CopyCells;
    kernels.compositeCells = Avx512::CompositeCells;
    return kernels;
  }();
  return k;
}

}  // namespace torvel09::plane_kernels
#endif
