// The plane kernels written once over a vector of N byte lanes; each instruction set supplies
// the lane operations (a traits class V) and its own way of splitting pixels into passes.
//
// A group of N pixels is composited without branches: walking the planes from the back
// forwards keeps the front-most non-clear code `first` and the one behind it `second`. Where
// `first` is opaque it is the pixel, where it is 255 the pixel is colour 0, and where it is a
// shade code the lane is noted and finished after the row by one table lookup (or, when
// `second` is a shade code too, by the whole stack). With u = first + 128 - T (mod 256) as a
// signed byte, a code is a shade below 127 - T, clear at it and opaque above it.
#pragma once
#include <cstdint>
#include <cstring>

#include "plane_kernels_impl.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace torvel09::plane_kernels {
namespace {

// An instruction set that can look shade tables up in registers says so with
// V::ShadedGroup(r0, r1, r2, r3, x, shading) and its table limit V::kMaxShadeTables.
template <class V>
concept VectorShades = requires(const uint8_t* p, const Shading& s) {
  V::ShadedGroup(p, p, p, p, 0u, s);
  V::kMaxShadeTables;
};

template <class V>
struct Consts {
  typename V::R ff = V::Set1(255), bias, edge;
  Shading shading;
  bool vectorShades = false;
  explicit Consts(const Shading& s)
      : bias(V::Set1(uint8_t(128 - s.t))), edge(V::Set1(uint8_t(int8_t(127 - s.t)))), shading(s) {
    if constexpr (VectorShades<V>) vectorShades = 255u - s.t <= V::kMaxShadeTables;
  }
};

template <class V>
[[gnu::always_inline]] inline typename V::R Group(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                  const uint8_t* r3, uint32_t x, const Consts<V>& c,
                                                  const RowWork& work, uint64_t& lanes) {
  using R = typename V::R;
  if constexpr (VectorShades<V>) {
    if (c.vectorShades) {
      lanes = 0;
      return V::ShadedGroup(r0, r1, r2, r3, x, c.shading);
    }
  }
  R first = V::Load(r3 + x), second = c.ff;
  const R v2 = V::Load(r2 + x);
  auto clear = V::Eq(v2, c.ff);
  second = V::Select(clear, second, first);
  first = V::Select(clear, first, v2);
  const R v1 = V::Load(r1 + x);
  clear = V::Eq(v1, c.ff);
  second = V::Select(clear, second, first);
  first = V::Select(clear, first, v1);
  const R v0 = V::Load(r0 + x);
  clear = V::Eq(v0, c.ff);
  second = V::Select(clear, second, first);
  first = V::Select(clear, first, v0);
  const R u = V::Add(first, c.bias);
  lanes = V::Bits(V::GtS(c.edge, u));
  V::Store(work.first + x, first);
  V::Store(work.second + x, second);
  return V::KeepOr0(V::GtS(u, c.edge), first);
}

// n < N bytes of v to p.
template <class V>
inline void StoreN(uint8_t* p, typename V::R v, uint32_t n) {
  if constexpr (requires { V::MaskedStore(p, v, n); }) {
    V::MaskedStore(p, v, n);
  } else {
    alignas(64) uint8_t tail[V::N];
    V::Store(tail, v);
    std::memcpy(p, tail, n);
  }
}

// A split block's passes, count[i] - m bytes of each (fewer than a whole block's).
template <class V>
inline void SplitStoreN(const typename V::R* g, uint8_t* const dst[4], uint32_t m, const uint32_t* count) {
  if constexpr (requires { V::MaskedSplitStore(g, dst, m, count); }) {
    V::MaskedSplitStore(g, dst, m, count);
  } else {
    alignas(64) uint8_t tail[4][V::N * V::kSplitGroups / 4];
    uint8_t* const t[4] = {tail[0], tail[1], tail[2], tail[3]};
    V::SplitStore(g, t, 0);
    for (int i = 0; i < 4; ++i) {
      if (count[i] > m) std::memcpy(dst[i] + m, tail[i], count[i] - m);
    }
  }
}

// The block-row gather, on every vector path: a cell's pointer is read once for all the rows
// asked for, and each load takes two of its rows (8-byte rows) or one (16-byte rows), regrouped
// into whole-vector stores.
inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store64(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// One cell's 8-byte rows down its column.
inline void GatherColumn8(const uint8_t* a, uint32_t n, uint8_t* o, uint32_t pitch) {
  for (uint32_t r = 0; r < n; ++r) Store64(o + size_t(r) * pitch, Load64(a + 8 * r));
}

// Two cells' 8-byte rows side by side, two rows per pair of loads.
inline void GatherPair8(const uint8_t* a, const uint8_t* b, uint32_t n, uint8_t* o, uint32_t pitch) {
  uint32_t r = 0;
  for (; r + 2 <= n; r += 2, a += 16, b += 16, o += 2 * size_t(pitch)) {
    const __m128i x = Load128(a), y = Load128(b);
    Store128(o, _mm_unpacklo_epi64(x, y));
    Store128(o + pitch, _mm_unpackhi_epi64(x, y));
  }
  if (r < n) Store128(o, _mm_unpacklo_epi64(Load64(a), Load64(b)));
}

inline void GatherRows8Sse2(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                            uint8_t* out, uint32_t pitch) {
  uint32_t i = 0;
  for (; i + 2 <= count; i += 2) GatherPair8(cells[i] + offset, cells[i + 1] + offset, n, out + 8 * i, pitch);
  if (i < count) GatherColumn8(cells[i] + offset, n, out + 8 * i, pitch);
}

inline void GatherColumn16(const uint8_t* a, uint32_t n, uint8_t* o, uint32_t pitch) {
  for (uint32_t r = 0; r < n; ++r) Store128(o + size_t(r) * pitch, Load128(a + 16 * r));
}

// Four cells' 16-byte rows at a time, so that a row's stores run along it.
inline void GatherRows16Sse2(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                             uint8_t* out, uint32_t pitch) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t *a = cells[i] + offset, *b = cells[i + 1] + offset, *c = cells[i + 2] + offset,
                  *d = cells[i + 3] + offset;
    uint8_t* o = out + 16 * i;
    for (uint32_t r = 0; r < n; ++r, o += pitch) {
      const uint32_t at = 16 * r;
      Store128(o, Load128(a + at));
      Store128(o + 16, Load128(b + at));
      Store128(o + 32, Load128(c + at));
      Store128(o + 48, Load128(d + at));
    }
  }
  for (; i < count; ++i) GatherColumn16(cells[i] + offset, n, out + 16 * i, pitch);
}

#if defined(__AVX2__)
// Four cells' 8-byte rows side by side: cells a and c, then b and d, fill the two halves of a
// vector with two rows each, and one interleave of 64-bit lanes makes each row.
inline void GatherRows8Avx2(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                            uint8_t* out, uint32_t pitch) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t *a = cells[i] + offset, *b = cells[i + 1] + offset, *c = cells[i + 2] + offset,
                  *d = cells[i + 3] + offset;
    uint8_t* o = out + 8 * i;
    uint32_t r = 0;
    for (; r + 2 <= n; r += 2, o += 2 * size_t(pitch)) {
      const uint32_t at = 8 * r;
      const __m256i ac = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(a + at)), Load128(c + at), 1);
      const __m256i bd = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(b + at)), Load128(d + at), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_unpacklo_epi64(ac, bd));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + pitch), _mm256_unpackhi_epi64(ac, bd));
    }
    if (r < n) {
      const uint32_t at = 8 * r;
      Store128(o, _mm_unpacklo_epi64(Load64(a + at), Load64(b + at)));
      Store128(o + 16, _mm_unpacklo_epi64(Load64(c + at), Load64(d + at)));
    }
  }
  if (i < count) GatherRows8Sse2(cells + i, count - i, offset, n, out + 8 * i, pitch);
}

// Four cells' 16-byte rows in two stores per row.
inline void GatherRows16Avx2(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t n,
                             uint8_t* out, uint32_t pitch) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint8_t *a = cells[i] + offset, *b = cells[i + 1] + offset, *c = cells[i + 2] + offset,
                  *d = cells[i + 3] + offset;
    uint8_t* o = out + 16 * i;
    for (uint32_t r = 0; r < n; ++r, o += pitch) {
      const uint32_t at = 16 * r;
      const __m256i ab = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(a + at)), Load128(b + at), 1);
      const __m256i cd = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(c + at)), Load128(d + at), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), ab);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), cd);
    }
  }
  for (; i < count; ++i) GatherColumn16(cells[i] + offset, n, out + 16 * i, pitch);
}
#endif

template <class V>
void GatherRows(const uint8_t* const* cells, uint32_t count, uint32_t offset, uint32_t bytes, uint32_t n,
                uint8_t* out, uint32_t pitch) {
  if (bytes == 16) {
    if constexpr (requires { V::GatherRows16(cells, count, offset, n, out, pitch); }) {
      V::GatherRows16(cells, count, offset, n, out, pitch);
    } else {
      GatherRows16Sse2(cells, count, offset, n, out, pitch);
    }
  } else if constexpr (requires { V::GatherRows8(cells, count, offset, n, out, pitch); }) {
    V::GatherRows8(cells, count, offset, n, out, pitch);
  } else {
    GatherRows8Sse2(cells, count, offset, n, out, pitch);
  }
}

template <class V>
bool AnyNotOpaque(const uint8_t* row, uint32_t n, uint8_t t) {
  if (t == 0) return true;
  // v < t unsigned is (t ^ 80h) > (v ^ 80h) signed.
  const typename V::R limit = V::Set1(uint8_t(t ^ 0x80)), flip = V::Set1(0x80);
  uint32_t x = 0;
  for (; x + V::N <= n; x += V::N) {
    if (V::Bits(V::GtS(limit, V::Xor(V::Load(row + x), flip))) != LowLanes(V::N)) return true;
  }
  for (; x < n; ++x) {
    if (row[x] >= t) return true;
  }
  return false;
}

template <class V>
void Composite(const uint8_t* const r[4][4], uint8_t* const out[4], const RowSplit& split, const Shading& s,
               const RowWork& work) {
  const Consts<V> c(s);
  for (int i = 0; i < 4; ++i) {
    const uint8_t *r0 = r[i][0], *r1 = r[i][1], *r2 = r[i][2], *r3 = r[i][3];
    uint8_t* const o = out[i];
    const uint32_t n = split.count[i];
    Mark* mark = work.marks;
    uint64_t lanes;
    uint32_t x = 0;
    // Groups with shaded lanes are noted without a branch, so the loop runs straight through.
    for (; x + V::N <= n; x += V::N) {
      V::Store(o + x, Group<V>(r0, r1, r2, r3, x, c, work, lanes));
      *mark = {lanes, x};
      mark += lanes != 0;
    }
    if (x < n) {
      StoreN<V>(o + x, Group<V>(r0, r1, r2, r3, x, c, work, lanes), n - x);
      *mark = {lanes & LowLanes(n - x), x};
      mark += (lanes & LowLanes(n - x)) != 0;
    }
    ForMarked(work.marks, mark,
              [&](uint32_t p) { o[p] = ShadedPixel(r[i], p, work.first[p], work.second[p], s); });
  }
}

template <class V>
void CompositeSplit(const uint8_t* const r[4], uint32_t w, const RowSplit& split, uint8_t* const dst[4],
                    const Shading& s, const RowWork& work) {
  constexpr uint32_t G = V::kSplitGroups, B = V::N * G;
  const Consts<V> c(s);
  const uint8_t *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3];
  uint8_t* const d[4] = {dst[0], dst[1], dst[2], dst[3]};
  Mark* mark = work.marks;
  typename V::R g[G];
  uint64_t lanes;
  uint32_t x = 0;
  for (; x + B <= w; x += B) {
    for (uint32_t j = 0; j < G; ++j) {
      g[j] = Group<V>(r0, r1, r2, r3, x + j * V::N, c, work, lanes);
      *mark = {lanes, x + j * V::N};
      mark += lanes != 0;
    }
    V::SplitStore(g, d, x / 4);
  }
  if (x < w) {
    for (uint32_t j = 0; j < G; ++j) {
      const uint32_t at = x + j * V::N;
      g[j] = Group<V>(r0, r1, r2, r3, at, c, work, lanes);
      lanes &= at < w ? LowLanes(w - at) : 0;
      *mark = {lanes, at};
      mark += lanes != 0;
    }
    SplitStoreN<V>(g, d, x / 4, split.count);
  }
  ForMarked(work.marks, mark,
            [&](uint32_t i) { d[i & 3][i >> 2] = ShadedPixel(r, i, work.first[i], work.second[i], s); });
}

template <class V>
void Split(const uint8_t* row, uint32_t w, const RowSplit& split, uint8_t* const dst[4]) {
  constexpr uint32_t G = V::kSplitGroups, B = V::N * G;
  uint8_t* const d[4] = {dst[0], dst[1], dst[2], dst[3]};
  typename V::R g[G];
  uint32_t x = 0;
  for (; x + B <= w; x += B) {
    for (uint32_t j = 0; j < G; ++j) g[j] = V::Load(row + x + j * V::N);
    V::SplitStore(g, d, x / 4);
  }
  if (x < w) {
    for (uint32_t j = 0; j < G; ++j) g[j] = V::Load(row + x + j * V::N);
    SplitStoreN<V>(g, d, x / 4, split.count);
  }
}

template <class V>
constexpr Kernels MakeKernels() {
  return Kernels{GatherRows<V>, AnyNotOpaque<V>, Composite<V>, CompositeSplit<V>, Split<V>, nullptr,
                 nullptr,       nullptr,         nullptr};
}

}  // namespace
}  // namespace torvel09::plane_kernels
