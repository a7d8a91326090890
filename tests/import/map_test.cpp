// modexkit-import --map: maps saved by Tiled in every encoding, loaded and drawn by the engine
// against Tiled's own picture of them; the limits at, inside and outside; what is left out.
#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "import.h"
#include "import_fixture.h"

namespace import_test {
namespace {

const fs::path kFixtures = TILED_FIXTURES;

uint8_t* At(uint16_t segment) { return platform::MemAt(platform::FarPtr(segment, 0)); }

class MapEncoding : public ImportTest, public ::testing::WithParamInterface<const char*> {};

// Every encoding Tiled writes gives the same image file as the CSV map, with the same notes:
// the object layer and the back layer's own vertical parallax.
TEST_P(MapEncoding, SameLevelAsCsv) {
  const ToolRun csv = Tool({"--map", (kFixtures / "level-csv.tmx").string(), "--out", "csv.mxi"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  const ToolRun run = Tool({"--map", (kFixtures / GetParam()).string(), "--out", "map.mxi"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Slurp(Path("map.mxi")), Slurp(Path("csv.mxi")));
  EXPECT_NE(run.err.find("object layer 'things' ignored"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the vertical parallax of tile layer 'back' ignored"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  EXPECT_NE(run.out.find("3 planes of 8x6 blocks"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Tiled, MapEncoding,
                         ::testing::Values("level-csv.tmx", "level-base64.tmx", "level-zlib.tmx",
                                           "level-gzip.tmx", "level-zstd.tmx", "level.tmj"),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace_if(
                               n.begin(), n.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                           return n;
                         });

uint32_t RgbAt(const platform::scanout::Picture& pic, int x, int y) {
  const uint8_t* p = &pic.rgb[3 * (size_t(y) * size_t(pic.width) + size_t(x))];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The map as the fixture script lays it out: gid of layer `layer` (0 back, 1 mid, 2 front) at
// (c, r), 8 columns and 6 rows.
constexpr uint32_t kH = 0x80000000u, kV = 0x40000000u, kD = 0x20000000u;
uint32_t Gid(int layer, int c, int r) {
  const int i = r * 8 + c;
  if (layer == 0) return uint32_t(1 + (c + r) % 4);
  const std::vector<uint32_t> mid = {2 | kH, 3 | kV, 4 | kD,      2 | kH | kV | kD, 3,
                                     0,      2,      1 | kV | kD, 4 | kH | kD};
  const std::vector<uint32_t> front = {5, 6, 7, 8 | kH, 6, 2, 1};
  const std::vector<uint32_t>& cells = layer == 1 ? mid : front;
  const int step = layer == 1 ? 5 : 7, first = layer == 1 ? 0 : 3;
  for (size_t k = 0; k < cells.size(); ++k)
    if ((int(k) * step + first) % 48 == i) return cells[k];
  return 0;
}

// Loaded, the level is what Tiled drew: the top layer in front as plane 0, the back layer's
// parallax its scroll factor, plane 3 without a map, the solid property in the block flags, and
// at scroll (0, 0) every pixel of tmxrasterizer's picture as the DAC shows it.
TEST_F(ImportTest, LoadedMapDrawsAsTiledDrawsIt) {
  const ToolRun run = Tool({"--map", (kFixtures / "level-csv.tmx").string(), "--out", "map.mxi"});
  ASSERT_EQ(run.code, 0) << run.err;
  zfmx2::SetModeBySize(320, 200, 1);
  ASSERT_EQ(modexkit::LoadImageFile("map.mxi"), modexkit::kImagesOk);
  EXPECT_EQ(modexkit::LastImageVersion, modexkit::kImageFileMapVersion);
  EXPECT_EQ(zfmem1::BlockSize(torvel09::MapMemory.Addr()), 65536);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(torvel09::MapWidth[k], 8) << k;
    EXPECT_EQ(torvel09::MapHeight[k], 6) << k;
    EXPECT_EQ(torvel09::MapOffset[k], k * 48) << k;
    EXPECT_EQ(torvel09::ScrollFactor[k], platform::Real6FromRatio(1, k == 2 ? 2 : 1)) << k;
  }
  EXPECT_EQ(torvel09::MapWidth[3], 0);
  EXPECT_EQ(torvel09::MapHeight[3], 0);

  // Flags: the mid layer is solid, tile id 2 (gid 3) is solid wherever it lies; empty cells
  // show a transparent block.
  const uint8_t* maps = At(torvel09::MapMemory);
  const uint8_t* blocks = At(torvel09::BlockMemory);
  std::map<std::pair<uint32_t, bool>, uint8_t> blockOf;
  for (int layer = 0; layer < 3; ++layer)
    for (int c = 0; c < 8; ++c)
      for (int r = 0; r < 6; ++r) {
        const int plane = 2 - layer;
        const uint8_t b = maps[plane * 48 + c * 6 + r];
        const uint32_t gid = Gid(layer, c, r);
        if (gid == 0) {
          EXPECT_EQ(b, 255) << layer << " " << c << "," << r;
          EXPECT_TRUE(
              std::all_of(blocks + b * 256, blocks + b * 256 + 256, [](uint8_t v) { return v == 255; }));
          continue;
        }
        const bool solid = layer == 1 || gid == 3;
        EXPECT_EQ(modexkit::BlockFlags(b), solid ? modexkit::kBlockSolid : 0)
            << layer << " " << c << "," << r;
        // One block for each tile, flip and solidity, shared wherever those are the same.
        const auto [at, fresh] = blockOf.insert({{gid, solid}, b});
        EXPECT_EQ(at->second, b) << "gid " << gid;
      }
  EXPECT_EQ(blockOf.size(), 15u);
  std::vector<uint8_t> distinct;
  for (const auto& kv : blockOf) distinct.push_back(kv.second);
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());

  torvel09::DrawLevelOld(0, 0, 319, 199, 0, 0, 0, 0);
  zfmx2::ShowPage(zfmx2::VideoState.ActivePage);
  const platform::scanout::Picture pic = platform::scanout::ScanOut();
  const mxi::Picture raster = mxi::ReadPng((kFixtures / "level-raster.png").string());
  ASSERT_EQ(raster.width, 128);
  ASSERT_EQ(raster.height, 96);
  int wrong = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint8_t* p = &raster.rgba[(size_t(y) * 128 + size_t(x)) * 4];
      // Where Tiled draws nothing, the engine shows colour 0, black.
      const uint32_t want = p[3] < 128 ? 0 : ShownRgb(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      if (RgbAt(pic, x, y) != want && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << RgbAt(pic, x, y) << " instead of "
                      << want;
    }
  EXPECT_EQ(wrong, 0);
}

// A map written for a limit: `layers` CSV layers of w x h cells (gid(i) for cell i), an
// embedded tileset of a 320x256 picture of 320 tiles, each its own colour.
struct MapText {
  std::string orientation = "orthogonal", infinite = "0", extraLayers;
  int tile = 16, tilesetTile = 16, w = 1, h = 1, layers = 1;
  std::function<uint32_t(int)> gid = [](int) { return 1u; };
};

std::string Tmx(const MapText& m) {
  std::ostringstream s;
  s << "<?xml version=\"1.0\"?>\n<map version=\"1.8\" orientation=\"" << m.orientation
    << "\" renderorder=\"right-down\" width=\"" << m.w << "\" height=\"" << m.h << "\" tilewidth=\"" << m.tile
    << "\" tileheight=\"" << m.tile << "\" infinite=\"" << m.infinite
    << "\">\n <tileset firstgid=\"1\" name=\"t\" tilewidth=\"" << m.tilesetTile << "\" tileheight=\""
    << m.tilesetTile
    << "\" tilecount=\"320\" columns=\"20\"><image source=\"tiles.png\" width=\"320\" "
       "height=\"256\"/></tileset>\n";
  for (int l = 0; l < m.layers; ++l) {
    s << " <layer name=\"L" << l << "\" width=\"" << m.w << "\" height=\"" << m.h
      << "\"><data encoding=\"csv\">";
    for (int i = 0; i < m.w * m.h; ++i) s << (i ? "," : "") << m.gid(i);
    s << "</data></layer>\n";
  }
  s << m.extraLayers << "</map>\n";
  return s.str();
}

struct MapLimit {
  const char* name;
  MapText map;
  int code;
  const char* says;  // in the message, or on standard output when it is taken
};

class MapLimits : public ImportTest, public ::testing::WithParamInterface<MapLimit> {};

uint32_t Each(int i) { return uint32_t(i + 1); }
uint32_t EachOrEmpty(int i) { return i == 0 ? 0u : uint32_t(i); }

TEST_P(MapLimits, AtInsideAndOutside) {
  WritePng(Path("tiles.png"), Rgba(320, 256, [](int x, int y) {
             const uint32_t t = uint32_t(y / 16 * 20 + x / 16);
             return (t * 0x9E3779B1u & 0xFFFFFF00u) | 0xFF;
           }));
  std::ofstream(Path("map.tmx")) << Tmx(GetParam().map);
  const ToolRun run = Tool({"--map", "map.tmx", "--out", "map.mxi"});
  EXPECT_EQ(run.code, GetParam().code) << run.err;
  const std::string& said = run.code == 0 ? run.out : run.err;
  EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
  if (run.code != 0) {
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(Path("map.mxi")));
  }
}

MapText Tiles(int w, std::function<uint32_t(int)> gid) {
  MapText m;
  m.w = w;
  m.gid = std::move(gid);
  return m;
}
MapText Sized(int w, int h, int layers) {
  MapText m;
  m.w = w;
  m.h = h;
  m.layers = layers;
  return m;
}
MapText With(std::function<void(MapText&)> f) {
  MapText m;
  f(m);
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Maps, MapLimits,
    ::testing::Values(
        MapLimit{"Tiles255AndEmpty", Tiles(256, EachOrEmpty), 0, "255 blocks"},
        MapLimit{"Tiles256", Tiles(256, Each), 0, "256 blocks"},
        MapLimit{"Tiles256AndEmpty", Tiles(257, EachOrEmpty), 1,
                 "256 tiles and empty cells need blocks up to 256"},
        MapLimit{"Tiles257", Tiles(257, Each), 1, "more than the engine's 256 blocks"},
        MapLimit{"OneFlipMore",
                 Tiles(256, [](int i) { return i == 255 ? 1u | 0x80000000u : uint32_t(i + 1); }), 0,
                 "256 blocks"},
        MapLimit{"Planes65536", Sized(256, 256, 1), 0, "1 planes of 256x256"},
        MapLimit{"Planes65535", Sized(257, 255, 1), 0, "1 planes of 257x255"},
        MapLimit{"Planes65792", Sized(257, 256, 1), 1, "needs 65792 bytes, more than the 65536"},
        MapLimit{"FourLayers65536", Sized(128, 128, 4), 0, "4 planes of 128x128"},
        MapLimit{"FourLayersPastIt", Sized(128, 129, 4), 1, "needs 66048 bytes, more than the 65536"},
        MapLimit{"FourLayers", Sized(2, 2, 4), 0, "4 planes"},
        MapLimit{"FiveLayers", Sized(2, 2, 5), 1, "5 tile layers: the engine has 4 planes"},
        MapLimit{"FiveOneHidden", With([](MapText& m) {
                   m.layers = 4;
                   m.extraLayers =
                       " <layer name=\"off\" width=\"1\" height=\"1\" visible=\"0\"><data "
                       "encoding=\"csv\">1</data></layer>\n";
                 }),
                 0, "4 planes"},
        MapLimit{"NoTileLayer", Sized(2, 2, 0), 1, "no visible tile layer"},
        MapLimit{"OnlyHidden", With([](MapText& m) {
                   m.layers = 0;
                   m.extraLayers =
                       " <layer name=\"off\" width=\"1\" height=\"1\" visible=\"0\"><data "
                       "encoding=\"csv\">1</data></layer>\n <objectgroup name=\"spawns\"/>\n";
                 }),
                 1, "no visible tile layer"},
        MapLimit{"Infinite", With([](MapText& m) { m.infinite = "1"; }), 1, "an infinite map"},
        MapLimit{"Isometric", With([](MapText& m) { m.orientation = "isometric"; }), 1,
                 "only orthogonal maps"},
        MapLimit{"Hexagonal", With([](MapText& m) { m.orientation = "hexagonal"; }), 1,
                 "only orthogonal maps"},
        MapLimit{"Tiles32", With([](MapText& m) { m.tile = 32; }), 1, "tiles of 32x32"},
        MapLimit{"TilesetOf8", With([](MapText& m) { m.tilesetTile = 8; }), 1, "tiles of 8x8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A .tmj whose field holds a value of another type is refused in one line, as any broken map
// is, rather than ending the tool with an exception.
TEST_F(ImportTest, JsonFieldsOfTheWrongTypeAreRefused) {
  const std::string good = Slurp(kFixtures / "level.tmj");
  const std::pair<const char*, const char*> swaps[] = {
      {"\"height\":6,", "\"height\":true,"},
      {"\"tilewidth\":16,", "\"tilewidth\":\"16\","},
      {"\"parallaxx\":0.5,", "\"parallaxx\":false,"},
      {"\"firstgid\":1,", "\"firstgid\":[1],"},
  };
  for (const char* f : {"tiles.tsx", "tiles.png"}) fs::copy_file(kFixtures / f, Path(f));
  for (auto [from, to] : swaps) {
    SCOPED_TRACE(to);
    std::string text = good;
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(from), to);
    std::ofstream(Path("map.tmj")) << text;
    const ToolRun run = Tool({"--map", "map.tmj", "--out", "map.mxi"});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.err.rfind("modexkit-import: map.tmj: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(Path("map.mxi")));
  }
}

// What the engine cannot show is left out with one note each, naming it; the map is taken.
TEST_F(ImportTest, LeftOutWithANoteEach) {
  WritePng(Path("tiles.png"), Rgba(320, 256, [](int, int) { return 0xFF0000FFu; }));
  MapText m;
  m.extraLayers =
      " <layer name=\"looks\" width=\"1\" height=\"1\" opacity=\"0.5\" offsetx=\"3\" tintcolor=\"#ff0000\" "
      "parallaxx=\"0.5\"><data encoding=\"csv\">1</data></layer>\n"
      " <layer name=\"gone\" width=\"1\" height=\"1\" visible=\"0\"><data encoding=\"csv\">1</data></layer>\n"
      " <imagelayer name=\"sky\"><image source=\"tiles.png\"/></imagelayer>\n"
      " <group name=\"more\"><layer name=\"inner\" width=\"1\" height=\"1\"><data "
      "encoding=\"csv\">1</data></layer></group>\n"
      " <objectgroup name=\"spawns\"/>\n";
  std::ofstream(Path("map.tmx")) << Tmx(m);
  const ToolRun run = Tool({"--map", "map.tmx", "--out", "map.mxi"});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* note : {"map.tmx: the opacity of tile layer 'looks' ignored",
                           "map.tmx: the offset of tile layer 'looks' ignored",
                           "map.tmx: the tint of tile layer 'looks' ignored",
                           "map.tmx: the vertical parallax of tile layer 'looks' ignored",
                           "map.tmx: hidden tile layer 'gone' ignored", "map.tmx: image layer 'sky' ignored",
                           "map.tmx: group layer 'more' ignored", "map.tmx: object layer 'spawns' ignored"})
    EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 8) << run.err;
  EXPECT_NE(run.out.find("2 planes of 1x1"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace import_test
