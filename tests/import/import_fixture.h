// modexkit-import's tests: PNG files written with libpng, the tool run as a user runs it, and a
// powered-on PC with the file layer, the arena, the driver and the engine to load into.
#pragma once
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modexkit/fsys.h"
#include "modexkit/images.h"
#include "modexkit/torvel09/level.h"
#include "modexkit/torvel09/plane.h"
#include "modexkit/torvel09/sprite.h"
#include "modexkit/torvel09.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"

namespace import_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A PNG to write: colour type and depth as libpng names them, one byte a sample (indices or
// 8-bit channels; 16-bit pictures take two bytes a sample, big-endian, as the file stores them).
struct Png {
  int width = 0, height = 0;
  int type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  Bytes pixels;
  Bytes plte;  // 3 bytes an entry
  Bytes trns;  // alpha of the first entries
};

inline int Channels(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    default:
      return 1;
  }
}

inline void WritePng(const fs::path& file, const Png& p) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr) << file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0) << "libpng failed writing " << file;
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.depth, p.type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (size_t i = 0; i + 2 < p.plte.size(); i += 3)
    entries.push_back({p.plte[i], p.plte[i + 1], p.plte[i + 2]});
  if (!entries.empty()) png_set_PLTE(png, info, entries.data(), int(entries.size()));
  if (!p.trns.empty()) png_set_tRNS(png, info, p.trns.data(), int(p.trns.size()), nullptr);
  png_write_info(png, info);
  if (p.depth < 8) png_set_packing(png);
  const size_t row = size_t(p.width) * size_t(Channels(p.type)) * (p.depth == 16 ? 2 : 1);
  for (int y = 0; y < p.height; ++y) png_write_row(png, p.pixels.data() + size_t(y) * row);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// An RGBA picture from a function of (x, y) giving 0xRRGGBBAA.
template <typename F>
Png Rgba(int w, int h, F colour) {
  Png p{w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, {}, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      p.pixels.insert(p.pixels.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  return p;
}

// The same picture as an indexed PNG, its palette in the order colours first appear, alpha
// below 128 as one transparent entry.
inline Png Indexed(const Png& rgba) {
  Png p{rgba.width, rgba.height, PNG_COLOR_TYPE_PALETTE, 8, {}, {}, {}};
  std::vector<uint32_t> seen;
  for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
    const bool clear = rgba.pixels[i + 3] < 128;
    const uint32_t key =
        clear ? 0xFFFFFFFFu : uint32_t(rgba.pixels[i] << 16 | rgba.pixels[i + 1] << 8 | rgba.pixels[i + 2]);
    size_t k = 0;
    while (k < seen.size() && seen[k] != key) ++k;
    if (k == seen.size()) {
      seen.push_back(key);
      p.plte.insert(p.plte.end(), {rgba.pixels[i], rgba.pixels[i + 1], rgba.pixels[i + 2]});
      p.trns.push_back(clear ? 0 : 255);
    }
    p.pixels.push_back(uint8_t(k));
  }
  return p;
}

// What the VGA shows for an 8-bit component: rounded to 6 bits (v * 63 / 255), widened as the
// DAC's output is (c * 4 + c / 16).
inline uint8_t Shown(uint8_t v) {
  const int c = int(std::lround(v * 63.0 / 255.0));
  return uint8_t(c * 4 + c / 16);
}
inline uint32_t ShownRgb(uint32_t rgb) {
  return uint32_t(Shown(uint8_t(rgb >> 16))) << 16 | uint32_t(Shown(uint8_t(rgb >> 8))) << 8 |
         Shown(uint8_t(rgb));
}

struct ToolRun {
  int code = -1;  // -1: ended by a signal (the alarm of a run that waited)
  std::string out, err;
  long maxKb = 0;  // the most memory it held
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// How the tool runs beside its arguments.
struct ToolSetup {
  std::string stdoutTo;      // a file for standard output instead of the caught one
  bool closeStdout = false;  // standard output closed
  rlim_t dataLimit = 0;      // at most this much memory, if not 0
  unsigned seconds = 30;     // a run that takes longer waited for something, and is ended
};

// Runs the tool in `dir` with `args`, standard output and error caught.
inline ToolRun RunTool(const fs::path& dir, const std::vector<std::string>& args,
                       const ToolSetup& setup = {}) {
  const fs::path out = dir / "tool.out", err = dir / "tool.err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int o = open(setup.stdoutTo.empty() ? out.c_str() : setup.stdoutTo.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
    if (setup.closeStdout) close(1);
    if (setup.dataLimit != 0) {
      const rlimit limit{setup.dataLimit, setup.dataLimit};
      setrlimit(RLIMIT_DATA, &limit);
    }
    alarm(setup.seconds);  // kept across exec
    std::vector<char*> argv{const_cast<char*>(MODEXKIT_IMPORT_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MODEXKIT_IMPORT_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ToolRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = setup.stdoutTo.empty() ? Slurp(out) : "";
  r.err = Slurp(err);
  r.maxKb = usage.ru_maxrss;
  return r;
}

// Whether the tools run with the address sanitizer, which holds memory of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "q7-import-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    saved_ = fs::current_path();
    fs::current_path(dir_);
    platform::ResetRuntime();
    platform::SetHostLink(&clock_);
    platform::PowerOn();
    fsys::FilesInit();
    zfmem1::MemInit();
    fsys::SetSlotBuffer(0, fsys::kDefaultSlotBuffer);  // before the arena takes the rest of the heap
    zfmem1::InitArena(0);
    zfmx2::VideoState = zfmx2::VideoStateRec{};
    zfmx2::DriverInit();
    torvel09::EngineInit();
    torvel09::ImageBankBits = 0;
    torvel09::SpriteOptions = 0;
    torvel09::VerticalScale = 256;
    torvel09::SignedHotSpots = 0;
    torvel09::ShadeThreshold = 255;
    torvel09::LevelOriginX = torvel09::LevelOriginY = 0;
    modexkit::KeepNoColours();
  }
  void TearDown() override {
    fsys::ShutdownFiles();
    zfmem1::ReleaseArena();
    platform::ExitProc = nullptr;
    platform::SetHostLink(nullptr);
    platform::ResetRuntime();
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  ToolRun Tool(const std::vector<std::string>& args, const ToolSetup& setup = {}) {
    return RunTool(dir_, args, setup);
  }

  fs::path dir_, saved_;
  platform::VirtualClock clock_;
};

}  // namespace import_test
