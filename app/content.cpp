// Everything the program shows is generated here at start-up: no file is read.
#include "content.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "q7.h"
#include "modexkit/fsys.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform_internal.h"

namespace q7 {

using platform::FarPtr;

// Builds the program's graphics in emulated memory: sprites, block patterns, plane maps and colour
// tables, all computed from small templates and the font. Memory is claimed through Require before
// it is filled, so AllocLevelMemory must come before the block and map generators. MakeShadeTables
// comes last of the colour work, because it needs the finished palette and the memory that
// MakeColourTables claims. ScanModes separately picks the two modes offered as smallest and
// biggest.
uint16_t SmallestMode = 13;
uint16_t BiggestMode = 13;

namespace {

const uint8_t kBlockTemplate[16][16] = {
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 0},
    {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3},
    {1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 3}, {1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 3},
    {1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 3}, {1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 3},
    {1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 3}, {1, 2, 2, 2, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 3},
    {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3},
    {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3},
    {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 0}, {0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0, 0},
};

// The entries are indexes into kPointerColours in MakeSprites, not colours.
const uint8_t kPointerTemplate[16][16] = {
    {1, 1, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 2, 2, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 2, 2, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0}, {1, 2, 2, 2, 2, 2, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0},
    {1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 3, 3, 3, 0, 0, 0}, {1, 2, 2, 1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0},
    {1, 2, 1, 1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 3, 1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0},
    {1, 0, 0, 3, 1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 2, 2, 1, 3, 3, 3, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1, 1, 0, 3, 3, 0, 0, 0, 0, 0},
};

const uint8_t kHexGlyphs[16][8] = {
    {0x00, 0x38, 0x4C, 0x54, 0x64, 0x38, 0x00, 0x00}, {0x00, 0x10, 0x30, 0x10, 0x10, 0x38, 0x00, 0x00},
    {0x00, 0x78, 0x04, 0x38, 0x40, 0x7C, 0x00, 0x00}, {0x00, 0x78, 0x04, 0x38, 0x04, 0x78, 0x00, 0x00},
    {0x00, 0x18, 0x28, 0x48, 0x7C, 0x08, 0x00, 0x00}, {0x00, 0x7C, 0x40, 0x78, 0x04, 0x78, 0x00, 0x00},
    {0x00, 0x38, 0x40, 0x78, 0x44, 0x38, 0x00, 0x00}, {0x00, 0x7C, 0x04, 0x08, 0x10, 0x10, 0x00, 0x00},
    {0x00, 0x38, 0x44, 0x38, 0x44, 0x38, 0x00, 0x00}, {0x00, 0x38, 0x44, 0x3C, 0x04, 0x38, 0x00, 0x00},
    {0x00, 0x10, 0x28, 0x28, 0x7C, 0x44, 0x00, 0x00}, {0x00, 0x78, 0x44, 0x78, 0x44, 0x78, 0x00, 0x00},
    {0x00, 0x38, 0x40, 0x40, 0x40, 0x38, 0x00, 0x00}, {0x00, 0x78, 0x44, 0x44, 0x44, 0x78, 0x00, 0x00},
    {0x00, 0x7C, 0x40, 0x78, 0x40, 0x7C, 0x00, 0x00}, {0x00, 0x7C, 0x40, 0x78, 0x40, 0x40, 0x00, 0x00},
};

// Column 0 has an empty mask, so a digit is drawn one pixel to the right and its lowest bit is
// never shown.
const uint8_t kDigitMasks[8] = {0x00, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02};

// Six red, green, blue triples that LoadPalette puts at entries 250 to 255.
const uint8_t kPaletteTail[18] = {0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0, 127, 63, 63, 63, 0, 0, 0};

// Exactly 24 characters, read as three rows of eight to fill the 64x24 sprite.
const char kBannerText[] = "ZandoriaForge...  2004  ";

uint8_t* Seg(uint16_t seg) { return platform::MemAt(FarPtr(seg, 0)); }

// A block that comes back smaller than asked would be written past its end by the generators;
// the program stops instead, while the screen is still in text mode.
void Require(FarPtr owner, int32_t size, uint8_t kind, const char* what) {
  int32_t got = zfmem1::AllocBlock(owner, size, kind, false);
  if (got >= size) return;
  platform::WriteStdout(std::string("Q7: not enough memory for the ") + what + " (" + std::to_string(size) +
                        " bytes asked, " + std::to_string(got) +
                        " given); about 145 KB of free memory are needed.\r\n");
  // Halt ends the program here, so the arena and the files are given up first.
  zfmem1::ReleaseArena();
  fsys::ShutdownFiles();
  platform::Halt(1);
}

// The top bit is the leftmost pixel. The glyphs are readable only after DescrambleFont has run.
uint8_t GlyphBit(uint8_t ch, int row, int col) { return FontData()[ch * 8 + row] & (0x80 >> col); }

}  // namespace

// The memory is reserved on the first call only, and later calls return the same pointer.
uint8_t* Palette() {
  static uint8_t* p = platform::MemAt(platform::ReserveData(768, 16));
  return p;
}

FarPtr PaletteAddress() {
  static FarPtr at = platform::FromLinear(uint32_t(Palette() - platform::MemBase()));
  return at;
}

void ScanModes() {
  SmallestMode = 13;
  BiggestMode = 13;
  int32_t smallest = 2147483647;
  int32_t biggest = 0;
  // Only planar modes with at least two pages and no larger than 400x512 are considered. If none
  // fits, both choices stay at mode 13.
  for (uint16_t m = 1; m <= zfmx2::VideoState.ModeCount; ++m) {
    if (zfmx2::ModePageCount(m) < 2 || zfmx2::ModePlanar(m) != 1) continue;
    const int32_t w = zfmx2::ModeWidth(m), h = zfmx2::ModeHeight(m);
    if (w > 400 || h > 512) continue;
    const int32_t a = w * h;
    if (a < smallest) {
      SmallestMode = m;
      smallest = a;
    }
    if (a > biggest) {
      BiggestMode = m;
      biggest = a;
    }
    // Among modes of the same biggest area a wide one wins: 320x240 replaces 240x320.
    if (a == biggest && w > h) BiggestMode = m;
  }
}

void AllocLevelMemory() {
  Require(torvel09::MapMemory.Addr(), kMapBytes, zfmem1::kOwnerSeg, "level maps");
  Require(torvel09::BlockMemory.Addr(), kBlockBytes, zfmem1::kOwnerSeg, "block images");
  // No design writes block 255; new blocks are not cleared, so it starts transparent.
  std::memset(Seg(torvel09::BlockMemory) + 255 * 256, 255, 256);
}

void MakeSprites() {
  Require(torvel09::ShapeTable.Addr(), kShapeTableBytes, zfmem1::kOwnerFarPtr, "shape table");
  Require(torvel09::ImageBanks[0].Addr(), kSheetBytes, zfmem1::kOwnerSeg, "sprite images");
  const FarPtr table = torvel09::ShapeTable.Get();
  // Writes one 7-byte record: a 16-bit image position, width, height, two more bytes for a point
  // in the image, and flags. The position counts units of 16 bytes, so 384 means sheet byte 6144.
  // Six records fill the 42 bytes of the table.
  auto setShape = [&](int n, uint16_t image, uint8_t w, uint8_t h, uint8_t hx, uint8_t hy) {
    const FarPtr r = table + n * 7;
    platform::Poke16(r, image);
    platform::Poke8(r + 2, w);
    platform::Poke8(r + 3, h);
    platform::Poke8(r + 4, hx);
    platform::Poke8(r + 5, hy);
    platform::Poke8(r + 6, 0);
  };
  setShape(0, 0, 64, 24, 32, 12);
  for (int k = 1; k <= 4; ++k) setShape(k, uint16_t(384 + 4 * (k - 1)), 64, 24, 32, 12);
  setShape(kPointerShape, 4, 16, 16, 0, 0);

  uint8_t* sheet = Seg(torvel09::ImageBanks[0]);
  // The block may be larger than asked for, so its real size is cleared.
  std::memset(sheet, 15, size_t(zfmem1::BlockSize(torvel09::ImageBanks[0].Addr())));
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t c = uint8_t(kBannerText[(y / 8) * 8 + x / 8]);
      const uint8_t v = GlyphBit(c, y % 8, x % 8) ? 14 : 255;
      sheet[y * 256 + x] = v;
      // The sheet has rows of 256 bytes. The four copies stand side by side below the first 24
      // rows, each with colours lowered by k: 14 becomes 13 to 10, and 255 becomes 254 to 251.
      for (int k = 1; k <= 4; ++k) sheet[6144 + (k - 1) * 64 + y * 256 + x] = uint8_t(v - k);
    }
  }
  static const uint8_t kPointerColours[4] = {255, 0, 15, 250};
  // The pointer sits to the right of the banner, at byte 64, which is the position 4 given in its
  // record.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) sheet[64 + y * 256 + x] = kPointerColours[kPointerTemplate[y][x]];
}

void MakeBlockDesign(uint8_t design) {
  uint8_t* blocks = Seg(torvel09::BlockMemory);
  for (int b = 0; b < 255; ++b) {
    // The empty colour is 255 for blocks below 128 and 127 for the others.
    const uint8_t e = uint8_t((b & 0x80) ^ 0xFF);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint8_t p = 255;
        switch (design) {
          case 0:
            // Design 0 fills the lower right quarter and draws the diagonals in the block's own
            // colour; the next line sets a 6x6 patch one colour lower into that quarter.
            p = (b != 0 && ((x > 7 && y > 7) || x == y || (x ^ y) == 7)) ? uint8_t(b) : e;
            if (b != 0 && x >= 9 && x <= 14 && y >= 9 && y <= 14) p = uint8_t(b - 1);
            if (b == 0 && y >= 8 && x < 8 && p == 255)
              p = uint8_t(251 + (y >= 12 ? 2 : 0) + (x >= 4 ? 1 : 0));
            break;
          case 1:
            if (b == 0) break;
            switch (kBlockTemplate[y][x]) {
              case 0:
                p = e;
                break;
              case 9:
                p = 254;
                break;
              default:
                // Template values 1, 2 and 3 become colours b + 1, b and b - 1, so block 20 has
                // edges of 21 and 19 around a face of 20.
                p = uint8_t(b + 2 - kBlockTemplate[y][x]);
            }
            break;
          case 2: {
            if (b == 0) break;
            if (b < 240 && x > 0 && y > 0) p = uint8_t(b);
            if (y >= 6 && y <= 13 && x > 0) {
              // The left half shows the high hex digit and the right half the low one: block 47
              // shows 2 and F.
              const int d = x > 8 ? (b & 15) : b / 16;
              if (kHexGlyphs[d][y - 6] & kDigitMasks[(x - 1) & 7]) p = uint8_t(b - 1);
            }
            // This second pass draws the digits one pixel up and left over the first, which
            // remains as a shadow. For block 47 the shadow is 46 and the digit 47 ^ 15 = 32, so
            // the order of the passes matters.
            if (y >= 5 && y <= 12) {
              const int d = x > 7 ? (b & 15) : b / 16;
              if (kHexGlyphs[d][y - 5] & kDigitMasks[x & 7]) p = uint8_t(b ^ 15);
            }
            // Marks the four corners with short lines along the outer edges.
            if (x > 0 && y > 0 && (x < 4 || x > 12) && (y < 4 || y > 12) &&
                (x <= 1 || y <= 1 || x >= 15 || y >= 15))
              p = uint8_t(b ^ 15);
            break;
          }
          default:
            if (b != 0) p = uint8_t(b);
        }
        blocks[b * 256 + y * 16 + x] = p;
      }
    }
  }
  // The copy on the screen's bottom 16 rows still shows the old design and is drawn again.
  if (MousePresent) DrawBlockOnPages(ActualBlock, 0, int16_t(zfmx2::VideoState.ScreenHeight - 16));
}

void MakeDoubledLayout() {
  uint8_t* blocks = Seg(torvel09::BlockMemory);
  for (int b = 0; b < 256; ++b) {
    uint8_t copy[256];
    // The block is rewritten in place, so its source is copied first. Each of the 32 new rows
    // takes the 8 even columns, and each old row is used twice; the odd columns are lost, and only
    // a new design brings them back.
    std::memcpy(copy, blocks + b * 256, 256);
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 8; ++c) blocks[b * 256 + r * 8 + c] = copy[(r / 2) * 16 + 2 * c];
  }
}

// Map bytes past the four plane areas (offsets 32768..65535) are left as allocated: no plane
// reaches them.
void MakePlanes() {
  struct PlaneText {
    std::string text;
    uint8_t first, background;
  };
  const PlaneText planes[4] = {
      {std::string(1, '\xFF') + " ZANDORIA FORGE  ", 15, 0},
      {"2004 ", 8, 0},
      {"assembler rules! - ", 4, 0},
      {std::string("PLANE#4") + '\xF9', 150, 128},
  };
  uint8_t* maps = Seg(torvel09::MapMemory);
  for (int k = 0; k < 4; ++k) {
    const std::string& t = planes[k].text;
    const int len = int(t.size());
    for (int x = 0; x < 1024; ++x) {
      const uint8_t ch = uint8_t(t[(x / 8) % len]);
      for (int y = 0; y < 8; ++y) {
        // The colour rises by one with each pass of the text: with 5 characters a pass is 40
        // columns, so columns 40 to 79 use first + 1.
        const uint8_t v =
            GlyphBit(ch, y, x % 8) ? uint8_t(planes[k].first + x / (8 * len)) : planes[k].background;
        maps[k * 8192 + x * 8 + y] = v;
      }
    }
    torvel09::MapOffset[k] = uint16_t(k * 8192);
    // The width covers two passes of the text, 8 columns for each character. It must stay within
    // the 1024 columns filled above.
    torvel09::MapWidth[k] = uint16_t(16 * len);
    torvel09::MapHeight[k] = 8;
    // The planes scroll at 1, 1/2, 1/3 and 1/4 of the speed.
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, k + 1);
  }
}

void MakeColourTables() {
  Require(torvel09::RemapTables.Addr(), kRemapBytes, zfmem1::kOwnerSeg, "remap table");
  Require(torvel09::NibblePalettes.Addr(), kNibblePaletteBytes, zfmem1::kOwnerSeg, "16-colour palette");
  uint8_t* nibble = Seg(torvel09::NibblePalettes);
  // For 0 to 15 this gives 240 to 255 in order.
  for (int i = 0; i < 16; ++i) nibble[i] = uint8_t(i ^ 0xF0);
  uint8_t* remap = Seg(torvel09::RemapTables);
  for (int i = 0; i < 256; ++i) remap[i] = uint8_t(255 - i);
  torvel09::ShadeThreshold = 250;
  // Only the memory is claimed here; MakeShadeTables fills it once the palette is known.
  Require(torvel09::ShadeTables.Addr(), kShadeTableBytes, zfmem1::kOwnerSeg, "shade tables");
}

void LoadPalette() {
  // The read covers all 256 entries, so the program's own colours must be written after it.
  zfmx2::GetPalette(Palette());
  std::memcpy(Palette() + 250 * 3, kPaletteTail, sizeof kPaletteTail);
}

// Takes the entry with the smallest sum of component differences. On a tie the lowest index wins,
// and an exact match ends the search.
uint8_t NearestColour(const uint8_t* pal, uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  int bestD = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const int d = std::abs(r - pal[i * 3]) + std::abs(g - pal[i * 3 + 1]) + std::abs(b - pal[i * 3 + 2]);
    if (d < bestD) {
      best = i;
      bestD = d;
      if (d == 0) break;
    }
  }
  return uint8_t(best);
}

void MakeShadeTables() {
  const uint8_t* pal = Palette();
  uint8_t* shades = Seg(torvel09::ShadeTables);
  // Table 0 keeps about three quarters of each component and table 4 half. Tables 1 to 3 lift red,
  // green or blue halfway to 255 and halve the others: in table 1 a grey of 200 becomes 227, 100,
  // 100.
  for (int t = 0; t < 5; ++t) {
    for (int c = 0; c < 256; ++c) {
      uint8_t rgb[3];
      for (int k = 0; k < 3; ++k) {
        const int v = pal[c * 3 + k];
        if (t == 0)
          rgb[k] = uint8_t((v + v / 2) / 2);
        else if (t == 4)
          rgb[k] = uint8_t(v / 2);
        else
          rgb[k] = uint8_t(k == t - 1 ? (v + 255) / 2 : v / 2);
      }
      shades[t * 256 + c] = NearestColour(pal, rgb[0], rgb[1], rgb[2]);
    }
  }
}

}  // namespace q7
