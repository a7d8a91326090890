// modexkit-view run headless on maps imported at build time: the level as tmxrasterizer drew
// it, scrolling by the pixels the keys move, the sprites and the palette grid over it, and one
// line and a clean exit code for each bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "view_art.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = VIEW_FIXTURES, kTiled = TILED_FIXTURES;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool Opaque(int x, int y) const { return rgba[4 * (size_t(y) * size_t(width) + size_t(x)) + 3] >= 128; }
};

Picture ReadPng(const fs::path& file) {
  Picture pic;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return pic;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return pic;
  pic.width = int(image.width);
  pic.height = int(image.height);
  pic.rgba = std::move(rgba);
  return pic;
}

// The DAC's 6-bit component as the screen shows it, and an 8-bit one cut to 6 bits first.
uint32_t Widen(int c) { return uint32_t(c * 4 + c / 16); }
uint32_t Shown(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8)
    out |= Widen(int(std::lround(double((rgb >> shift) & 0xFF) * 63 / 255))) << shift;
  return out;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ViewRun {
  int code = -1;
  std::string out, err;
  Picture shot;
};

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDir("q7-view");
    ASSERT_FALSE(dir_.empty());
  }

  // The viewer in the scratch folder with `args`; with `script`, its lines as --script; with
  // `frames`, headless for that many frames with a screenshot.
  ViewRun View(std::vector<std::string> args, const std::string& script = "", int frames = 0) {
    static int runs = 0;
    const std::string n = std::to_string(++runs);
    const fs::path shot = dir_ / ("shot" + n + ".png");
    if (!script.empty()) {
      std::ofstream(dir_ / ("keys" + n + ".txt")) << script;
      args.insert(args.end(), {"--script", (dir_ / ("keys" + n + ".txt")).string()});
    }
    if (frames > 0)
      args.insert(args.end(), {"--headless", "--frames", std::to_string(frames), "--screenshot", shot});
    const fs::path out = dir_ / "view.out", err = dir_ / "view.err";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int i = open("/dev/null", O_RDONLY);
      dup2(o, 1);
      dup2(e, 2);
      dup2(i, 0);
      alarm(60);
      std::vector<char*> argv{const_cast<char*>(MODEXKIT_VIEW_PATH)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(MODEXKIT_VIEW_PATH, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ViewRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    if (frames > 0) r.shot = ReadPng(shot);
    return r;
  }

  // A headless run that must succeed with a 320x200 picture.
  Picture Shot(const std::string& file, const std::string& script, int frames) {
    const ViewRun r = View({(kFixtures / file).string()}, script, frames);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.shot.width, 320);
    EXPECT_EQ(r.shot.height, 200);
    return r.shot;
  }

  fs::path dir_;
};

// Pixels where `got` differs from `want(x, y)`, the first few reported.
int Differences(const Picture& got, const std::function<uint32_t(int, int)>& want, int x0, int y0, int x1,
                int y1) {
  int wrong = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (got.Rgb(x, y) != want(x, y) && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << got.Rgb(x, y) << " instead of "
                      << want(x, y);
  return wrong;
}

// At scroll (0, 0) the screen is Tiled's picture of the map, repeated as the map repeats, every
// pixel as the DAC shows it; the keys are said on standard output at the start.
TEST_F(ViewTest, LevelShowsAsTiledDrawsIt) {
  const ViewRun r = View({(kFixtures / "level.mxi").string()}, "", 1);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Escape"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("S the next sprite"), std::string::npos) << r.out;
  ASSERT_EQ(r.shot.width, 320);
  ASSERT_EQ(r.shot.height, 200);
  const Picture raster = ReadPng(kTiled / "level-raster.png");
  ASSERT_EQ(raster.width, 128);
  ASSERT_EQ(raster.height, 96);
  // Where Tiled draws nothing the map's background shows: colour 0, black.
  auto want = [&](int x, int y) {
    return raster.Opaque(x % 128, y % 96) ? Shown(raster.Rgb(x % 128, y % 96)) : 0u;
  };
  EXPECT_EQ(Differences(r.shot, want, 0, 0, 320, 200), 0);
}

// Another size of the driver's table shows the same level at its top-left.
TEST_F(ViewTest, ModeOption) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--mode", "360x240", (kFixtures / "level.mxi").string()},
        std::vector<std::string>{(kFixtures / "level.mxi").string(), "--mode", "360x240"}}) {
    const ViewRun r = View(args, "", 1);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.shot.width, 360);
    ASSERT_EQ(r.shot.height, 240);
    const Picture raster = ReadPng(kTiled / "level-raster.png");
    auto want = [&](int x, int y) { return raster.Opaque(x, y) ? Shown(raster.Rgb(x, y)) : 0u; };
    EXPECT_EQ(Differences(r.shot, want, 0, 0, 128, 96), 0);
  }
}

// Each frame a held cursor key moves the view 2 pixels, 8 with Shift; the top-left edge stops
// it. Compared between runs `more` frames apart, the later picture is the earlier one moved.
TEST_F(ViewTest, CursorKeysScroll) {
  constexpr int kFrames = 4, kMore = 10;
  const struct {
    const char* script;
    int dx, dy;
  } cases[] = {
      {"0 down Right\n", 2, 0},
      {"0 down Down\n", 0, 2},
      {"0 down Shift\n0 down Right\n", 8, 0},
      {"0 down Right\n0 down Down\n", 2, 2},
      {"0 down Left\n0 down Up\n", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const Picture before = Shot("plain.mxi", c.script, kFrames);
    const Picture after = Shot("plain.mxi", c.script, kFrames + kMore);
    if (before.width != 320 || after.width != 320) continue;
    const int dx = c.dx * kMore, dy = c.dy * kMore;
    auto want = [&](int x, int y) { return before.Rgb(x + dx, y + dy); };
    EXPECT_EQ(Differences(after, want, 0, 0, 320 - dx, 200 - dy), 0);
    // Not a picture that looks the same moved: the map's period is 128 by 96.
    if (dx != 0 || dy != 0) {
      EXPECT_NE(after.rgba, before.rgba);
    }
  }
}

// S shows shape after shape with its hot spot (its middle) at the screen's middle, over the
// level, transparent where tiles.png is; after the last shape none, then the first again.
TEST_F(ViewTest, SpriteKeyCyclesTheSprites) {
  ASSERT_EQ(view_art_shape_count, 8);
  const Picture level = Shot("level.mxi", "", 12);
  const Picture tiles = ReadPng(kTiled / "tiles.png");
  ASSERT_EQ(tiles.width, 64);
  for (const int presses : {1, 2, 5, 8, 9, 10}) {
    SCOPED_TRACE(presses);
    std::string script;
    for (int k = 0; k < presses; ++k) script += std::to_string(k) + " key s\n";
    const Picture shot = Shot("level.mxi", script, 12);
    if (shot.width != 320) continue;
    const int shape = presses <= 8 ? presses - 1 : presses == 9 ? -1 : 0;
    auto want = [&](int x, int y) {
      const int u = x - 152, v = y - 92;
      if (shape < 0 || u < 0 || u >= 16 || v < 0 || v >= 16) return level.Rgb(x, y);
      const int tx = shape % 4 * 16 + u, ty = shape / 4 * 16 + v;
      return tiles.Opaque(tx, ty) ? Shown(tiles.Rgb(tx, ty)) : level.Rgb(x, y);
    };
    EXPECT_EQ(Differences(shot, want, 0, 0, 320, 200), 0);
  }
}

// P shows the 256 colours in 12x12 cells at the top-left, colour 16 * row + column, the file's
// palette where it has colours; a second P hides the grid.
TEST_F(ViewTest, PaletteKeyShowsTheGrid) {
  const Picture level = Shot("level.mxi", "", 8);
  const Picture grid = Shot("level.mxi", "0 key p\n", 8);
  ASSERT_EQ(grid.width, 320);
  ASSERT_GT(view_art_colours, 8);
  for (int i = 0; i < view_art_colours; ++i) {
    const uint8_t* c = &view_art_palette[3 * i];
    const uint32_t want = Widen(c[0]) << 16 | Widen(c[1]) << 8 | Widen(c[2]);
    const int x = i % 16 * 12, y = i / 16 * 12;
    EXPECT_EQ(Differences(
                  grid, [&](int, int) { return want; }, x, y, x + 12, y + 12),
              0)
        << "colour " << i;
  }
  // Each cell one colour, the cells beyond the file's colours included.
  for (int i = view_art_colours; i < 256; ++i) {
    const int x = i % 16 * 12, y = i / 16 * 12;
    const uint32_t first = grid.Rgb(x, y);
    EXPECT_EQ(Differences(
                  grid, [&](int, int) { return first; }, x, y, x + 12, y + 12),
              0)
        << "colour " << i;
  }
  EXPECT_EQ(Differences(
                grid, [&](int x, int y) { return level.Rgb(x, y); }, 192, 0, 320, 200),
            0);
  EXPECT_EQ(Differences(
                grid, [&](int x, int y) { return level.Rgb(x, y); }, 0, 192, 192, 200),
            0);
  const Picture hidden = Shot("level.mxi", "0 key p\n1 key p\n", 8);
  EXPECT_EQ(hidden.rgba, level.rgba);
}

// Bad input: one line on standard error naming the trouble, a clean exit code, no picture.
TEST_F(ViewTest, BadInputs) {
  std::ofstream(dir_ / "junk.mxi") << "not an image file";
  const std::string level = Slurp(kFixtures / "level.mxi");
  std::ofstream(dir_ / "short.mxi", std::ios::binary) << level.substr(0, level.size() / 2);
  fs::create_directory(dir_ / "folder");
  fs::copy_file(kFixtures / "nolevel.mxi", dir_ / "nolevel.mxi");
  const std::string good = (kFixtures / "level.mxi").string();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string line;
  } cases[] = {
      {{}, 2, "modexkit-view: no image file given"},
      {{"missing.mxi"}, 1, "modexkit-view: missing.mxi: cannot be read: No such file or directory"},
      {{"folder"}, 1, "modexkit-view: folder: is a folder, not an image file"},
      {{"junk.mxi"}, 1, "modexkit-view: junk.mxi: not an image file"},
      {{"short.mxi"}, 1, "modexkit-view: short.mxi: not an image file"},
      {{"nolevel.mxi"}, 1, "modexkit-view: nolevel.mxi: has no level"},
      {{good, good}, 2, "modexkit-view: one image file at a time"},
      {{"--mode", "321x200", good},
       2,
       "modexkit-view: --mode 321x200: the driver's table has no planar mode"},
      {{"--mode", "wide", good}, 2, "modexkit-view: --mode needs WxH"},
      {{good, "--mode"}, 2, "modexkit-view: --mode needs WxH"},
      {{good, "--frobnicate"}, 2, "modexkit-view: unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--headless", "--frames", "2"});
    const ViewRun r = View(args);
    SCOPED_TRACE(args.empty() ? "" : args[0]);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.find(c.line), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.find("S the next sprite"), std::string::npos) << r.out;
  }
}

// --help gives the viewer's own usage and keys, then the host options.
TEST_F(ViewTest, Help) {
  const ViewRun r = View({"--help"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("usage: modexkit-view [--mode WxH] FILE"), 0u) << r.out;
  EXPECT_NE(r.out.find("--screenshot FILE"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("S the next sprite"), std::string::npos) << r.out;
}

}  // namespace
