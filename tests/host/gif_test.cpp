// Animated GIF captures, drawn by the real driver on the emulated VGA and read back with
// giflib's own decoder.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/core/headless_host.h"
#include "host/sdl/gif_capture.h"
#include "modexkit/platform/ports.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "platform/vga/vga.h"
#include "platform/vga/video_bios.h"
#include "devices.h"
#include "quadrants.h"

namespace host = modexkit::host;

namespace {

namespace fs = std::filesystem;
namespace scanout = platform::scanout;
using namespace zfmx2;

constexpr int kOutW = 640, kOutH = 480;

// A file size limit on this process (0: none) until lifted, with SIGXFSZ ignored so that a
// write past it fails as a full disk does; both put back as they were.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long limit) : handler_(signal(SIGXFSZ, SIG_IGN)) {
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    if (ok_ && limit) {
      rlimit lim = old_;
      lim.rlim_cur = rlim_t(limit);
      ok_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { Lift(); }
  bool Ok() const { return ok_; }
  void Lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, handler_);
  }

 private:
  rlimit old_{};
  sighandler_t handler_;
  bool ok_ = false, lifted_ = false;
};

class GifTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::ResetRuntime();
    platform::SetHostLink(&clock_);
    platform::PowerOn();
    VideoState = VideoStateRec{};
    DriverInit();
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("q7-gif-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    platform::SetHostLink(nullptr);
  }

  host::HeadlessHost clock_;
  fs::path old_, dir_;
};

// What a frame must show: the scan-out scaled by nearest neighbour, index and colour.
struct Shown {
  std::vector<uint8_t> index, rgb;
};

Shown Scaled(const scanout::Picture& pic) {
  Shown s;
  s.index.resize(size_t(kOutW) * kOutH);
  s.rgb.resize(s.index.size() * 3);
  for (int y = 0; y < kOutH; ++y)
    for (int x = 0; x < kOutW; ++x) {
      const size_t src = size_t(y * pic.height / kOutH) * size_t(pic.width) + size_t(x * pic.width / kOutW);
      const size_t out = size_t(y) * kOutW + size_t(x);
      s.index[out] = pic.index[src];
      std::memcpy(&s.rgb[out * 3], &pic.rgb[src * 3], 3);
    }
  return s;
}

// The capture side of a test: the shown pictures alongside the capture.
struct Recorder {
  host::GifCapture gif;
  std::vector<Shown> shown;
  bool Add(uint64_t micros) { return Add(scanout::ScanOut(), micros); }
  bool Add(const scanout::Picture& pic, uint64_t micros) {
    uint8_t palette[768];
    host::CurrentPalette(palette);
    shown.push_back(Scaled(pic));
    return gif.AddFrame(pic, palette, micros);
  }
};

// A GIF frame as a player shows it: its rectangle applied over the frames before.
struct Decoded {
  int left, top, width, height;
  int delay, disposal;
  bool localTable;
  Shown canvas;
};

struct DecodedFile {
  bool ok = false;
  int width = 0, height = 0;
  bool loopsForever = false;
  std::vector<uint8_t> globalTable;
  std::vector<Decoded> frames;
};

DecodedFile Decode(const std::string& path) {
  DecodedFile file;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return file;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return file;
  }
  file.width = gif->SWidth;
  file.height = gif->SHeight;
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      file.globalTable.insert(file.globalTable.end(), {c.Red, c.Green, c.Blue});
    }
  Shown canvas;
  canvas.index.assign(size_t(file.width) * size_t(file.height), 0);
  canvas.rgb.assign(canvas.index.size() * 3, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
          next.Bytes[1] == 0 && next.Bytes[2] == 0)
        file.loopsForever = true;
    }
    GraphicsControlBlock gcb{};
    gcb.DelayTime = -1;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const uint8_t v = image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
        if (v == gcb.TransparentColor) continue;  // the frames before show through
        const size_t at = size_t(d.Top + y) * size_t(file.width) + size_t(d.Left + x);
        canvas.index[at] = v;
        canvas.rgb[at * 3] = map->Colors[v].Red;
        canvas.rgb[at * 3 + 1] = map->Colors[v].Green;
        canvas.rgb[at * 3 + 2] = map->Colors[v].Blue;
      }
    file.frames.push_back(
        {d.Left, d.Top, d.Width, d.Height, gcb.DelayTime, gcb.DisposalMode, d.ColorMap != nullptr, canvas});
  }
  DGifCloseFile(gif, &error);
  file.ok = true;
  return file;
}

// Where two pictures differ: left, top, right, bottom (inclusive); right < left when nowhere.
struct Box {
  int left = kOutW, top = kOutH, right = -1, bottom = -1;
};

Box Changed(const Shown& a, const Shown& b) {
  Box box;
  for (int y = 0; y < kOutH; ++y)
    for (int x = 0; x < kOutW; ++x) {
      const size_t i = size_t(y) * kOutW + size_t(x);
      if (a.index[i] == b.index[i] && std::memcmp(&a.rgb[i * 3], &b.rgb[i * 3], 3) == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  return box;
}

// The first pixel where a composed frame differs from what was shown, for the failure message.
std::string FirstDifference(const Shown& got, const Shown& want) {
  auto pixel = [](const Shown& s, size_t i) {
    return "index " + std::to_string(s.index[i]) + " colour " + std::to_string(s.rgb[i * 3]) + "," +
           std::to_string(s.rgb[i * 3 + 1]) + "," + std::to_string(s.rgb[i * 3 + 2]);
  };
  for (size_t i = 0; i < want.index.size(); ++i)
    if (got.index[i] != want.index[i] || std::memcmp(&got.rgb[i * 3], &want.rgb[i * 3], 3) != 0)
      return "(" + std::to_string(i % kOutW) + ", " + std::to_string(i / kOutW) + "): " + pixel(got, i) +
             " instead of " + pixel(want, i);
  return "none";
}

#define EXPECT_SHOWS(got, want) EXPECT_EQ(FirstDifference(got, want), "none")

TEST_F(GifTest, EachFrameComposesToTheScaledScanOutFromTheChangedRectangleOnly) {
  struct Mode {
    uint16_t index;
    int width, height;
  } modes[] = {{2, 320, 200}, {53, 400, 300}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.index);
    DrawQuadrants(m.index);
    ASSERT_EQ(VideoState.ScreenWidth, m.width);
    ASSERT_EQ(VideoState.ScreenHeight, m.height);
    Recorder rec;
    ASSERT_TRUE(rec.gif.Start("moving.gif", kOutW, kOutH));
    // A block moving one pixel right and down per frame, then a single changed pixel at the
    // far corner, which must not stretch the rectangle over the block's old place.
    for (int k = 0; k < 4; ++k) {
      if (k > 0)
        FillRect(int16_t(20 + k - 1), int16_t(30 + k - 1), int16_t(35 + k - 1), int16_t(41 + k - 1), 4);
      FillRect(int16_t(20 + k), int16_t(30 + k), int16_t(35 + k), int16_t(41 + k), 15);
      ASSERT_TRUE(rec.Add(uint64_t(k) * 20000));
    }
    FillRect(int16_t(m.width - 1), int16_t(m.height - 1), int16_t(m.width - 1), int16_t(m.height - 1), 9);
    ASSERT_TRUE(rec.Add(80000));
    ASSERT_TRUE(rec.gif.Finish(100000));
    EXPECT_FALSE(rec.gif.Active());

    const DecodedFile file = Decode("moving.gif");
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.width, kOutW);
    EXPECT_EQ(file.height, kOutH);
    EXPECT_TRUE(file.loopsForever);
    uint8_t dac[768];
    host::CurrentPalette(dac);
    EXPECT_EQ(file.globalTable, std::vector<uint8_t>(dac, dac + 768));
    ASSERT_EQ(file.frames.size(), rec.shown.size());
    for (size_t i = 0; i < file.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Decoded& f = file.frames[i];
      EXPECT_SHOWS(f.canvas, rec.shown[i]);
      EXPECT_EQ(f.delay, 2);
      EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
      EXPECT_FALSE(f.localTable);
      if (i == 0) {
        EXPECT_EQ(std::vector<int>({f.left, f.top, f.width, f.height}),
                  std::vector<int>({0, 0, kOutW, kOutH}));
        continue;
      }
      const Box box = Changed(rec.shown[i - 1], rec.shown[i]);
      ASSERT_GE(box.right, box.left);
      EXPECT_GE(f.left, box.left);
      EXPECT_GE(f.top, box.top);
      EXPECT_LE(f.left + f.width - 1, box.right);
      EXPECT_LE(f.top + f.height - 1, box.bottom);
    }
  }
}

TEST_F(GifTest, DelaysFollowEmulatedTimeWithTheRoundingAccumulated) {
  struct Case {
    const char* name;
    std::vector<uint64_t> times;
    uint64_t end;
    std::vector<int> delays;
    std::vector<int> frames;  // which added frame each GIF frame shows
  } cases[] = {
      {"70 Hz", {0, 14286, 28571, 42857}, 57143, {1, 2, 1, 2}, {0, 1, 2, 3}},
      // 1.5 hundredths after the start rounds to 2, and so does 2.0: the middle frame has none.
      {"late start, halves round up", {5000000, 5015000, 5020000}, 5034999, {2, 1}, {0, 2}},
      {"a frame of no whole hundredth is dropped", {0, 4999, 15000}, 30000, {2, 1}, {1, 2}},
      {"the same moment", {10000, 10000, 30000}, 40000, {2, 1}, {1, 2}},
      {"time going back counts as the same moment", {0, 20000, 10000, 30000}, 40000, {2, 1, 1}, {0, 2, 3}},
      {"longer than a delay holds", {0, 700000000}, 700010000, {65535, 4465, 1}, {0, 0, 1}},
      {"one frame of no length", {0}, 0, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawQuadrants(2);
    Recorder rec;
    ASSERT_TRUE(rec.gif.Start("delays.gif", kOutW, kOutH));
    for (size_t i = 0; i < c.times.size(); ++i) {
      FillRect(int16_t(i), 0, int16_t(i), 0, uint8_t(100 + i));  // every frame differs
      ASSERT_TRUE(rec.Add(c.times[i]));
    }
    ASSERT_TRUE(rec.gif.Finish(c.end));
    const DecodedFile file = Decode("delays.gif");
    ASSERT_TRUE(file.ok);
    std::vector<int> delays;
    for (const Decoded& f : file.frames) delays.push_back(f.delay);
    EXPECT_EQ(delays, c.delays);
    ASSERT_EQ(file.frames.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_SHOWS(file.frames[i].canvas, rec.shown[size_t(c.frames[i])]);
  }
}

TEST_F(GifTest, SeventyFramesAtSeventyHertzLastExactlyOneSecond) {
  DrawQuadrants(2);
  Recorder rec;
  ASSERT_TRUE(rec.gif.Start("second.gif", kOutW, kOutH));
  std::vector<uint64_t> times;
  for (uint64_t i = 0; i <= 70; ++i) times.push_back(i * 1000000 / 70);
  for (int i = 0; i < 70; ++i) {
    FillRect(int16_t(i), 10, int16_t(i), 10, 15);
    ASSERT_TRUE(rec.Add(times[size_t(i)]));
  }
  ASSERT_TRUE(rec.gif.Finish(times[70]));
  const DecodedFile file = Decode("second.gif");
  ASSERT_TRUE(file.ok);
  ASSERT_EQ(file.frames.size(), 70u);
  auto hundredths = [](uint64_t micros) { return int((micros + 5000) / 10000); };
  int total = 0, ones = 0;
  for (size_t i = 0; i < 70; ++i) {
    const int d = file.frames[i].delay;
    EXPECT_EQ(d, hundredths(times[i + 1]) - hundredths(times[i])) << i;
    total += d;
    ones += d == 1;
  }
  EXPECT_EQ(total, 100);
  EXPECT_EQ(ones, 40);  // 40 frames of one hundredth and 30 of two
  EXPECT_SHOWS(file.frames[69].canvas, rec.shown[69]);
}

TEST_F(GifTest, EqualFramesMergeAndAPaletteChangeGivesALocalTable) {
  DrawQuadrants(2);
  Recorder rec;
  ASSERT_TRUE(rec.gif.Start("palette.gif", kOutW, kOutH));
  ASSERT_TRUE(rec.Add(0));
  ASSERT_TRUE(rec.Add(10000));  // the same picture: merged
  ASSERT_TRUE(rec.Add(30000));
  uint8_t palette[768];
  GetPalette(palette);
  const std::vector<uint8_t> original(palette, palette + 768);
  palette[2 * 3] = 255;  // colour 2, the top-right quadrant, turns red
  palette[2 * 3 + 1] = 0;
  palette[2 * 3 + 2] = 0;
  SetPalette(palette);
  ASSERT_TRUE(rec.Add(50000));
  SetPalette(original.data());
  ASSERT_TRUE(rec.Add(60000));
  ASSERT_TRUE(rec.gif.Finish(80000));

  const DecodedFile file = Decode("palette.gif");
  ASSERT_TRUE(file.ok);
  ASSERT_EQ(file.frames.size(), 3u);
  EXPECT_EQ(file.frames[0].delay, 5);
  EXPECT_EQ(file.frames[1].delay, 1);
  EXPECT_EQ(file.frames[2].delay, 2);
  EXPECT_FALSE(file.frames[0].localTable);
  EXPECT_TRUE(file.frames[1].localTable);
  EXPECT_FALSE(file.frames[2].localTable);
  EXPECT_SHOWS(file.frames[0].canvas, rec.shown[0]);
  EXPECT_SHOWS(file.frames[1].canvas, rec.shown[3]);
  EXPECT_SHOWS(file.frames[2].canvas, rec.shown[4]);
  // Only the quadrant whose colour changed is stored, both ways: x 320..639, y 0..239.
  for (int i = 1; i <= 2; ++i) {
    const Decoded& f = file.frames[size_t(i)];
    EXPECT_EQ(std::vector<int>({f.left, f.top, f.width, f.height}), std::vector<int>({320, 0, 320, 240}))
        << i;
  }
}

TEST_F(GifTest, ColoursThePictureShowsWinOverTheTable) {
  DrawQuadrants(2);
  uint8_t palette[768];
  GetPalette(palette);
  palette[0] = 255;
  SetPalette(palette);
  Recorder rec;
  ASSERT_TRUE(rec.gif.Start("colours.gif", kOutW, kOutH));
  ASSERT_TRUE(rec.Add(0));
  // A blanked screen scans out black whatever the DAC holds.
  platform::OutB(0x3C4, 1);
  const uint8_t clocking = platform::InB(0x3C5);
  platform::OutB(0x3C5, uint8_t(clocking | 0x20));
  const scanout::Picture blank = scanout::ScanOut();
  ASSERT_EQ(blank.index[0], 0);
  ASSERT_EQ(blank.rgb[0], 0);
  ASSERT_TRUE(rec.Add(blank, 10000));
  platform::OutB(0x3C5, clocking);
  // A hand-made picture whose only colour of its own is its very last pixel, in an index
  // that shows nowhere else.
  scanout::Picture own = scanout::ScanOut();
  own.index.back() = 200;
  own.rgb.back() = 3;
  ASSERT_TRUE(rec.Add(own, 20000));

  // One index in two colours cannot be stored one to one: the frame is left out, the capture
  // goes on.
  scanout::Picture odd = blank;
  odd.rgb[3] = 1;
  uint8_t dac[768];
  host::CurrentPalette(dac);
  EXPECT_TRUE(rec.gif.AddFrame(odd, dac, 30000));
  EXPECT_TRUE(rec.gif.Active());
  ASSERT_TRUE(rec.gif.Finish(40000));

  const DecodedFile file = Decode("colours.gif");
  ASSERT_TRUE(file.ok);
  ASSERT_EQ(file.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_SHOWS(file.frames[i].canvas, rec.shown[i]);
  EXPECT_EQ(file.frames[2].delay, 2);
}

TEST_F(GifTest, AModeChangeKeepsTheOutputSize) {
  Recorder rec;
  ASSERT_TRUE(rec.gif.Start("modes.gif", kOutW, kOutH));
  DrawQuadrants(2);
  ASSERT_TRUE(rec.Add(0));
  DrawQuadrants(53);
  FillRect(0, 0, 0, 0, 15);  // a one-pixel mark, wider in the output than a pixel of 320
  ASSERT_TRUE(rec.Add(100000));
  // Text mode: "A" in white on blue at the top left, with a glyph of alternating rows.
  platform::video_bios::SetMode(0x03);
  auto& card = platform::vga::State();
  card.planes[0][0] = 'A';
  card.planes[1][0] = 0x1F;
  for (int r = 0; r < 16; r += 2) card.planes[2]['A' * 32 + r] = 0xF0;
  ASSERT_TRUE(rec.Add(200000));
  const scanout::Picture text = scanout::ScanOut();
  ASSERT_FALSE(scanout::CurrentGeometry().graphics);
  ASSERT_EQ(text.width, 720);
  ASSERT_TRUE(rec.gif.Finish(300000));

  const DecodedFile file = Decode("modes.gif");
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.width, kOutW);
  EXPECT_EQ(file.height, kOutH);
  ASSERT_EQ(file.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_SHOWS(file.frames[i].canvas, rec.shown[i]);
    EXPECT_EQ(file.frames[i].delay, 10);
  }
}

TEST_F(GifTest, TheDestructorFinishesAtTheLastFramesTime) {
  DrawQuadrants(2);
  {
    Recorder rec;
    ASSERT_TRUE(rec.gif.Start("left.gif", kOutW, kOutH));
    ASSERT_TRUE(rec.Add(0));
    FillRect(0, 0, 9, 9, 15);
    ASSERT_TRUE(rec.Add(30000));
  }
  // The last frame has no length by then, so the first one is all there is.
  const DecodedFile file = Decode("left.gif");
  ASSERT_TRUE(file.ok);
  ASSERT_EQ(file.frames.size(), 1u);
  EXPECT_EQ(file.frames[0].delay, 3);
}

// Frames made by hand, the way runs show them: mode changes, pictures that stay as they are,
// rectangles of one colour or of noise, palette changes, blanked screens (colours of their own),
// pictures no colour table can show one to one, and every kind of step in time.
struct MadeFrame {
  scanout::Picture picture;
  std::array<uint8_t, 768> palette;
  uint64_t micros;
};

scanout::Picture Coloured(int w, int h, const std::vector<uint8_t>& index,
                          const std::array<uint8_t, 768>& palette) {
  scanout::Picture p;
  p.width = w;
  p.height = h;
  p.index = index;
  p.rgb.resize(index.size() * 3);
  for (size_t i = 0; i < index.size(); ++i) std::memcpy(&p.rgb[i * 3], &palette[size_t(index[i]) * 3], 3);
  return p;
}

std::vector<MadeFrame> RandomFrames(std::mt19937& rng, int count) {
  static const int kSizes[][2] = {{320, 200}, {400, 300}, {256, 240}, {360, 480}};
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  std::array<uint8_t, 768> palette;
  for (uint8_t& c : palette) c = uint8_t(rng());
  int w = 320, h = 200;
  std::vector<uint8_t> index(size_t(w) * size_t(h), 0);
  uint64_t micros = uint64_t(pick(3)) * 1000000;
  std::vector<MadeFrame> frames;
  for (int f = 0; f < count; ++f) {
    if (pick(10) == 0) {
      const auto& s = kSizes[pick(4)];
      w = s[0];
      h = s[1];
      index.assign(size_t(w) * size_t(h), uint8_t(pick(256)));
    }
    for (int r = pick(4); r > 0; --r) {
      const int rw = 1 + pick(w / 3), rh = 1 + pick(h / 3), x0 = pick(w - rw + 1), y0 = pick(h - rh + 1);
      const bool noise = pick(2) == 0;
      const uint8_t colour = uint8_t(pick(256));
      for (int y = y0; y < y0 + rh; ++y)
        for (int x = x0; x < x0 + rw; ++x)
          index[size_t(y) * size_t(w) + size_t(x)] = noise ? uint8_t(pick(8)) : colour;
    }
    if (pick(8) == 0)
      for (int k = pick(5); k >= 0; --k) palette[size_t(pick(768))] = uint8_t(rng());
    MadeFrame m{Coloured(w, h, index, palette), palette, micros};
    const int odd = pick(20);
    if (odd == 0) std::fill(m.picture.rgb.begin(), m.picture.rgb.end(), 0);  // blanked
    if (odd == 1) m.picture.rgb[size_t(pick(w * h)) * 3] ^= 0x55;            // one pixel off its table
    frames.push_back(std::move(m));
    static const int64_t kSteps[] = {0, 3000, 9999, 14286, 16667, 40000, -5000, 700000000};
    const int64_t step = pick(30) == 0 ? kSteps[7] : pick(4) == 0 ? kSteps[pick(7)] : 14286;
    micros = uint64_t(std::max<int64_t>(0, int64_t(micros) + step));
  }
  return frames;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `frames` with the encoder thread's queue `depth` (0: on this thread), the caller
// pausing now and then so that the queue runs full and empty; returns the file's bytes.
std::string Capture(const std::vector<MadeFrame>& frames, int outW, int outH, int depth,
                    std::mt19937* pauses) {
  const std::string path = "depth" + std::to_string(depth) + ".gif";
  {
    host::GifCapture gif(depth);
    EXPECT_TRUE(gif.Start(path, outW, outH));
    for (const MadeFrame& f : frames) {
      EXPECT_TRUE(gif.AddFrame(f.picture, f.palette.data(), f.micros));
      if (pauses && (*pauses)() % 3 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds((*pauses)() % 1500));
    }
    EXPECT_TRUE(gif.Finish(frames.back().micros + 14286));
  }
  return FileBytes(path);
}

// The encoder thread only moves the work: the file is the same, byte for byte, as when each
// frame is encoded on the caller's thread, whatever the queue's depth and the timing.
TEST_F(GifTest, TheFileIsTheSameWhateverTheQueueAndTheTiming) {
  static const int kOutputs[][2] = {{640, 480}, {200, 150}, {333, 250}};
  std::mt19937 rng(7);
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    const std::vector<MadeFrame> frames = RandomFrames(rng, 24);
    const auto& out = kOutputs[run % 3];
    const std::string direct = Capture(frames, out[0], out[1], 0, nullptr);
    ASSERT_TRUE(Decode("depth0.gif").ok);
    for (int depth : {1, 2, 4}) {
      std::mt19937 pauses(unsigned(run * 10 + depth));
      EXPECT_TRUE(Capture(frames, out[0], out[1], depth, &pauses) == direct) << "queue depth " << depth;
    }
  }
}

// A write that fails (a full disk, a file-size limit) ends the capture. A file with whole frames
// keeps them and ends after the last one with the trailer, so that it reads back whole; a file
// with none is removed (a device is left as it is). Encoding on the caller's thread, the failure
// shows at the call that writes (a frame is written when the next one comes); with the encoder
// thread it shows then or later, by Finish at the latest.
TEST_F(GifTest, AFailedWriteKeepsTheWholeFramesOrLeavesNoFile) {
  std::ofstream("existing.gif") << "mine";
  // A plain picture, then a square of noise somewhere new in each frame: several kilobytes each.
  std::mt19937 rng(3);
  std::vector<MadeFrame> frames;
  {
    std::array<uint8_t, 768> palette;
    for (uint8_t& c : palette) c = uint8_t(rng());
    std::vector<uint8_t> index(320 * 200, 9);
    for (int f = 0; f < 40; ++f) {
      if (f > 0) {
        const int x0 = int(rng() % 270), y0 = int(rng() % 150);
        for (int y = y0; y < y0 + 48; ++y)
          for (int x = x0; x < x0 + 48; ++x) index[size_t(y) * 320 + size_t(x)] = uint8_t(rng() % 16);
      }
      frames.push_back({Coloured(320, 200, index, palette), palette, uint64_t(f) * 14286});
    }
  }
  const uint64_t end = uint64_t(frames.size()) * 14286;
  // The same frames written whole: what a cut file must be the beginning of.
  auto complete = [&](size_t count, uint64_t until) {
    host::GifCapture gif(0);
    EXPECT_TRUE(gif.Start("whole.gif", kOutW, kOutH));
    for (size_t i = 0; i < count; ++i)
      EXPECT_TRUE(gif.AddFrame(frames[i].picture, frames[i].palette.data(), frames[i].micros));
    EXPECT_TRUE(gif.Finish(until));
    return FileBytes("whole.gif");
  };
  const std::string whole = complete(frames.size(), end);

  struct Case {
    const char* path;
    host::WriteMode mode;
    long fileSizeLimit;  // bytes, 0: none
    size_t frames;       // frames to add before Finish
    int error;
    bool keeps;  // whole frames stay in the file
  } cases[] = {
      // Nothing whole yet: no file is made, or it is removed.
      {"no-such-dir/x.gif", host::WriteMode::Replace, 0, 2, ENOENT, false},
      {"existing.gif", host::WriteMode::CreateNew, 0, 2, EEXIST, false},
      {"cut.gif", host::WriteMode::CreateNew, 1000, 3, EFBIG, false},
      {"cut.gif", host::WriteMode::Replace, 1000, 1, EFBIG, false},
      // A device is written to but never removed.
      {"/dev/full", host::WriteMode::Replace, 0, 3, ENOSPC, false},
      {"/dev/full", host::WriteMode::Replace, 0, 1, ENOSPC, false},
      // Whole frames written: the file ends after the last of them.
      {"kept.gif", host::WriteMode::Replace, 30000, 40, EFBIG, true},
      {"kept.gif", host::WriteMode::CreateNew, 90000, 40, EFBIG, true},
  };
  devices::Cases deviceCases;
  for (const Case& c : cases) {
    if (!deviceCases.Usable(c.path)) continue;
    for (int depth : {0, host::GifCapture::kDefaultQueueDepth}) {
      SCOPED_TRACE(testing::Message() << c.path << ", limit " << c.fileSizeLimit << ", " << c.frames
                                      << " frames, queue depth " << depth);
      if (c.mode == host::WriteMode::CreateNew && std::string(c.path) != "existing.gif") fs::remove(c.path);
      FileSizeLimit limit(c.fileSizeLimit);
      ASSERT_TRUE(limit.Ok());
      host::GifCapture gif(depth);
      int call = 0;
      errno = 0;
      bool ok = gif.Start(c.path, kOutW, kOutH, c.mode);
      int error = errno;
      for (size_t i = 0; ok && i < c.frames; ++i) {
        errno = 0;
        ++call;
        ok = gif.AddFrame(frames[i].picture, frames[i].palette.data(), frames[i].micros);
        error = errno;
      }
      if (ok) {
        errno = 0;
        ++call;
        ok = gif.Finish(c.frames < frames.size() ? frames[c.frames].micros : end);
        error = errno;
      }
      limit.Lift();
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(gif.Active());
      EXPECT_FALSE(gif.Finish(end));
      const size_t kept = size_t(gif.KeptFrames());
      const int writing = call == 0 ? 0 : int(kept) + 2;  // frame `kept` was written at this call
      if (depth == 0) {
        EXPECT_EQ(call, writing);
      } else {
        EXPECT_GE(call, writing);
        EXPECT_LE(call, int(c.frames) + 1);
      }
      if (std::string(c.path) == "/dev/full") continue;
      if (!c.keeps) {
        EXPECT_EQ(kept, 0u);
        if (c.error != EEXIST) {
          EXPECT_FALSE(fs::exists(c.path));
        }
        continue;
      }
      ASSERT_GE(kept, 1u);
      ASSERT_LT(kept + 1, c.frames) << "the limit should cut the capture short";
      const std::string bytes = FileBytes(c.path);
      EXPECT_LE(long(bytes.size()), c.fileSizeLimit);
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(bytes.back(), ';');
      EXPECT_TRUE(whole.compare(0, bytes.size() - 1, bytes, 0, bytes.size() - 1) == 0)
          << "the kept frames are the complete capture's";
      const DecodedFile file = Decode(c.path);
      ASSERT_TRUE(file.ok);
      EXPECT_EQ(file.frames.size(), kept);
      // The next frame would not have fitted with the trailer.
      EXPECT_GT(long(complete(kept + 2, frames[kept + 1].micros).size()), c.fileSizeLimit);
    }
  }
  std::ifstream in("existing.gif");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "mine");
}

// With the encoder thread a failed write is not held back until Finish: once the encoder has
// stopped on it, a later AddFrame says so, with the write's errno, and the capture is over.
TEST_F(GifTest, TheEncodersFailedWriteShowsAtALaterAddFrame) {
  std::mt19937 rng(5);
  std::array<uint8_t, 768> palette;
  for (uint8_t& c : palette) c = uint8_t(rng());
  struct Case {
    const char* path;
    long fileSizeLimit;  // bytes, 0: none
    int error;
  } cases[] = {{"/dev/full", 0, ENOSPC}, {"cut.gif", 1000, EFBIG}};
  devices::Cases deviceCases;
  for (const Case& c : cases) {
    if (!deviceCases.Usable(c.path)) continue;
    for (int depth : {1, 2, host::GifCapture::kDefaultQueueDepth}) {
      SCOPED_TRACE(testing::Message() << c.path << ", queue depth " << depth);
      FileSizeLimit limit(c.fileSizeLimit);
      ASSERT_TRUE(limit.Ok());
      host::GifCapture gif(depth);
      bool ok = gif.Start(c.path, kOutW, kOutH);
      EXPECT_TRUE(ok);
      int error = 0, calls = 0;
      // Every frame differs from the one before, so each is written once the next one comes; the
      // encoder fails on the first or second. The caller waits a little between frames, as a
      // program does, so that the encoder gets there.
      std::vector<uint8_t> index(320 * 200, 0);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (ok && std::chrono::steady_clock::now() < until) {
        index[size_t(calls) * 7919 % index.size()] ^= uint8_t(1 + rng() % 255);
        errno = 0;
        ok = gif.AddFrame(Coloured(320, 200, index, palette), palette.data(), uint64_t(calls) * 14286);
        error = errno;
        ++calls;
        if (ok) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      limit.Lift();
      EXPECT_FALSE(ok) << "no AddFrame of " << calls << " told of the failed write";
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(gif.Active());
      EXPECT_FALSE(fs::exists("cut.gif")) << "no whole frame: no file";
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A caller that cannot get the memory to hand a frame over ends the capture: the frames it
// handed over before still reach the file, which ends after the last of them whose length is
// known. In a child process, under an address-space limit that leaves no room for the copy.
TEST_F(GifTest, ACallerOutOfMemoryKeepsTheFramesHandedOverBefore) {
  if (kSanitized)
    GTEST_SKIP() << "the address and thread sanitizers need more address space than the limit leaves";
  std::array<uint8_t, 768> palette;
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i * 7);
  std::vector<scanout::Picture> small;
  for (int f = 0; f < 3; ++f)
    small.push_back(Coloured(320, 200, std::vector<uint8_t>(320 * 200, uint8_t(f + 1)), palette));
  // Made before the limit is set, and larger than any allocation the C library serves from
  // memory it already holds (32 MB): its copy needs new address space, which the limit denies.
  scanout::Picture big;
  big.width = 8000;
  big.height = 4500;
  big.index.assign(size_t(big.width) * size_t(big.height), 0);
  big.rgb.assign(big.index.size() * 3, 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    host::GifCapture gif(host::GifCapture::kDefaultQueueDepth);
    if (!gif.Start("oom.gif", 320, 200)) _exit(10);
    for (size_t f = 0; f < small.size(); ++f)
      if (!gif.AddFrame(small[f], palette.data(), f * 100000)) _exit(11);
    // The address space in use now, and 2 MB more.
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages <= 0) _exit(12);
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 20);
    const rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(13);
    errno = 0;
    if (gif.AddFrame(big, palette.data(), 300000)) _exit(14);
    if (errno != ENOMEM) _exit(15);
    if (gif.Active()) _exit(16);
    _exit(20 + gif.KeptFrames());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // Frames 1 and 2 are whole: the next one told how long each was shown. Frame 3's length never came.
  EXPECT_EQ(WEXITSTATUS(status), 22) << "10..16: a step before the end failed; 20 + the frames kept";
  const DecodedFile file = Decode("oom.gif");
  ASSERT_TRUE(file.ok) << "the file ends after its last whole frame";
  EXPECT_EQ(file.frames.size(), 2u);
}

}  // namespace
