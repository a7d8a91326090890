#include "sprite_raster.h"

#include <cstdlib>

#include "cpu_internal.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/platform/memory.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/zfmx2/video_state.h"
#include "platform_internal.h"

namespace torvel09::raster {

#if defined(Q7_SIMD_X86)
PassFn FindPassAvx512(uint8_t mode);
PassFn FindPassAvx2(uint8_t mode);
#endif

namespace {

enum class Texels { Sheet, Block, Nibble };  // 256-byte rows, 16-byte rows, 4-bit in 256-byte rows
enum class Colour { Plain, Remap, Palette };
enum class Put { Shade, Opaque, Nibble15, Raw };  // shade rule, 255 only transparent, 15 only, none

template <Texels T, bool Interp, Colour C, Put P>
struct Mode {
  static constexpr Texels kTexels = T;
  static constexpr bool kInterp = Interp;
  static constexpr Colour kColour = C;
  static constexpr Put kPut = P;
};

// Screen access of a pass: straight into the selected plane ...
struct Direct {
  static constexpr bool kDirect = true;
  static uint8_t Read(SpanContext& s, uint16_t ofs) {
    const uint8_t d = s.plane[ofs];
    s.readThisPass = true;
    s.lastRead = ofs;
    s.lastValue = d;
    return d;
  }
  static void Write(SpanContext& s, uint16_t ofs, uint8_t v) { s.plane[ofs] = v; }
};

// ... or through the VGA's CPU paths, whatever the registers say ...
struct Ports {
  static constexpr bool kDirect = false;
  static uint8_t Read(SpanContext&, uint16_t ofs) { return platform::vga::ReadVideo(ofs); }
  static void Write(SpanContext&, uint16_t ofs, uint8_t v) { platform::vga::WriteVideo(ofs, v); }
};

// ... or nowhere: a walk over the column that only notes where it would read the screen.
struct Probe {
  static constexpr bool kDirect = false;
  static uint8_t Read(SpanContext& s, uint16_t ofs) {
    s.readThisPass = true;
    s.lastRead = ofs;
    return 0;
  }
  static void Write(SpanContext&, uint16_t, uint8_t) {}
};

// Writes c, or leaves the pixel as it is when `transparent`. With direct plane access the pixel
// is rewritten with its own value instead of branching: images mix both at random.
template <class Mem>
inline void Keep(SpanContext& s, uint16_t ofs, unsigned c, bool transparent) {
  if constexpr (Mem::kDirect) {
    const uint8_t d = s.plane[ofs];
    s.plane[ofs] = transparent ? d : uint8_t(c);
  } else {
    if (!transparent) Mem::Write(s, ofs, uint8_t(c));
  }
}

template <class M, class Mem>
inline void Pixel(SpanContext& s, uint16_t ofs, int32_t u, int32_t v) {
  unsigned c;
  if constexpr (M::kTexels == Texels::Sheet) {
    c = s.image[(v << 8) + u];
  } else if constexpr (M::kTexels == Texels::Block) {
    c = s.image[(v << 4) + u];
  } else {
    const unsigned b = s.image[(v << 8) + (u >> 1)];
    c = (u & 1) ? (b >> 4) : (b & 15);
  }
  if constexpr (M::kPut == Put::Raw) {
    Mem::Write(s, ofs, uint8_t(c));
  } else if constexpr (M::kPut == Put::Nibble15) {
    Keep<Mem>(s, ofs, c, c == 15);
  } else {
    if constexpr (M::kColour != Colour::Plain) c = s.table[c];
    if constexpr (M::kPut == Put::Opaque) {
      Keep<Mem>(s, ofs, c, c == 255);
    } else if (unsigned(c - s.threshold) < unsigned(255 - s.threshold)) {
      // A shade code: the colour underneath, read back through read map select, looked up.
      const uint8_t d = Mem::Read(s, ofs);
      Mem::Write(s, ofs, s.shade[((c - s.threshold) << 8) + d]);
    } else {
      Keep<Mem>(s, ofs, c, c == 255);
    }
  }
}

template <class M, class Mem>
void Span(SpanContext& shared, uint16_t ofs, int32_t rows, int32_t U, int32_t V, unsigned dither) {
  // A private copy: byte stores into the planes could alias the shared record and force every
  // constant to be reloaded after each pixel.
  SpanContext s = shared;
  const int32_t dudy = s.dudy, dvdy = s.dvdy;
  const uint16_t bpl = s.bytesPerLine;
  const uint32_t limitU = uint32_t(s.limitU), limitV = uint32_t(s.limitV);
  // Rows whose texel lies on the image form one run; after it nothing more is drawn, unless
  // the texture position can wrap round and come back.
  const bool stop = s.stopAfterImage;
  bool entered = false;
  for (; rows > 0; --rows) {
    int32_t u = U >> 16, v = V >> 16;
    if constexpr (M::kInterp) {
      // Negative coordinates compare as huge unsigned values: one test per axis.
      if (uint32_t(u) <= limitU && uint32_t(v) <= limitV) {
        entered = true;
        u += (uint32_t(u) < limitU) & (DitherU[dither] < uint8_t(U >> 8));
        v += (uint32_t(v) < limitV) & (DitherV[dither] < uint8_t(V >> 8));
        Pixel<M, Mem>(s, ofs, u, v);
      } else if (entered && stop) {
        break;
      }
      dither = (dither + 4) & 15;
    } else {
      if (uint32_t(u) < limitU && uint32_t(v) < limitV) {
        entered = true;
        Pixel<M, Mem>(s, ofs, u, v);
      } else if (entered && stop) {
        break;
      }
    }
    U = int32_t(uint32_t(U) + uint32_t(dudy));
    V = int32_t(uint32_t(V) + uint32_t(dvdy));
    ofs = uint16_t(ofs + bpl);
  }
  shared.readThisPass = s.readThisPass;
  shared.lastRead = s.lastRead;
  shared.lastValue = s.lastValue;
}

// Whether some texel of the image (after its table) is a shade code, so that a span may read
// the screen. It may say yes where none is; never no where one is.
template <class M>
bool ImageMayShade(const SpanContext& s) {
  if constexpr (M::kPut != Put::Shade) {
    return false;
  } else {
    const int32_t lastU = M::kInterp ? s.limitU : s.limitU - 1;
    const int32_t lastV = M::kInterp ? s.limitV : s.limitV - 1;
    if (lastU < 0 || lastV < 0) return false;  // no texel lies on the image
    const uint8_t t = s.threshold;
    auto shade = [t](unsigned c) { return unsigned(c - t) < unsigned(255 - t); };
    if constexpr (M::kColour == Colour::Palette) {
      for (unsigned c = 0; c < 16; ++c)
        if (shade(s.table[c])) return true;
      return false;
    } else {
      constexpr uint32_t pitch = M::kTexels == Texels::Block ? 16 : 256;
      if (lastU >= int32_t(pitch) || s.image + uint32_t(lastV) * pitch + uint32_t(lastU) >= s.memoryEnd)
        return true;
      bool codes[256];
      for (unsigned c = 0; c < 256; ++c) codes[c] = shade(M::kColour == Colour::Remap ? s.table[c] : c);
      for (int32_t v = 0; v <= lastV; ++v) {
        const uint8_t* row = s.image + uint32_t(v) * pitch;
        bool any = false;
        for (int32_t u = 0; u <= lastU; ++u) any |= codes[row[u]];
        if (any) return true;
      }
      return false;
    }
  }
}

// The drawing modes: Pick::Get<M>() for the mode's M, or nullptr for a mode value that has none.
template <class Pick>
typename Pick::Fn Lookup(uint8_t mode) {
  using T = Texels;
  using C = Colour;
  using P = Put;
  switch (mode) {
    case 0x00:
      return Pick::template Get<Mode<T::Sheet, false, C::Plain, P::Shade>>();
    case 0x01:
    case 0x09:
      return Pick::template Get<Mode<T::Sheet, true, C::Plain, P::Shade>>();
    case 0x02:
    case 0x0A:
      return Pick::template Get<Mode<T::Sheet, false, C::Remap, P::Shade>>();
    case 0x03:
    case 0x0B:
      return Pick::template Get<Mode<T::Sheet, true, C::Remap, P::Shade>>();
    case 0x04:
    case 0x06:
    case 0x0C:
    case 0x0E:
      return Pick::template Get<Mode<T::Nibble, false, C::Palette, P::Shade>>();
    case 0x05:
    case 0x07:
    case 0x0D:
    case 0x0F:
      return Pick::template Get<Mode<T::Nibble, true, C::Palette, P::Shade>>();
    case 0x08:
      return Pick::template Get<Mode<T::Sheet, false, C::Plain, P::Opaque>>();
    case 0x10:
      return Pick::template Get<Mode<T::Block, false, C::Plain, P::Shade>>();
    case 0x11:
      return Pick::template Get<Mode<T::Block, true, C::Plain, P::Shade>>();
    case 0x12:
      return Pick::template Get<Mode<T::Block, false, C::Remap, P::Shade>>();
    case 0x13:
      return Pick::template Get<Mode<T::Block, true, C::Remap, P::Shade>>();
    case 0x40:
      return Pick::template Get<Mode<T::Nibble, false, C::Plain, P::Nibble15>>();
    // A 4-bit image without palette is drawn interpolated like the one with a palette is,
    // rather than vanishing when interpolation is switched on.
    case 0x41:
      return Pick::template Get<Mode<T::Nibble, true, C::Plain, P::Nibble15>>();
    case 0x80:
      return Pick::template Get<Mode<T::Sheet, false, C::Plain, P::Raw>>();
    case 0x84:
    case 0xC0:
      return Pick::template Get<Mode<T::Nibble, false, C::Plain, P::Raw>>();
    case 0x90:
      return Pick::template Get<Mode<T::Block, false, C::Plain, P::Raw>>();
    default:
      return nullptr;
  }
}

template <class Mem>
struct SpanOf {
  using Fn = SpanFn;
  template <class M>
  static Fn Get() {
    return Span<M, Mem>;
  }
};

// A probe only for modes that read the screen at all.
struct ProbeOf {
  using Fn = SpanFn;
  template <class M>
  static Fn Get() {
    if constexpr (M::kPut == Put::Shade) return Span<M, Probe>;
    return nullptr;
  }
};

struct ShadeCheckOf {
  using Fn = bool (*)(const SpanContext&);
  template <class M>
  static Fn Get() {
    return ImageMayShade<M>;
  }
};

template <class Mem>
SpanFn Find(uint8_t mode) {
  return Lookup<SpanOf<Mem>>(mode);
}

}  // namespace

SpanContext MakeSpanContext(const SpriteCall& c, const DrawSetup& d) {
  SpanContext s{};
  s.image = platform::MemAt(c.imageLinear);
  s.table = platform::MemAt(d.tableLinear);
  s.shade = platform::MemAt(platform::FarPtr(ShadeTables, 0));
  s.threshold = ShadeThreshold;
  s.limitU = d.limitU;
  s.limitV = d.limitV;
  s.dudy = c.dudy;
  s.dvdy = c.dvdy;
  s.bytesPerLine = zfmx2::VideoState.LineOffsets[1];
  s.memoryEnd = platform::MemAt(platform::kMemorySize);
  s.stopAfterImage = CanStopAfterImage(c.dudy, c.dvdy, int32_t(SpriteClip.y2) - SpriteClip.y1 + 1);
  return s;
}

bool CanStopAfterImage(int32_t dudy, int32_t dvdy, int32_t maxRows) {
  // Leaving the image and coming back needs a run of at least 2^32 - 2^24 in U or V.
  const int64_t limit = (int64_t(1) << 32) - (int64_t(1) << 24);
  const int64_t rows = maxRows > 0 ? maxRows : 0;
  return std::abs(int64_t(dudy)) * rows < limit && std::abs(int64_t(dvdy)) * rows < limit;
}

SpanFn FindSpan(uint8_t mode, bool direct) { return direct ? Find<Direct>(mode) : Find<Ports>(mode); }

PassFn FindPass(uint8_t mode, bool direct) {
  if (!direct) return nullptr;
#if defined(Q7_SIMD_X86)
  // Only AVX2 and AVX-512 have passes of their own; the other paths draw span by span.
  const modexkit::cpu::VectorPath path = modexkit::cpu::ActiveVectorPath();
  if (path == modexkit::cpu::VectorPath::Avx512) return FindPassAvx512(mode);
  if (path == modexkit::cpu::VectorPath::Avx2) return FindPassAvx2(mode);
#endif
  (void)mode;
  return nullptr;
}

SpanFn FindProbe(uint8_t mode, const SpanContext& s) {
  const SpanFn probe = Lookup<ProbeOf>(mode);
  if (probe == nullptr) return nullptr;
  const auto mayShade = Lookup<ShadeCheckOf>(mode);
  return mayShade(s) ? probe : nullptr;
}

void DrawChainedPass(SpanContext& s, const ColumnSpan* cols, uint32_t count, SpanFn span, SpanFn probe,
                     int plane) {
  // The pass's last screen read, found from the right: the lowest read of the right-most
  // column that reads (whether a pixel reads depends on its texel alone).
  int32_t last = -1;
  uint16_t lastOfs = 0;
  for (uint32_t m = count; probe != nullptr && m-- > 0;) {
    const ColumnSpan& k = cols[m];
    if (k.ytop > k.ybot) continue;
    SpanContext t = s;
    t.readThisPass = false;
    probe(t, k.ofs, k.ybot - k.ytop + 1, k.U, k.V, k.dither);
    if (t.readThisPass) {
      last = int32_t(m);
      lastOfs = t.lastRead;
      break;
    }
  }
  // A read in a column whose writes miss the plane leaves in the pass plane's latch what that
  // byte held then: before the columns right of it drew.
  const bool readMisses = last >= 0 && (lastOfs & 3u) != unsigned(plane);
  uint8_t heldThen = 0;
  for (uint32_t m = 0; m < count; ++m) {
    if (readMisses && m == uint32_t(last) + 1) heldThen = s.plane[lastOfs & 0xFFFCu];
    const ColumnSpan& k = cols[m];
    if (k.ytop > k.ybot || (k.ofs & 3u) != unsigned(plane)) continue;
    span(s, uint16_t(k.ofs & 0xFFFCu), k.ybot - k.ytop + 1, k.U, k.V, k.dither);
  }
  if (readMisses) {
    if (uint32_t(last) + 1 == count) heldThen = s.plane[lastOfs & 0xFFFCu];
    s.readThisPass = true;
    s.lastRead = uint16_t(lastOfs & 0xFFFCu);
    s.lastValue = heldThen;
  }
}

bool DirectChained() {
  const auto& v = platform::vga::State();
  return (v.seq[4] & 0x08) != 0 && (v.gc[5] & 3) == 0 && v.gc[3] == 0 && (v.gc[1] & 0x0F) == 0 &&
         v.gc[8] == 0xFF && zfmx2::VideoState.LineOffsets[1] % 4 == 0;
}

bool DirectPlanes() {
  const auto& v = platform::vga::State();
  return (v.seq[4] & 0x08) == 0 && (v.gc[5] & 3) == 0 && v.gc[3] == 0 && (v.gc[1] & 0x0F) == 0 &&
         v.gc[8] == 0xFF;
}

void BeginDirectPass(SpanContext& s, int plane) {
  s.plane = platform::vga::State().planes[plane];
  s.readThisPass = false;
}

void EndDirectPass(SpanContext& s, int plane) {
  if (!s.readThisPass) return;
  auto& v = platform::vga::State();
  for (int p = 0; p < 4; ++p) v.latch[p] = v.planes[p][s.lastRead];
  v.latch[plane] = s.lastValue;  // the pixel was rewritten after it was read
}

}  // namespace torvel09::raster
