// DrawText's row stores on N-byte vectors, written once for SSE2, SSE4.1 and AVX2: a screen row
// tests its font row's bit in N column bytes at once and blends the two colours by the result;
// and the column bytes' picking and the glyphs' turning into columns. Each file that includes
// this builds it for its own instruction set, so all of it is file-local.
#pragma once
#include <emmintrin.h>

#include <cstring>
#include <type_traits>

#include "text_rows.h"

namespace zfmx2::detail {
namespace {

// FFh in the 32 bytes before kTailBytes + 32, 0 in the 32 after: the lanes below n from
// kTailBytes + 32 - n on.
alignas(64) constexpr uint8_t kTailBytes[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Which pixels are stored, by the flags: both kinds, the glyph's, the background's.
enum class Put { Both, Glyph, Ground };

// V: the vector type R of N bytes with Load, Store, Set1, And, AndNot (~a & b), Or, Xor, Eq,
// Zero, Tail(n) (FFh in the lanes below n < N), Blend(m, a, b) (a where m is FFh, b where it is
// 0), ShiftDown<S> (the bytes S lanes down, within each 16) and Spread<S> (byte 4k + S to 4k,
// the other three bytes of each four 0).
template <class V, Put kPut>
struct RowMath {
  using R = typename V::R;
  R glyph, ground, dColour;
  R bit, want;

  explicit RowMath(const RowColours& c)
      : glyph(V::Set1(c.glyph)),
        ground(V::Set1(c.ground)),
        dColour(V::Xor(glyph, ground)),
        bit(V::Zero()),
        want(V::Zero()) {}
  // A font row's pixels are glyph where its bit is set; the ninth row tests no bit and wants 0
  // (all glyph, where it is underlined) or 1 (none).
  void Row(RowBit rb) {
    bit = V::Set1(rb.bit);
    want = V::Set1(uint8_t(rb.bit ? rb.bit : rb.invert ? 0 : 1));
  }
  // FFh for the glyph pixels among N column bytes.
  R Glyph(R columns) const { return V::Eq(V::And(columns, bit), want); }
  // N pixels from their glyph mask over what the plane holds.
  R Pixels(R e, R old) const {
    if constexpr (kPut == Put::Both) return V::Xor(ground, V::And(dColour, e));
    if constexpr (kPut == Put::Glyph) return V::Blend(e, glyph, old);
    return V::Blend(e, old, ground);
  }
  // Both colours, as though both kinds were stored.
  R Both(R e) const { return V::Xor(ground, V::And(dColour, e)); }
};

template <class V, Put kPut>
void PlanarVec(const TextBox& t) {
  using R = typename V::R;
  constexpr uint32_t N = V::N;
  RowMath<V, kPut> math(t.c);
  for (uint32_t r = 0; r < t.rows; ++r) {
    const RowBit rb = RowBitOf(t.acc + int32_t(r) * t.vstep, t.underline);
    math.Row(rb);
    for (uint32_t p = 0; p < 4; ++p) {
      const uint32_t count = t.count[p];
      if (count == 0) continue;
      const uint32_t at = uint16_t(t.page + t.lines[r] + t.offset[p]);
      uint8_t* plane = t.planes[t.plane[p]];
      const uint8_t* col = t.columns + t.at[p];
      if (at + count > 0x10000u) {
        PutBytes(plane, at, 1, 0xFFFF, col, 1, count, rb, t.c);
        continue;
      }
      uint8_t* d = plane + at;
      uint32_t m = 0;
      for (; m + N <= count; m += N)
        V::Store(d + m,
                 math.Pixels(math.Glyph(V::Load(col + m)), kPut == Put::Both ? V::Zero() : V::Load(d + m)));
      if (m == count) continue;
      if (kPut == Put::Both && m != 0) {
        // The last N pixels again, overlapping the ones just stored with the same bytes.
        V::Store(d + count - N, math.Pixels(math.Glyph(V::Load(col + count - N)), V::Zero()));
        continue;
      }
      if (at + m + N <= 0x10000u) {
        // Room in the plane for a whole vector: the bytes past the row go back as they were.
        const R old = V::Load(d + m);
        V::Store(d + m, V::Blend(V::Tail(count - m), math.Pixels(math.Glyph(V::Load(col + m)), old), old));
      } else {
        PutBytes(plane, at + m, 1, 0xFFFF, col + m, 1, count - m, rb, t.c);
      }
    }
  }
}

// Chain-4: plane q's byte at a (a multiple of 4) is the pixel at CPU offset a + q, so a vector
// of the plane from a row's first such byte on lines up with the row's pixels from that pixel
// on; only every fourth lane is the plane's. The plane whose first pixel is the row's s-th
// takes the row's pixels shifted down s bytes: N of them are worked out once for all four.
// Any row: each plane is asked at each vector whether it takes part, has ended or reaches the
// end of the 64 KB window. `row` is the CPU offset of the row's first pixel, not cut to 16 bits.
template <class V, Put kPut>
void ChainedRow(const TextBox& t, const RowMath<V, kPut>& math, RowBit rb, uint32_t row) {
  using R = typename V::R;
  constexpr uint32_t N = V::N;
  const R fourth = V::EveryFourth();
  uint8_t* d[4];
  uint32_t span[4], at[4], end = 0;  // span: 4 x the plane's pixels, 0 for none (left)
  for (uint32_t s = 0; s < 4; ++s) {
    const uint32_t q = (row + s) & 3;
    span[s] = 0;
    if (!(t.mapMask & (1u << q)) || s >= t.width) continue;
    const uint32_t count = (t.width - s + 3) / 4;
    at[s] = uint16_t(row + s) & 0xFFFCu;
    if (at[s] + 4 * (count - 1) > 0xFFFFu) {
      PutBytes(t.planes[q], row + s, 4, 0xFFFC, t.columns + s, 4, count, rb, t.c);
      continue;
    }
    d[s] = t.planes[q] + at[s];
    span[s] = 4 * count;
    end = span[s] > end ? span[s] : end;
  }
  for (uint32_t j = 0; j < end; j += N) {
    const R e = math.Glyph(V::Load(t.columns + j));
    const R colour = math.Both(e);
    const R stored = kPut == Put::Both ? V::Zero() : kPut == Put::Glyph ? e : V::AndNot(e, V::Set1(0xFF));
    auto put = [&](uint32_t s, R shiftedColour, R shiftedStored) {
      if (j >= span[s]) return;
      if (at[s] + j + N > 0x10000u) {
        PutBytes(t.planes[(row + s) & 3], at[s] + j, 4, 0xFFFC, t.columns + s + j, 4, (span[s] - j) / 4, rb,
                 t.c);
        span[s] = 0;
        return;
      }
      R mine = j + N <= span[s] ? fourth : V::And(fourth, V::Tail(span[s] - j));
      if constexpr (kPut != Put::Both) mine = V::And(mine, shiftedStored);
      V::Store(d[s] + j, V::Blend(mine, shiftedColour, V::Load(d[s] + j)));
    };
    put(0, colour, stored);
    put(1, V::template ShiftDown<1>(colour), V::template ShiftDown<1>(stored));
    put(2, V::template ShiftDown<2>(colour), V::template ShiftDown<2>(stored));
    put(3, V::template ShiftDown<3>(colour), V::template ShiftDown<3>(stored));
  }
}

// Where all four planes take part and none of a row's vectors passes the end of the 64 KB
// window (the rows of nearly every box), each row is whole vectors and one last vector with
// each plane's mask of the lanes still its own, the same for every row: plane s, the one that
// starts at the row's s-th pixel, takes 4 x ((width - s + 3) / 4) bytes from its first on.
template <class V, Put kPut>
void ChainedVec(const TextBox& t) {
  using R = typename V::R;
  constexpr uint32_t N = V::N;
  RowMath<V, kPut> math(t.c);
  const R fourth = V::EveryFourth();
  const bool allPlanes = (t.mapMask & 0x0F) == 0x0F && t.width >= 4;
  const uint32_t last = (4 * ((t.width + 3) / 4) - 1) / N * N;  // the last vector's first byte
  R lastMask[4];
  for (uint32_t s = 0; s < 4; ++s)
    lastMask[s] = allPlanes ? V::And(fourth, V::Tail(4 * ((t.width - s + 3) / 4) - last)) : V::Zero();
  for (uint32_t r = 0; r < t.rows; ++r) {
    const RowBit rb = RowBitOf(t.acc + int32_t(r) * t.vstep, t.underline);
    math.Row(rb);
    const uint32_t row = uint32_t(uint16_t(t.page + t.lines[r])) + uint32_t(t.x);
    // Every plane's first byte at most four past the row's start rounded down to four.
    if (!allPlanes || (row & ~3u) + 4 + last + N > 0x10000u) {
      ChainedRow(t, math, rb, row);
      continue;
    }
    // Plane s's first byte: the row's start rounded down to four bytes, or the next four where
    // the row starts past the plane's place in them.
    uint8_t* d[4];
    for (uint32_t s = 0; s < 4; ++s) d[s] = t.planes[(row + s) & 3] + (uint16_t(row + s) & 0xFFFCu);
    // Only every fourth byte of each plane changes: a blend of what the plane holds with the
    // row's pixels moved to the plane's lanes, its mask fixed (both kinds) or the stored pixels'
    // flags moved there as well (one kind, whose colour is then the same throughout).
    // The four planes lie 64 KB apart: each plane's bytes are read before any is stored, as a
    // store to one would otherwise hold up the read of the next at the same low address bits.
    auto vector = [&](uint32_t j, const R* masks) {
      const R e = math.Glyph(V::Load(t.columns + j));
      const R old[4] = {V::Load(d[0] + j), V::Load(d[1] + j), V::Load(d[2] + j), V::Load(d[3] + j)};
      const R colour = kPut == Put::Both ? math.Both(e) : kPut == Put::Glyph ? math.glyph : math.ground;
      const R stored = kPut == Put::Ground ? V::AndNot(e, V::Set1(0xFF)) : e;
      auto four = [&](auto shift) {
        constexpr int S = decltype(shift)::value;
        if constexpr (kPut == Put::Both) {
          V::Store(d[S] + j, V::Blend(masks ? masks[S] : fourth, V::template ShiftDown<S>(colour), old[S]));
        } else {
          const R mine = V::template Spread<S>(stored);
          V::Store(d[S] + j, V::Blend(masks ? V::And(mine, masks[S]) : mine, colour, old[S]));
        }
      };
      four(std::integral_constant<int, 0>());
      four(std::integral_constant<int, 1>());
      four(std::integral_constant<int, 2>());
      four(std::integral_constant<int, 3>());
    };
    for (uint32_t j = 0; j < last; j += N) vector(j, nullptr);
    vector(last, lastMask);
  }
}

template <class V>
void PlanarVecAny(const TextBox& t) {
  (t.c.putGlyph ? (t.c.putGround ? PlanarVec<V, Put::Both> : PlanarVec<V, Put::Glyph>)
                : PlanarVec<V, Put::Ground>)(t);
}
template <class V>
void ChainedVecAny(const TextBox& t) {
  (t.c.putGlyph ? (t.c.putGround ? ChainedVec<V, Put::Both> : ChainedVec<V, Put::Glyph>)
                : ChainedVec<V, Put::Ground>)(t);
}

// Where a pass's pixel is a glyph column (step 4, starting on a column) its column bytes are
// every fourth one: the low bytes of 16 words packed together.
inline void PickColumnsSse2(const uint8_t* glyphColumns, int32_t at, int32_t step, uint32_t count,
                            uint8_t* out) {
  if (step != 4 * 65536 || (at & 0xFFFF) != 0) {
    PickColumnsPlain(glyphColumns, at, step, count, out);
    return;
  }
  const __m128i low = _mm_set1_epi32(0xFF);
  {
    const uint8_t* src = glyphColumns + (at >> 16);
    uint8_t* o = out;
    for (uint32_t m = 0; m < count; m += 16, src += 64, o += 16) {
      const __m128i a0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), low);
      const __m128i a1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), low);
      const __m128i a2 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32)), low);
      const __m128i a3 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)), low);
      const __m128i v = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    }
  }
}

// Column bytes where 16 steps span at most 16 glyph columns (a step of at most one column: the
// text stretched, or 1:1 from inside a column), 16 at a time: one byte shuffle of the 16 columns
// from the first one picked, the indices worked out in 32 bits and narrowed to bytes.
template <__m128i (*Shuffle)(__m128i table, __m128i index)>
void PickColumnsShuffled(const uint8_t* glyphColumns, int32_t at, int32_t step, uint32_t count,
                         uint8_t* out) {
  if (step <= 0 || step > 65536) {
    PickColumnsSse2(glyphColumns, at, step, count, out);
    return;
  }
  const __m128i r0 = _mm_setr_epi32(0, step, 2 * step, 3 * step), four = _mm_set1_epi32(4 * step);
  const __m128i r1 = _mm_add_epi32(r0, four), r2 = _mm_add_epi32(r1, four), r3 = _mm_add_epi32(r2, four);
  for (uint32_t m = 0; m < count; m += 16, at += 16 * step) {
    const __m128i frac = _mm_set1_epi32(at & 0xFFFF);
    const __m128i i0 = _mm_srli_epi32(_mm_add_epi32(frac, r0), 16),
                  i1 = _mm_srli_epi32(_mm_add_epi32(frac, r1), 16);
    const __m128i i2 = _mm_srli_epi32(_mm_add_epi32(frac, r2), 16),
                  i3 = _mm_srli_epi32(_mm_add_epi32(frac, r3), 16);
    const __m128i index = _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3));
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphColumns + (at >> 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + m), Shuffle(table, index));
  }
}

// The glyphs as columns, N / 8 at a time, one to each 64-bit lane: the plain path's 8 x 8 bit
// transpose there, then the lane's bytes reversed (bit 7 of a font row is its left column).
// V: besides the above, Words (N / 8 words into the lanes), Srl64<k>, Sll64<k> and Set64 on the
// lanes, and ByteSwap64. `out` takes whole vectors: room for N / 8 - 1 glyphs past the last.
template <class V>
void GlyphColumnsVec(const uint8_t* font, const char* text, uint32_t n, uint8_t* out) {
  using R = typename V::R;
  constexpr uint32_t G = V::N / 8;
  const R m7 = V::Set64(0x00AA00AA00AA00AAull), m14 = V::Set64(0x0000CCCC0000CCCCull),
          m28 = V::Set64(0x00000000F0F0F0F0ull);
  for (uint32_t i = 0; i < n; i += G, out += V::N) {
    uint64_t rows[G];
    for (uint32_t g = 0; g < G; ++g) {
      rows[g] = 0;
      if (i + g < n) std::memcpy(&rows[g], font + uint32_t(uint8_t(text[i + g])) * 8, 8);
    }
    R x = V::Words(rows);
    R t = V::And(V::Xor(x, V::template Srl64<7>(x)), m7);
    x = V::Xor(x, V::Xor(t, V::template Sll64<7>(t)));
    t = V::And(V::Xor(x, V::template Srl64<14>(x)), m14);
    x = V::Xor(x, V::Xor(t, V::template Sll64<14>(t)));
    t = V::And(V::Xor(x, V::template Srl64<28>(x)), m28);
    x = V::Xor(x, V::Xor(t, V::template Sll64<28>(t)));
    V::Store(out, V::ByteSwap64(x));
  }
}

}  // namespace
}  // namespace zfmx2::detail
