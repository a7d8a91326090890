// cavern-check GAME SCRIPT WORKDIR: runs the game headless in WORKDIR with the steering script,
// then checks what a player would see and hear:
//   - the score bar read back from the screenshots, glyph by glyph: "SCORE 0000" on the
//     script's `shot before.png`, "SCORE 0100" on the final screenshot;
//   - the speaker's WAV: one tone of 1193182 / 1356 Hz (within 1 %), starting within one frame
//     of the touch that the game's movement rules and the script's timing predict, lasting six
//     frames, and silence everywhere else.
// Exit code 0 when all holds, 1 with one line per failure otherwise.
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font.h"

namespace {

// The game's rules as designed: the probe starts with its centre at x 40 and moves 2 pixels a
// frame while Right is held; the first gem's cell is column 8 of 16-pixel cells, its centre at
// x 8 * 16 + 8 = 136, on the probe's row; they touch once the centres are less than 12 apart,
// i.e. at x >= 125, which takes ceil((125 - 40) / 2) = 43 moving frames.
constexpr int kMovesToTouch = (125 - 40 + 1) / 2;
// The beep: timer 2 divisor 1356, six frames long.
constexpr double kToneHz = 1193182.0 / 1356;
constexpr int kBeepFrames = 6;
// 320x200 Mode X runs the VGA's 70 Hz timing: 25.175 MHz dot clock, 800 dots by 449 lines.
constexpr double kFrame = 800.0 * 449 / 25175000;
constexpr int kRate = 48000;

int failures = 0;

void Fail(const std::string& what) {
  std::fprintf(stderr, "cavern-check: %s\n", what.c_str());
  ++failures;
}

int RunGame(const std::string& game, const std::string& script) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "r", stdin);
    execl(game.c_str(), game.c_str(), "--headless", "--script", script.c_str(), "--screenshot", "after.png",
          "--audio", "steer.wav", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The millisecond time of the script's first line "<ms> <action> <argument>".
double ScriptTime(const std::string& script, const std::string& action, const std::string& argument) {
  std::ifstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string ms, a, b;
    if (words >> ms >> a >> b && a == action && b == argument) return std::atof(ms.c_str());
  }
  Fail("the script has no \"" + action + " " + argument + "\" line");
  return 0;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[3 * (size_t(y) * width + x)];
    return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
  }
};

bool ReadPng(const std::string& file, Picture& pic) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  pic.width = int(image.width);
  pic.height = int(image.height);
  pic.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
}

// Reads `count` 8x8 characters at (x, y) against the bar's colour left of them: every cell must
// be exactly one glyph of the font, else it reads as '?'.
std::string ReadText(const Picture& pic, int x, int y, int count) {
  const uint32_t bar = pic.At(0, y);
  std::string text;
  for (int c = 0; c < count; ++c) {
    char found = '?';
    for (const cavern::Glyph& g : cavern::kGlyphs) {
      bool same = true;
      for (int r = 0; r < 8 && same; ++r)
        for (int b = 0; b < 8 && same; ++b)
          same = ((g.rows[r] >> (7 - b)) & 1) == (pic.At(x + 8 * c + b, y + r) != bar);
      if (same) found = g.ch;
    }
    text += found;
  }
  return text;
}

void CheckScore(const std::string& file, const std::string& expected) {
  Picture pic;
  if (!ReadPng(file, pic) || pic.width != 320 || pic.height != 200) {
    Fail(file + ": not a 320x200 PNG");
    return;
  }
  const std::string text = ReadText(pic, 4, 1, int(expected.size()));
  if (text != expected) Fail(file + ": the score bar reads \"" + text + "\", expected \"" + expected + "\"");
}

// The samples of a mono 16-bit 48000 Hz PCM WAV, parsed chunk by chunk.
bool ReadWav(const std::string& file, std::vector<int16_t>& samples) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t i) { return uint32_t(d[i] | d[i + 1] << 8); };
  auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
  if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
      std::string(d.begin() + 8, d.begin() + 12) != "WAVE")
    return false;
  bool formatOk = false;
  for (size_t at = 12; at + 8 <= d.size();) {
    const std::string id(d.begin() + at, d.begin() + at + 4);
    const size_t size = u32(at + 4), body = at + 8;
    if (body + size > d.size()) return false;
    if (id == "fmt " && size >= 16)
      formatOk = u16(body) == 1 && u16(body + 2) == 1 && u32(body + 4) == kRate && u16(body + 14) == 16;
    if (id == "data" && formatOk) {
      for (size_t i = 0; i + 1 < size; i += 2) samples.push_back(int16_t(u16(body + i)));
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// The beep: onset and end from the first and last sound, pitch from the zero crossings between.
void CheckBeep(const std::string& file, double downMs) {
  std::vector<int16_t> s;
  if (!ReadWav(file, s)) {
    Fail(file + ": not a mono 16-bit 48000 Hz WAV");
    return;
  }
  size_t first = 0, last = 0;
  while (first < s.size() && s[first] == 0) ++first;
  if (first == s.size()) {
    Fail(file + ": silent, no beep");
    return;
  }
  for (size_t i = first; i < s.size(); ++i)
    if (s[i] != 0) last = i;

  // Crossings of zero, placed between samples by linear interpolation.
  std::vector<double> crossings;
  for (size_t i = first; i < last; ++i)
    if ((s[i] > 0) != (s[i + 1] > 0) && s[i] != s[i + 1])
      crossings.push_back(double(i) + double(s[i]) / double(s[i] - s[i + 1]));
  if (crossings.size() < 3) {
    Fail(file + ": no tone, only clicks");
    return;
  }
  const double hz = (crossings.size() - 1) / 2.0 / ((crossings.back() - crossings.front()) / kRate);
  if (std::fabs(hz - kToneHz) > kToneHz / 100)
    Fail(file + ": the tone is " + std::to_string(hz) + " Hz, expected " + std::to_string(kToneHz) + " Hz");

  // Right goes down at downMs; the first frame that moves is the first whose input step comes at
  // or after it, less than one frame later. The touch comes kMovesToTouch - 1 frames after that
  // one, so the beep starts between downMs + 42 frames and one frame later.
  const double onset = double(first) / kRate, earliest = downMs / 1000 + (kMovesToTouch - 1) * kFrame;
  if (onset < earliest || onset > earliest + kFrame)
    Fail(file + ": the beep starts at " + std::to_string(onset) + " s, expected between " +
         std::to_string(earliest) + " and " + std::to_string(earliest + kFrame) + " s");
  const double length = double(last + 1 - first) / kRate;
  if (std::fabs(length - kBeepFrames * kFrame) > kFrame)
    Fail(file + ": the beep lasts " + std::to_string(length) + " s, expected " +
         std::to_string(kBeepFrames * kFrame) + " s");
  std::printf("cavern-check: beep of %.1f Hz (expected %.1f) at %.4f s (expected %.4f..%.4f), %.1f ms long\n",
              hz, kToneHz, onset, earliest, earliest + kFrame, 1000 * length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cavern-check GAME SCRIPT WORKDIR\n");
    return 2;
  }
  char* game = realpath(argv[1], nullptr);
  char* script = realpath(argv[2], nullptr);
  if (!game || !script) {
    std::fprintf(stderr, "cavern-check: %s or %s not found\n", argv[1], argv[2]);
    return 2;
  }
  mkdir(argv[3], 0777);
  if (chdir(argv[3]) != 0) {
    std::fprintf(stderr, "cavern-check: cannot enter %s\n", argv[3]);
    return 2;
  }
  for (const char* old : {"before.png", "after.png", "steer.wav"}) std::remove(old);

  const int code = RunGame(game, script);
  if (code != 0) Fail("the game ended with exit code " + std::to_string(code));

  // The picture before the touch must come early enough, and Right must be held long enough.
  const double shotMs = ScriptTime(script, "shot", "before.png");
  const double downMs = ScriptTime(script, "down", "Right"), upMs = ScriptTime(script, "up", "Right");
  const double touchMs = downMs + 1000 * kMovesToTouch * kFrame;
  if (shotMs >= downMs || upMs <= touchMs)
    Fail("the script does not take the picture before and hold Right until the touch");

  CheckScore("before.png", "SCORE 0000");
  CheckScore("after.png", "SCORE 0100");
  CheckBeep("steer.wav", downMs);
  if (failures == 0) std::printf("cavern-check: score 0000 -> 0100, one beep: all good\n");
  std::free(game);
  std::free(script);
  return failures == 0 ? 0 : 1;
}
