// Animated GIF captures, drawn by the real driver on the emulated VGA and read back with
// giflib's own decoder.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/gif_capture.h"
#include "host/headless_host.h"
#include "modexkit/pc/ports.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "platform/vga/vga.h"
#include "platform/vga/video_bios.h"
#include "quadrants.h"

namespace {

namespace fs = std::filesystem;
namespace scanout = platform::scanout;
using namespace zfmx2;

constexpr int kOutW = 640, kOutH = 480;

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
    file.frames.push_back({d.Left, d.Top, d.Width, d.Height, gcb.DelayTime, gcb.DisposalMode,
                           d.ColorMap != nullptr, canvas});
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
      if (k > 0) FillRect(int16_t(20 + k - 1), int16_t(30 + k - 1), int16_t(35 + k - 1), int16_t(41 + k - 1), 4);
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
        EXPECT_EQ(std::vector<int>({f.left, f.top, f.width, f.height}), std::vector<int>({0, 0, kOutW, kOutH}));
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
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_SHOWS(file.frames[i].canvas, rec.shown[size_t(c.frames[i])]);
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
    EXPECT_EQ(std::vector<int>({f.left, f.top, f.width, f.height}), std::vector<int>({320, 0, 320, 240})) << i;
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

  // One index in two colours cannot be stored one to one; the capture goes on.
  scanout::Picture odd = blank;
  odd.rgb[3] = 1;
  uint8_t dac[768];
  host::CurrentPalette(dac);
  errno = 0;
  EXPECT_FALSE(rec.gif.AddFrame(odd, dac, 30000));
  EXPECT_EQ(errno, EINVAL);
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

// A failed capture says why and leaves no file behind; a device is written to but never removed.
TEST_F(GifTest, AFailedWriteSaysWhyAndLeavesNoFile) {
  DrawQuadrants(2);
  std::ofstream("existing.gif") << "mine";
  struct Case {
    const char* path;
    host::WriteMode mode;
    int fileSizeLimit;  // bytes, 0: none
    int frames;         // frames to add before Finish
    int failingCall;    // 0 Start, 1.. the AddFrame of that frame, frames + 1 Finish
    int error;
  } cases[] = {
      {"no-such-dir/x.gif", host::WriteMode::Replace, 0, 2, 0, ENOENT},
      {"existing.gif", host::WriteMode::CreateNew, 0, 2, 0, EEXIST},
      // A frame is written when the next one comes, and a failure shows at the call after.
      {"/dev/full", host::WriteMode::Replace, 0, 3, 3, ENOSPC},
      {"/dev/full", host::WriteMode::Replace, 0, 1, 2, ENOSPC},
      {"cut.gif", host::WriteMode::CreateNew, 2000, 3, 3, EFBIG},
      {"cut.gif", host::WriteMode::Replace, 2000, 1, 2, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << ", " << c.frames << " frames");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    if (c.fileSizeLimit) {
      rlimit lim = old;
      lim.rlim_cur = rlim_t(c.fileSizeLimit);
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    }
    host::GifCapture gif;
    uint8_t dac[768];
    host::CurrentPalette(dac);
    int call = 0, error = 0;
    errno = 0;
    bool ok = gif.Start(c.path, kOutW, kOutH, c.mode);
    error = errno;
    for (int i = 0; ok && i < c.frames; ++i) {
      FillRect(0, 0, int16_t(10 * i), 0, uint8_t(40 + i));
      errno = 0;
      ++call;
      ok = gif.AddFrame(scanout::ScanOut(), dac, uint64_t(i) * 10000);
      error = errno;
    }
    if (ok) {
      errno = 0;
      ++call;
      ok = gif.Finish(50000);
      error = errno;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(call, c.failingCall);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(gif.Active());
    EXPECT_FALSE(gif.Finish(60000));
    if (std::string(c.path) != "/dev/full" && c.error != EEXIST) {
      EXPECT_FALSE(fs::exists(c.path));
    }
  }
  std::ifstream in("existing.gif");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "mine");
}

}  // namespace
