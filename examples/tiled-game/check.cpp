// tiled-game-check GAME ARTDIR SCRIPT WORKDIR: runs the game headless in WORKDIR and checks its
// screen against the art. After one frame: the level below the score bar, pixel for pixel, as
// Tiled's own picture of the map (ARTDIR/level-raster.png) shows it, the player's first frame at
// its start and "SCORE 0" in the bar. After SCRIPT's walk to the right: "SCORE 10", the coin on
// the way gone (grass in its cell), the player stopped right against the wall and the rest of
// the level as before, and a beep. Every colour as the VGA shows it: rounded to 6 bits and
// widened again. Exit code 0 when all holds, 1 with one line per failure.
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modexkit/zfmx2/font.h"

namespace {

// The game's design: the level below a bar of 8 rows, the player 16x16 with its hot spot in its
// middle, starting in the middle of cell (2, 5); the coin in cell (6, 5) and the wall in column
// 12 on its way right.
constexpr int kBar = 8, kSize = 16, kStartX = 2 * 16 + 8, kStartY = kBar + 5 * 16 + 8;
constexpr int kCoinColumn = 6, kCoinRow = 5, kWallX = 12 * 16, kSpeed = 2;

int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "tiled-game-check: %s\n", what.c_str());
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

int RunGame(const std::string& game, const std::vector<std::string>& options) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!freopen("/dev/null", "r", stdin)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(game.c_str()), const_cast<char*>("--headless")};
    for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
    argv.push_back(nullptr);
    execv(game.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Screenshot(const std::string& file, Picture& pic) {
  if (ReadPng(file, pic) && pic.width == 320 && pic.height == 200) return true;
  Fail(file + ": not a 320x200 PNG");
  return false;
}

// The bar's text: each 8x8 cell from (4, 0) must be a glyph of the kit's font, pixels not of
// the bar's colour (that of its left edge) set.
void CheckScore(const Picture& shot, const std::string& name, const std::string& want) {
  const uint8_t* font = zfmx2::Font8x8();
  const uint32_t bar = shot.Rgb(0, 0);
  for (size_t i = 0; i < want.size(); ++i)
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        const bool ink = (font[8 * uint8_t(want[i]) + r] >> (7 - b) & 1) != 0;
        if (ink != (shot.Rgb(4 + 8 * int(i) + b, r) != bar)) {
          Fail(name + ": the score bar does not read \"" + want + "\" (character " + std::to_string(i) + ")");
          return;
        }
      }
}

// What the art puts at screen pixel (x, y) of the level: Tiled's picture, or with `frame` >= 0
// the player's frame over it in the square whose top left is (px, py), or grass in `cleared`'s cell.
struct Expect {
  const Picture& raster;
  const Picture& player;
  const Picture& tiles;
  int px = -100, py = -100, frame = -1;
  bool cleared = false;
  uint32_t At(int x, int y) const {
    const int mx = x, my = y - kBar;
    if (frame >= 0 && x >= px && x < px + kSize && y >= py && y < py + kSize &&
        player.Opaque(frame * kSize + x - px, y - py))
      return Shown(player.Rgb(frame * kSize + x - px, y - py));
    if (cleared && mx / 16 == kCoinColumn && my / 16 == kCoinRow) return Shown(tiles.Rgb(mx % 16, my % 16));
    return Shown(raster.Rgb(mx, my));
  }
};

void CompareLevel(const Picture& shot, const std::string& name, const Expect& expect) {
  int wrong = 0;
  for (int y = kBar; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t want = expect.At(x, y), got = shot.Rgb(x, y);
      if (got != want && wrong++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: pixel (%d, %d) is %06X, the art says %06X", name.c_str(), x, y,
                      got, want);
        Fail(text);
      }
    }
  if (wrong > 1) Fail(name + ": " + std::to_string(wrong) + " pixels differ from the art in all");
}

// The left edge of the player's 16x16 square on row `top`, either frame facing right: every
// opaque pixel of the frame matches there. -1 when it is nowhere.
int FindPlayer(const Picture& shot, const Picture& player, int top, int& frame) {
  for (int left = 0; left + kSize <= 320; ++left)
    for (frame = 0; frame < 2; ++frame) {
      bool same = true;
      for (int y = 0; y < kSize && same; ++y)
        for (int x = 0; x < kSize && same; ++x)
          same = !player.Opaque(frame * kSize + x, y) ||
                 shot.Rgb(left + x, top + y) == Shown(player.Rgb(frame * kSize + x, y));
      if (same) return left;
    }
  return -1;
}

// Some sample of the run's WAV (mono 16-bit, after a 44-byte header) is not silence.
bool Beeped(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = 44; i + 1 < d.size(); i += 2)
    if (d[i] != 0 || d[i + 1] != 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tiled-game-check GAME ARTDIR SCRIPT WORKDIR\n");
    return 2;
  }
  char* game = realpath(argv[1], nullptr);
  char* script = realpath(argv[3], nullptr);
  const std::string art = argv[2];
  Picture raster, player, tiles;
  if (!game || !script || !ReadPng(art + "/level-raster.png", raster) ||
      !ReadPng(art + "/player.png", player) || !ReadPng(art + "/tiles.png", tiles) || raster.width != 320 ||
      raster.height != 192) {
    std::fprintf(stderr, "tiled-game-check: the game, the script or the art in %s is missing\n", art.c_str());
    return 2;
  }
  mkdir(argv[4], 0777);
  if (chdir(argv[4]) != 0) {
    std::fprintf(stderr, "tiled-game-check: cannot enter %s\n", argv[4]);
    return 2;
  }

  Picture shot;
  if (RunGame(game, {"--frames", "1", "--screenshot", "first.png"}) != 0)
    Fail("the game's first frame failed");
  else if (Screenshot("first.png", shot)) {
    Expect start{raster, player, tiles};
    start.px = kStartX - kSize / 2, start.py = kStartY - kSize / 2, start.frame = 0;
    CompareLevel(shot, "first.png", start);
    CheckScore(shot, "first.png", "SCORE 0");
  }

  if (RunGame(game, {"--script", script, "--screenshot", "after.png", "--audio", "walk.wav"}) != 0)
    Fail("the scripted walk failed");
  else if (Screenshot("after.png", shot)) {
    CheckScore(shot, "after.png", "SCORE 10");
    Expect walked{raster, player, tiles};
    walked.py = kStartY - kSize / 2, walked.cleared = true;
    walked.px = FindPlayer(shot, player, walked.py, walked.frame);
    // Stopped by the wall: not into it, and not more than a step and the box's edge short of it.
    const int right = walked.px + kSize - 1;
    if (walked.px < 0)
      Fail("after.png: the player is not on its row");
    else if (right >= kWallX || right < kWallX - 1 - kSpeed - 2)
      Fail("after.png: the player's right edge is at " + std::to_string(right) + ", the wall begins at " +
           std::to_string(kWallX));
    CompareLevel(shot, "after.png", walked);
    if (!Beeped("walk.wav")) Fail("walk.wav: silent, the coin did not beep");
  }
  if (failures == 0) std::printf("tiled-game-check: the level as Tiled drew it; coin taken, wall reached\n");
  std::free(game);
  std::free(script);
  return failures == 0 ? 0 : 1;
}
