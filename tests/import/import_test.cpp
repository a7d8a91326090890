// modexkit-import from PNG files to the scanned-out picture: the tool's file loaded by
// LoadImageFile into memory blocks and drawn by the plane renderer and the sprite routine; its
// C++ output compiled in; the layouts' limits at, inside and outside; bad inputs and command lines.
#include <algorithm>
#include <cstring>
#include <map>

#include "fixture_art.h"
#include "import_fixture.h"

namespace import_test {
namespace {

constexpr uint32_t kClear = 0;  // alpha 0
uint32_t Opaque(uint32_t rgb) { return rgb << 8 | 0xFF; }

// Two blocks: block 0 red on the left, green on the right, one transparent pixel at (3, 5);
// block 1 a blue and white checkerboard with one grey pixel at (4, 2) of the block.
uint32_t Tile(int x, int y) {
  if (x == 3 && y == 5) return kClear;
  if (x < 16) return Opaque(x < 8 ? 0xFF0000 : 0x00FF00);
  if (x == 20 && y == 2) return Opaque(0xC8C8C8);  // 200: rounds to 49 of 63, not 200 / 4
  return Opaque((x + y) % 2 ? 0xFFFFFF : 0x0000FF);
}
// The sprite: 20x10, two transparent columns on the left, yellow, one cyan pixel at (10, 5).
uint32_t Ship(int x, int y) {
  if (x < 2) return kClear;
  return Opaque(x == 10 && y == 5 ? 0x00FFFF : 0xFFFF00);
}
constexpr int kShipX = 100, kShipY = 50, kHotX = 3, kHotY = 4;
constexpr uint32_t kBackground = 0x102030;

// The engine values the pictures must get: colours numbered in the order they first appear,
// row by row through the tiles (the picture, not block by block), then the ship; 0 background.
uint8_t TileValue(int x, int y) {
  const uint32_t c = Tile(x, y);
  if ((c & 0xFF) == 0) return 255;
  static const std::map<uint32_t, uint8_t> order = {
      {0xFF0000, 1}, {0x00FF00, 2}, {0x0000FF, 3}, {0xFFFFFF, 4}, {0xC8C8C8, 5}};
  return order.at(c >> 8);
}

uint8_t* At(uint16_t segment) { return platform::MemAt(platform::FarPtr(segment, 0)); }

// The level: plane 0 a map of blocks 0 and 1 side by side (repeated over the screen), the other
// planes without maps; the ship drawn on it at its natural size; the page shown and scanned out.
platform::scanout::Picture DrawScene() {
  EXPECT_EQ(zfmem1::AllocBlock(torvel09::MapMemory.Addr(), 16, zfmem1::kOwnerSeg, false), 16);
  uint8_t* map = At(torvel09::MapMemory);
  map[0] = 0;
  map[1] = 1;
  for (int k = 0; k < torvel09::kLevelPlanes; ++k) {
    torvel09::MapOffset[k] = 0;
    torvel09::MapWidth[k] = k == 0 ? 2 : 0;
    torvel09::MapHeight[k] = k == 0 ? 1 : 0;
    torvel09::ScrollFactor[k] = platform::Real6FromRatio(1, 1);
  }
  torvel09::DrawLevelOld(0, 0, 319, 199, 0, 0, 0, 0);
  torvel09::SpriteClip = {0, 0, 319, 199};
  EXPECT_EQ(torvel09::DrawSpriteNew(kShipX, kShipY, 0, 256, 0, 0, 0), 1);
  zfmx2::ShowPage(zfmx2::VideoState.ActivePage);
  return platform::scanout::ScanOut();
}

uint32_t RgbAt(const platform::scanout::Picture& pic, int x, int y) {
  const uint8_t* p = &pic.rgb[3 * (size_t(y) * size_t(pic.width) + size_t(x))];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

struct PictureKind {
  const char* name;
  bool indexed;
};

class RoundTrip : public ImportTest, public ::testing::WithParamInterface<PictureKind> {};

// The tool's file, loaded into memory blocks, shows every pixel of both pictures in its own
// colour as the VGA shows it; transparent tile pixels show the background (colour 0),
// transparent sprite pixels the level.
TEST_P(RoundTrip, ScannedOutPictureShowsTheImportedPixels) {
  Png tiles = Rgba(32, 16, Tile), ship = Rgba(20, 10, Ship);
  if (GetParam().indexed) {
    tiles = Indexed(tiles);
    ship = Indexed(ship);
  }
  WritePng(Path("tiles.png"), tiles);
  WritePng(Path("ship.png"), ship);
  const ToolRun run = Tool({"--blocks", "tiles.png", "--sprite", "ship.png", "--hot", "3,4", "--background",
                            "102030", "--out", "art.mxi"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  zfmx2::SetModeBySize(320, 200, 1);
  ASSERT_EQ(modexkit::LoadImageFile("art.mxi"), modexkit::kImagesOk);

  // Memory blocks: the values in the kit's layouts.
  ASSERT_EQ(zfmem1::BlockSize(torvel09::BlockMemory.Addr()), 65536);
  const uint8_t* blocks = At(torvel09::BlockMemory);
  for (int b = 0; b < 2; ++b)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(blocks[b * 256 + y * 16 + x], TileValue(b * 16 + x, y))
            << "block " << b << " (" << x << ", " << y << ")";
  EXPECT_TRUE(std::all_of(blocks + 512, blocks + 65536, [](uint8_t v) { return v == 255; }));
  const torvel09::SpriteShape s = torvel09::ReadShape(torvel09::ShapeTable, 0);
  EXPECT_EQ(s.Image, 0);
  EXPECT_EQ(s.Width, 20);
  EXPECT_EQ(s.Height, 10);
  EXPECT_EQ(s.HotX, kHotX);
  EXPECT_EQ(s.HotY, kHotY);
  EXPECT_EQ(s.Flags, 0);
  EXPECT_EQ(zfmem1::BlockSize(torvel09::ImageBanks[0].Addr()), 10 * 256);
  const uint8_t* sheet = At(torvel09::ImageBanks[0]);
  EXPECT_EQ(sheet[0], 255);
  EXPECT_EQ(sheet[2], 6);             // yellow, the sixth colour
  EXPECT_EQ(sheet[5 * 256 + 10], 7);  // cyan
  EXPECT_EQ(sheet[20], 255);          // beside the image: transparent

  const platform::scanout::Picture pic = DrawScene();
  ASSERT_EQ(pic.width, 320);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int u = x - (kShipX - kHotX), v = y - (kShipY - kHotY);
      uint32_t want = Tile(x % 32, y % 16);
      if (u >= 0 && u < 20 && v >= 0 && v < 10 && (Ship(u, v) & 0xFF)) want = Ship(u, v);
      const uint32_t rgb = (want & 0xFF) ? ShownRgb(want >> 8) : ShownRgb(kBackground);
      if (RgbAt(pic, x, y) != rgb && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << RgbAt(pic, x, y) << " instead of "
                      << rgb;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Pngs, RoundTrip,
                         ::testing::Values(PictureKind{"rgba", false}, PictureKind{"indexed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Indexed pictures that share a palette keep their indices and their colours; transparent
// entries become 255, and colours past the last entry stay as they were.
TEST_F(ImportTest, KeptIndicesAndTheirPalette) {
  Png p{16, 16, PNG_COLOR_TYPE_PALETTE, 4, {}, {}, {}};
  for (int i = 0; i < 256; ++i) p.pixels.push_back(uint8_t((i * 7) % 9));
  for (int k = 0; k < 9; ++k)
    p.plte.insert(p.plte.end(), {uint8_t(k * 30), uint8_t(255 - k * 20), uint8_t(k * k)});
  p.trns = {255, 255, 255, 255, 255, 0};  // entry 5 transparent
  WritePng(Path("kept.png"), p);
  ASSERT_EQ(Tool({"--keep-indices", "--blocks", "kept.png", "--out", "kept.mxi"}).code, 0);
  zfmx2::SetModeBySize(320, 200, 1);
  uint8_t before[768];
  zfmx2::GetPalette(before);
  ASSERT_EQ(modexkit::LoadImageFile("kept.mxi"), modexkit::kImagesOk);
  const uint8_t* block = At(torvel09::BlockMemory);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(block[i], p.pixels[size_t(i)] == 5 ? 255 : p.pixels[size_t(i)]) << i;
  uint8_t dac[768];
  zfmx2::GetPalette(dac);
  for (int i = 0; i < 27; ++i) EXPECT_EQ(dac[i], Shown(p.plte[size_t(i)])) << "component " << i;
  EXPECT_TRUE(std::equal(dac + 27, dac + 768, before + 27));
}

// The C++ output of the picture made at build time, compiled in, installs what the image file
// of the same command line loads.
TEST_F(ImportTest, CompiledCppOutputInstallsWhatTheFileLoads) {
  EXPECT_EQ(fixture_art_block_count, 2);
  EXPECT_EQ(fixture_art_shape_count, 4);
  ASSERT_EQ(Tool({"--blocks", IMPORT_FIXTURE_PNG, "--sprite", IMPORT_FIXTURE_PNG, "--frame", "16x8", "--hot",
                  "2,3", "--out", "same.mxi"})
                .code,
            0);
  struct Snapshot {
    Bytes blocks, shapes, sheet, dac;
  };
  auto snap = [] {
    Snapshot s;
    const uint8_t* b = At(torvel09::BlockMemory);
    s.blocks.assign(b, b + 65536);
    const uint8_t* r = platform::MemAt(torvel09::ShapeTable.Get());
    s.shapes.assign(r, r + zfmem1::BlockSize(torvel09::ShapeTable.Addr()));
    const uint8_t* t = At(torvel09::ImageBanks[0]);
    s.sheet.assign(t, t + zfmem1::BlockSize(torvel09::ImageBanks[0].Addr()));
    s.dac.resize(768);
    zfmx2::GetPalette(s.dac.data());
    return s;
  };
  zfmx2::SetModeBySize(320, 200, 1);
  ASSERT_EQ(modexkit::InstallImages(fixture_art_images), modexkit::kImagesOk);
  const Snapshot compiled = snap();
  zfmem1::ReleaseArena();
  zfmem1::InitArena(0);
  zfmx2::SetModeBySize(320, 200, 1);  // the BIOS's colours again
  ASSERT_EQ(modexkit::LoadImageFile("same.mxi"), modexkit::kImagesOk);
  const Snapshot loaded = snap();
  EXPECT_EQ(compiled.blocks, loaded.blocks);
  EXPECT_EQ(compiled.shapes, loaded.shapes);
  EXPECT_EQ(compiled.sheet, loaded.sheet);
  EXPECT_EQ(compiled.dac, loaded.dac);
  // Four 16x8 frames side by side on one shelf: images 16 bytes apart.
  ASSERT_EQ(compiled.shapes.size(), 4u * 7);
  for (int k = 0; k < 4; ++k) {
    const torvel09::SpriteShape s = torvel09::ReadShape(torvel09::ShapeTable, uint16_t(k));
    EXPECT_EQ(s.Image, k);
    EXPECT_EQ(s.Width, 16);
    EXPECT_EQ(s.Height, 8);
    EXPECT_EQ(s.HotX, 2);
    EXPECT_EQ(s.HotY, 3);
  }
  EXPECT_EQ(compiled.sheet.size(), 8u * 256);
}

// ---- Limits --------------------------------------------------------------------------------

Png Flat(int w, int h, uint32_t rgb = 0xC0C0C0) {
  return Rgba(w, h, [rgb](int, int) { return Opaque(rgb); });
}
// A 6-bit component as the VGA widens it to 8 bits; it rounds back to itself.
uint32_t Wide(int c) { return uint32_t(c * 4 + c / 16); }
// `n` opaque colours (n <= 315), none of them black, each its own 6-bit colour.
Png Colourful(int n) {
  return Rgba(n, 1, [](int x, int) { return Opaque(Wide(x % 63 + 1) << 16 | Wide(x / 63) << 8); });
}

struct LimitCase {
  const char* name;
  std::vector<std::pair<const char*, Png>> files;
  std::vector<std::string> args;
  int code;
  const char* says;  // in standard error (exit 1) or standard output (exit 0)
};

class Limits : public ImportTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(Limits, AtInsideAndOutside) {
  const LimitCase& c = GetParam();
  for (const auto& [name, png] : c.files) WritePng(Path(name), png);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--out", "out.mxi"});
  const ToolRun run = Tool(args);
  EXPECT_EQ(run.code, c.code) << run.err;
  EXPECT_NE((c.code == 0 ? run.out : run.err).find(c.says), std::string::npos) << run.out << run.err;
  if (c.code != 0) {
    EXPECT_FALSE(fs::exists(Path("out.mxi")));
  } else {
    zfmx2::SetModeBySize(320, 200, 1);
    EXPECT_EQ(modexkit::LoadImageFile("out.mxi"), modexkit::kImagesOk);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Limits,
    ::testing::Values(
        LimitCase{"blocks256", {{"b.png", Flat(16, 16 * 256)}}, {"--blocks", "b.png"}, 0, "256 blocks"},
        LimitCase{
            "blocks257", {{"b.png", Flat(16, 16 * 257)}}, {"--blocks", "b.png"}, 1, "b.png: its 257 blocks"},
        LimitCase{"blocksTwoFiles256",
                  {{"a.png", Flat(128, 256)}, {"b.png", Flat(16, 16 * 128)}},
                  {"--blocks", "a.png", "--blocks", "b.png"},
                  0,
                  "256 blocks"},
        LimitCase{"blocksTwoFiles257",
                  {{"a.png", Flat(128, 256)}, {"b.png", Flat(16, 16 * 129)}},
                  {"--blocks", "a.png", "--blocks", "b.png"},
                  1,
                  "b.png: its 129 blocks would end at block 256"},
        LimitCase{
            "blocksNotSquares", {{"b.png", Flat(17, 16)}}, {"--blocks", "b.png"}, 1, "b.png: 17x16 is not"},
        LimitCase{"shape255Wide", {{"s.png", Flat(255, 1)}}, {"--sprite", "s.png"}, 0, "1 sheet rows"},
        LimitCase{
            "shape256Wide", {{"s.png", Flat(256, 1)}}, {"--sprite", "s.png"}, 1, "s.png: a shape of 256x1"},
        LimitCase{"shape255High", {{"s.png", Flat(1, 255)}}, {"--sprite", "s.png"}, 0, "255 sheet rows"},
        LimitCase{
            "shape256High", {{"s.png", Flat(1, 256)}}, {"--sprite", "s.png"}, 1, "s.png: a shape of 1x256"},
        LimitCase{"framesNotWhole",
                  {{"s.png", Flat(12, 10)}},
                  {"--sprite", "s.png", "--frame", "5x5"},
                  1,
                  "s.png: 12x10 is not a whole number of 5x5 frames"},
        // 16x16 frames: sixteen to a shelf of 16 rows; 256 of them fill the 256 rows exactly.
        LimitCase{"sheetFull",
                  {{"s.png", Flat(256, 256)}},
                  {"--sprite", "s.png", "--frame", "16x16"},
                  0,
                  "256 shapes, 256 sheet rows"},
        LimitCase{"sheetOver",
                  {{"s.png", Flat(16, 16 * 257)}},
                  {"--sprite", "s.png", "--frame", "16x16"},
                  1,
                  "s.png: frame 256 would need sheet rows up to 272"},
        // Images start on paragraphs: 240 + 16 columns share a shelf, 241 take 256 and push the next down.
        LimitCase{"shelfShared",
                  {{"a.png", Flat(240, 16)}, {"b.png", Flat(16, 16)}},
                  {"--sprite", "a.png", "--sprite", "b.png"},
                  0,
                  "2 shapes, 16 sheet rows"},
        LimitCase{"shelfFull",
                  {{"a.png", Flat(241, 16)}, {"b.png", Flat(16, 16)}},
                  {"--sprite", "a.png", "--sprite", "b.png"},
                  0,
                  "2 shapes, 32 sheet rows"},
        // A 17-pixel frame takes 32 columns: eight to a shelf, the ninth on the next.
        LimitCase{"shelfOf17Wide",
                  {{"s.png", Flat(17 * 8, 16)}},
                  {"--sprite", "s.png", "--frame", "17x16"},
                  0,
                  "8 shapes, 16 sheet rows"},
        LimitCase{"shelfOf17WideAndOne",
                  {{"s.png", Flat(17 * 9, 16)}},
                  {"--sprite", "s.png", "--frame", "17x16"},
                  0,
                  "9 shapes, 32 sheet rows"},
        LimitCase{"exact254",
                  {{"c.png", Colourful(254)}},
                  {"--exact", "--sprite", "c.png"},
                  0,
                  "255 colours, 0 blocks"},
        LimitCase{"exact255",
                  {{"c.png", Colourful(255)}},
                  {"--exact", "--sprite", "c.png"},
                  1,
                  "c.png: with it the pictures have 255 colours besides the background, more than the 254"},
        LimitCase{"reduced255",
                  {{"c.png", Colourful(255)}},
                  {"--sprite", "c.png"},
                  0,
                  "255 colours (reduced from 255 besides the background)"},
        LimitCase{"exactAcrossFiles",
                  {{"a.png", Colourful(200)}, {"b.png", Colourful(255)}},
                  {"--exact", "--sprite", "a.png", "--sprite", "b.png"},
                  1,
                  "b.png: with it"},
        LimitCase{"coloursOption2",
                  {{"c.png", Colourful(2)}},
                  {"--exact", "--colours", "3", "--sprite", "c.png"},
                  0,
                  "3 colours"},
        LimitCase{"coloursOption3",
                  {{"c.png", Colourful(3)}},
                  {"--exact", "--colours", "3", "--sprite", "c.png"},
                  1,
                  "more than the 2 that fit"},
        // 255 reds of 8 bits are 64 reds of the VGA's 6: they fit exactly.
        LimitCase{"sixBitColours",
                  {{"r.png", Rgba(255, 1, [](int x, int) { return Opaque(uint32_t(x + 1) << 16); })}},
                  {"--exact", "--sprite", "r.png"},
                  0,
                  "64 colours"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Colour reduction ----------------------------------------------------------------------

// 4096 colours in a smooth picture: reduced to 254 beside the background, the same bytes every
// run, and every pixel shown close to its own colour.
TEST_F(ImportTest, ReductionIsDeterministicAndClose) {
  const Png p = Rgba(64, 64, [](int x, int y) {
    return Opaque(uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t((x + y) * 2));
  });
  WritePng(Path("g.png"), p);
  ASSERT_EQ(Tool({"--sprite", "g.png", "--frame", "64x64", "--out", "a.mxi"}).code, 0);
  ASSERT_EQ(Tool({"--sprite", "g.png", "--out", "b.mxi"}).code, 0);
  EXPECT_EQ(Slurp(Path("a.mxi")), Slurp(Path("b.mxi")));
  zfmx2::SetModeBySize(320, 200, 1);
  ASSERT_EQ(modexkit::LoadImageFile("a.mxi"), modexkit::kImagesOk);
  uint8_t dac[768];
  zfmx2::GetPalette(dac);
  const uint8_t* sheet = At(torvel09::ImageBanks[0]);
  int worst = 0;
  std::map<uint8_t, int> used;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t v = sheet[y * 256 + x];
      ++used[v];
      ASSERT_LT(v, 255);
      for (int ch = 0; ch < 3; ++ch)
        worst = std::max(worst, std::abs(int(dac[v * 3 + ch]) -
                                         int(Shown(p.pixels[size_t(y * 64 + x) * 4 + size_t(ch)]))));
    }
  EXPECT_EQ(used.size(), 255u);  // every entry: the black corner is the background, colour 0
  EXPECT_LE(worst, 24);          // six steps of the VGA's 64
}

// ---- Bad input and command lines -----------------------------------------------------------

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* says;
};

class BadInput : public ImportTest, public ::testing::WithParamInterface<BadCase> {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    WritePng(Path("ok.png"), Flat(16, 16));
    WritePng(Path("rgb.png"), Flat(16, 16));
    Png deep{16, 16, PNG_COLOR_TYPE_RGB, 16, Bytes(16 * 16 * 6, 0x40), {}, {}};
    WritePng(Path("deep.png"), deep);
    std::ofstream(Path("text.png")) << "not a picture at all\n";
    const std::string whole = Slurp(Path("ok.png"));
    std::ofstream(Path("cut.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    Png pal{16, 16, PNG_COLOR_TYPE_PALETTE, 8, Bytes(256, 1), Bytes(3 * 256, 9), {}};
    pal.pixels[17] = 255;
    WritePng(Path("index255.png"), pal);
    pal.pixels[17] = 1;
    pal.plte[0] = 10;
    WritePng(Path("otherpal.png"), pal);
  }
};

TEST_P(BadInput, SaysWhatAndExits) {
  const BadCase& c = GetParam();
  const ToolRun run = Tool(c.args);
  EXPECT_EQ(run.code, c.code);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("modexkit-import: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("o.mxi")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(
        BadCase{"missing",
                {"--blocks", "none.png", "--out", "o.mxi"},
                1,
                "none.png: cannot be read: No such file"},
        BadCase{"notPng", {"--blocks", "text.png", "--out", "o.mxi"}, 1, "text.png: not a PNG file"},
        BadCase{"cut", {"--blocks", "cut.png", "--out", "o.mxi"}, 1, "cut.png: a broken PNG"},
        BadCase{"sixteenBit", {"--blocks", "deep.png", "--out", "o.mxi"}, 1, "deep.png: 16 bits a channel"},
        BadCase{"keepRgb",
                {"--keep-indices", "--blocks", "rgb.png", "--out", "o.mxi"},
                1,
                "rgb.png: not an indexed PNG"},
        BadCase{"keep255",
                {"--keep-indices", "--blocks", "index255.png", "--out", "o.mxi"},
                1,
                "index255.png: pixel (1, 1) is opaque palette entry 255, the engine's transparent value"},
        BadCase{"keepTwoPalettes",
                {"--keep-indices", "--blocks", "index255.png", "--blocks", "otherpal.png", "--out", "o.mxi"},
                1,
                "index255.png"},
        BadCase{"keepIndexKept",
                {"--keep-indices", "--keep-colours", "1", "--blocks", "otherpal.png", "--out", "o.mxi"},
                1,
                "otherpal.png: pixel (0, 0) is opaque palette entry 1, a colour kept by --keep-colours"},
        BadCase{"keptAllAndBackground",
                {"--keep-colours", "0-254", "--blocks", "ok.png", "--out", "o.mxi"},
                1,
                "ok.png: it has opaque pixels, and --keep-colours leaves no value below 255 for them"},
        BadCase{"nameWithNewline",
                {"--blocks", "two\nlines.png", "--out", "o.mxi"},
                1,
                "two\\x0Alines.png: cannot be read"},
        BadCase{"unwritable",
                {"--blocks", "ok.png", "--out", "no/such/o.mxi"},
                1,
                "no/such/o.mxi: cannot be written"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadInput,
    ::testing::Values(
        BadCase{"nothing", {}, 2, "no input"}, BadCase{"noOutput", {"--blocks", "ok.png"}, 2, "no output"},
        BadCase{
            "unknown", {"--blocks", "ok.png", "--out", "o.mxi", "--shiny"}, 2, "unknown option '--shiny'"},
        BadCase{"valueMissing", {"--blocks"}, 2, "--blocks wants a value"},
        BadCase{"valueIsOption", {"--out", "--blocks", "ok.png"}, 2, "'--blocks' is the next option"},
        BadCase{"frameFirst",
                {"--frame", "4x4", "--sprite", "ok.png", "--out", "o.mxi"},
                2,
                "--frame belongs after a --sprite"},
        BadCase{"frameAfterBlocks",
                {"--blocks", "ok.png", "--hot", "1,1", "--out", "o.mxi"},
                2,
                "--hot belongs after"},
        BadCase{"frame0",
                {"--sprite", "ok.png", "--frame", "0x4", "--out", "o.mxi"},
                2,
                "from 1 to 255, not '0'"},
        BadCase{"frame256", {"--sprite", "ok.png", "--frame", "4x256", "--out", "o.mxi"}, 2, "not '256'"},
        BadCase{"frameNoX", {"--sprite", "ok.png", "--frame", "16", "--out", "o.mxi"}, 2, "joined by 'x'"},
        BadCase{"hot256",
                {"--sprite", "ok.png", "--hot", "256,0", "--out", "o.mxi"},
                2,
                "from 0 to 255, not '256'"},
        BadCase{"hotNegative", {"--sprite", "ok.png", "--hot", "-1,0", "--out", "o.mxi"}, 2, "not '-1'"},
        BadCase{"colours0",
                {"--colours", "0", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "from 1 to 255, not '0'"},
        BadCase{"colours256", {"--colours", "256", "--blocks", "ok.png", "--out", "o.mxi"}, 2, "not '256'"},
        BadCase{"background",
                {"--background", "12345G", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "six hex digits"},
        BadCase{"backgroundShort",
                {"--background", "12345", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "six hex digits"},
        BadCase{"backgroundAndKeep",
                {"--background", "123456", "--keep-indices", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "exclude each other"},
        BadCase{"keptReversed",
                {"--keep-colours", "15-0", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "--keep-colours range 15-0 runs backwards; write it 0-15"},
        BadCase{"kept256", {"--keep-colours", "0-256", "--blocks", "ok.png", "--out", "o.mxi"}, 2,
                "--keep-colours wants a number from 0 to 255, not '256'"},
        BadCase{"keptOpenEnd", {"--keep-colours", "4-", "--blocks", "ok.png", "--out", "o.mxi"}, 2, "not ''"},
        BadCase{"keptNegative", {"--keep-colours", "-4", "--blocks", "ok.png", "--out", "o.mxi"}, 2, "not ''"},
        BadCase{"keptThreeParts",
                {"--keep-colours", "1-2-3", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "not '2-3'"},
        BadCase{"keptEmptyItem",
                {"--keep-colours", "1,,3", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "'1,,3' has an empty one"},
        BadCase{"keptTrailingComma",
                {"--keep-colours", "1,", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "has an empty one"},
        BadCase{"keptHex", {"--keep-colours", "0x10", "--blocks", "ok.png", "--out", "o.mxi"}, 2, "not '0x10'"},
        BadCase{"keptSpaces", {"--keep-colours", "1, 2", "--blocks", "ok.png", "--out", "o.mxi"}, 2, "not ' 2'"},
        BadCase{"keptNoValue", {"--blocks", "ok.png", "--out", "o.mxi", "--keep-colours"}, 2,
                "--keep-colours wants a value"},
        BadCase{"keptZeroAndBackground",
                {"--keep-colours", "0-15", "--background", "102030", "--blocks", "ok.png", "--out", "o.mxi"},
                2,
                "--background sets colour 0, and --keep-colours keeps it for the program"},
        BadCase{"name", {"--blocks", "ok.png", "--cpp", "art", "--name", "1art"}, 2, "a C++ name"},
        BadCase{"nameWithoutCpp",
                {"--blocks", "ok.png", "--out", "o.mxi", "--name", "art"},
                2,
                "--name goes with --cpp"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The loader's refusals -----------------------------------------------------------------

// Image files whose counts do not match their length, or that are no image files, change
// nothing; a missing file is the file layer's error.
TEST_F(ImportTest, LoaderRefusesMalformedFiles) {
  WritePng(Path("ok.png"), Flat(16, 16));
  ASSERT_EQ(Tool({"--blocks", "ok.png", "--out", "good.mxi"}).code, 0);
  EXPECT_EQ(modexkit::LoadImageFile("none.mxi"), modexkit::kImagesFile);
  EXPECT_EQ(fsys::LastFileError, fsys::kErrOpen);

  // Stored as is (method 0): the bytes after the 16-byte header are the image file's own.
  auto stored = [&](const Bytes& body) {
    Bytes f = {'Z', 'F', 'S', 0, 16, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) f.push_back(uint8_t(body.size() >> (8 * k)));
    f.push_back(0);
    f.insert(f.end(), body.begin(), body.end());
    std::ofstream(Path("bad.mxi"), std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
  };
  Bytes body = {'M', 'X', 'K', 'I', 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 63, 0, 0};
  body.resize(body.size() + 256, 7);
  stored(body);
  ASSERT_EQ(modexkit::LoadImageFile("bad.mxi"), modexkit::kImagesOk);  // the well-formed one
  EXPECT_EQ(At(torvel09::BlockMemory)[255], 7);
  const uint16_t blockSeg = torvel09::BlockMemory;

  struct Broken {
    const char* what;
    size_t at;
    uint8_t value;
    int extra;  // bytes added (or taken, negative) at the end
  };
  for (const Broken& b : {Broken{"signature", 0, 'N', 0}, Broken{"version", 4, 2, 0},
                          Broken{"one block too many", 8, 2, 0}, Broken{"a byte too many", 0, 'M', 1},
                          Broken{"a byte short", 0, 'M', -1}, Broken{"a 7-bit colour", 16, 64, 0},
                          Broken{"257 colours", 7, 1, 0}, Broken{"a shape and no sheet", 10, 1, 7}}) {
    Bytes x = body;
    x[b.at] = b.value;
    if (b.extra > 0) x.resize(x.size() + size_t(b.extra), 1);
    if (b.extra < 0) x.resize(x.size() - size_t(-b.extra));
    stored(x);
    EXPECT_EQ(modexkit::LoadImageFile("bad.mxi"), modexkit::kImagesFormat) << b.what;
    EXPECT_EQ(torvel09::BlockMemory, blockSeg) << b.what;
    EXPECT_EQ(At(torvel09::BlockMemory)[255], 7) << b.what;
  }
  // A shape of 241x1 at paragraph 1 passes the end of a one-row sheet.
  Bytes x = {'M', 'X', 'K', 'I', 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 241, 1, 0, 0, 0};
  x.resize(x.size() + 256, 3);
  stored(x);
  EXPECT_EQ(modexkit::LoadImageFile("bad.mxi"), modexkit::kImagesFormat);
  x[16] = 0;  // image at paragraph 0: its 241 bytes fit in row 0
  stored(x);
  EXPECT_EQ(modexkit::LoadImageFile("bad.mxi"), modexkit::kImagesOk);
}

// Without an arena there is nowhere to put the images.
TEST_F(ImportTest, InstallWithoutArena) {
  zfmem1::ReleaseArena();
  const uint8_t palette[3] = {1, 2, 3};
  modexkit::ImageSet s;
  s.Palette = palette;
  s.Colours = 1;
  s.Blocks = palette;
  s.BlockCount = 0;
  EXPECT_EQ(modexkit::InstallImages(s), modexkit::kImagesMemory);
}

}  // namespace
}  // namespace import_test
