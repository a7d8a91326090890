#include "engine/sprite_raster.h"

#include <cstdlib>

#include "engine/simd.h"
#include "modexkit/level.h"
#include "modexkit/pc/memory.h"
#include "modexkit/sprite.h"
#include "modexkit/video_state.h"
#include "platform/vga/vga.h"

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

// ... or through the VGA's CPU paths, whatever the registers say.
struct Ports {
  static constexpr bool kDirect = false;
  static uint8_t Read(SpanContext&, uint16_t ofs) { return platform::vga::ReadVideo(ofs); }
  static void Write(SpanContext&, uint16_t ofs, uint8_t v) { platform::vga::WriteVideo(ofs, v); }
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

template <class Mem>
SpanFn Find(uint8_t mode) {
  using T = Texels;
  using C = Colour;
  using P = Put;
  switch (mode) {
    case 0x00: return Span<Mode<T::Sheet, false, C::Plain, P::Shade>, Mem>;
    case 0x01: case 0x09: return Span<Mode<T::Sheet, true, C::Plain, P::Shade>, Mem>;
    case 0x02: case 0x0A: return Span<Mode<T::Sheet, false, C::Remap, P::Shade>, Mem>;
    case 0x03: case 0x0B: return Span<Mode<T::Sheet, true, C::Remap, P::Shade>, Mem>;
    case 0x04: case 0x06: case 0x0C: case 0x0E:
      return Span<Mode<T::Nibble, false, C::Palette, P::Shade>, Mem>;
    case 0x05: case 0x07: case 0x0D: case 0x0F:
      return Span<Mode<T::Nibble, true, C::Palette, P::Shade>, Mem>;
    case 0x08: return Span<Mode<T::Sheet, false, C::Plain, P::Opaque>, Mem>;
    case 0x10: return Span<Mode<T::Block, false, C::Plain, P::Shade>, Mem>;
    case 0x11: return Span<Mode<T::Block, true, C::Plain, P::Shade>, Mem>;
    case 0x12: return Span<Mode<T::Block, false, C::Remap, P::Shade>, Mem>;
    case 0x13: return Span<Mode<T::Block, true, C::Remap, P::Shade>, Mem>;
    case 0x40: return Span<Mode<T::Nibble, false, C::Plain, P::Nibble15>, Mem>;
    // A 4-bit image without palette is drawn interpolated like the one with a palette is,
    // rather than vanishing when interpolation is switched on.
    case 0x41: return Span<Mode<T::Nibble, true, C::Plain, P::Nibble15>, Mem>;
    case 0x80: return Span<Mode<T::Sheet, false, C::Plain, P::Raw>, Mem>;
    case 0x84: case 0xC0: return Span<Mode<T::Nibble, false, C::Plain, P::Raw>, Mem>;
    case 0x90: return Span<Mode<T::Block, false, C::Plain, P::Raw>, Mem>;
    default: return nullptr;
  }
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
  if (ActiveSimdPath() == SimdPath::Avx512) return FindPassAvx512(mode);
  if (ActiveSimdPath() == SimdPath::Avx2) return FindPassAvx2(mode);
#endif
  (void)mode;
  return nullptr;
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
