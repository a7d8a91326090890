// sprites-check GAME ARTDIR WORKDIR: runs the game headless in WORKDIR for 1 and for 9 frames
// and checks the screenshots against the PNG art itself: the ship's first and second frame,
// pixel by pixel, with its hot spot (its middle) at the start position; a cloud, a ground and a
// brick block where the map puts them; the sky colour (colour 0) wherever both are
// transparent. Every colour as the VGA shows an 8-bit colour: rounded to 6 bits (v * 63 / 255)
// and widened again (c * 4 + c / 16). Exit code 0 when all holds, 1 with one line per failure.
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The game's design: 16x16 ship frames with the hot spot at (8, 8), placed at (160, 100) at the
// start, the flame's frame changing every 8 frames; the sky colour given to the importer.
constexpr int kStartX = 160, kStartY = 100, kHot = 8, kFrame = 16;
constexpr uint32_t kSky = 0x3060C0;
// Cells of the map (column, row) and the block of tiles.png each shows.
struct Cell {
  int column, row, block;
};
constexpr Cell kCells[] = {{3, 2, 3}, {5, 11, 1}, {0, 0, 0}, {19, 12, 2}};  // the last one half shown

int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "sprites-check: %s\n", what.c_str());
  ++failures;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = &rgba[4 * (size_t(y) * size_t(width) + size_t(x))];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool Opaque(int x, int y) const { return rgba[4 * (size_t(y) * size_t(width) + size_t(x)) + 3] >= 128; }
};

bool ReadPng(const std::string& file, Picture& pic) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  pic.width = int(image.width);
  pic.height = int(image.height);
  pic.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr) != 0;
}

uint32_t Shown(uint32_t rgb) {
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int c = int(std::lround(double((rgb >> shift) & 0xFF) * 63 / 255));
    out |= uint32_t(c * 4 + c / 16) << shift;
  }
  return out;
}

int RunGame(const std::string& game, const char* frames, const char* shot) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "r", stdin)) _exit(126);
    execl(game.c_str(), game.c_str(), "--headless", "--frames", frames, "--screenshot", shot,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compares a 16x16 square of the screenshot at (sx, sy), as far as the screen shows it, with
// the art's square at (ax, ay); where the art is transparent the sky shows.
void Compare(const Picture& shot, const std::string& shotName, int sx, int sy, const Picture& art, int ax,
             int ay, const std::string& what) {
  int wrong = 0;
  for (int y = 0; y < kFrame && sy + y < shot.height; ++y)
    for (int x = 0; x < kFrame && sx + x < shot.width; ++x) {
      const uint32_t want = Shown(art.Opaque(ax + x, ay + y) ? art.Rgb(ax + x, ay + y) : kSky);
      const uint32_t got = shot.Rgb(sx + x, sy + y);
      if (got != want && wrong++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: %s: pixel (%d, %d) is %06X, the art says %06X",
                      shotName.c_str(), what.c_str(), sx + x, sy + y, got, want);
        Fail(text);
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sprites-check GAME ARTDIR WORKDIR\n");
    return 2;
  }
  const std::string game = argv[1], art = argv[2], work = argv[3];
  mkdir(work.c_str(), 0755);
  if (chdir(work.c_str()) != 0) {
    std::perror(work.c_str());
    return 1;
  }
  Picture tiles, ship;
  if (!ReadPng(art + "/tiles.png", tiles) || !ReadPng(art + "/ship.png", ship)) {
    Fail("cannot read the art in " + art);
    return 1;
  }
  // Frame 0 draws ship frame 0; the ninth frame (frame 8) draws ship frame 1.
  const struct {
    const char* frames;
    const char* shot;
    int shipFrame;
  } runs[] = {{"1", "first.png", 0}, {"9", "ninth.png", 1}};
  for (const auto& run : runs) {
    const int code = RunGame(game, run.frames, run.shot);
    Picture pic;
    if (code != 0) {
      Fail(std::string("the game ended with exit code ") + std::to_string(code) + " after " + run.frames +
           " frames");
      continue;
    }
    if (!ReadPng(run.shot, pic) || pic.width != 320 || pic.height != 200) {
      Fail(std::string(run.shot) + ": not a 320x200 PNG");
      continue;
    }
    Compare(pic, run.shot, kStartX - kHot, kStartY - kHot, ship, run.shipFrame * kFrame, 0,
            "ship frame " + std::to_string(run.shipFrame));
    for (const Cell& c : kCells)
      Compare(pic, run.shot, c.column * 16, c.row * 16, tiles, c.block * 16, 0,
              "block " + std::to_string(c.block) + " at cell " + std::to_string(c.column) + "," +
                  std::to_string(c.row));
  }
  if (failures == 0)
    std::printf("sprites-check: the ship's frames, the blocks and the sky show as the art has them\n");
  return failures == 0 ? 0 : 1;
}
