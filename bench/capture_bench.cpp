// GIF capture per shown frame into a 640x480 output, beside the scan-out that every frame
// costs anyway: a small block moving across quadrants in 320x200 and 400x300, and the demo's
// own frames, whose scrolling planes change most of the screen. "Time" is what the caller
// waits, "CPU" its own work: a copy of the frame; the rest runs on the capture's encoder thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/q7.h"
#include "demo_start.h"
#include "host/sdl/gif_capture.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/pc/machine.h"
#include "platform/runtime/runtime.h"
#include "platform/vga/scanout.h"
#include "tests/host/quadrants.h"

namespace host = modexkit::host;

namespace {

namespace scanout = platform::scanout;
using namespace zfmx2;

constexpr uint64_t kFrameMicros = 14286;  // 70 Hz: every frame lasts at least a hundredth

// Quadrants in four colours in mode 2 (320x200) or 53 (400x300).
void SetUpQuadrants(uint16_t mode) {
  platform::ResetRuntime();
  platform::PowerOn();
  VideoState = VideoStateRec{};
  DriverInit();
  DrawQuadrants(mode);
}

// A 16x16 block one pixel further right each frame across the top quadrants, starting over at
// the screen's edge; the column it leaves gets its quadrant's colour back.
void MoveBlock(int frame) {
  const int w = VideoState.ScreenWidth, x = frame % (w - 16);
  if (x == 0) FillRect(int16_t(w - 17), 40, int16_t(w - 1), 55, 2);
  if (x > 0) FillRect(int16_t(x - 1), 40, int16_t(x - 1), 55, x - 1 < w / 2 ? 4 : 2);
  FillRect(int16_t(x), 40, int16_t(x + 15), 55, 15);
}

void Label(benchmark::State& state) {
  state.SetLabel(std::to_string(VideoState.ScreenWidth) + "x" + std::to_string(VideoState.ScreenHeight) +
                 " -> 640x480");
}

void ScanOut(benchmark::State& state) {
  SetUpQuadrants(uint16_t(state.range(0)));
  int frame = 0;
  scanout::Picture pic;  // kept from frame to frame, as the window keeps it
  for (auto _ : state) {
    MoveBlock(frame++);
    scanout::ScanOut(pic);
    benchmark::DoNotOptimize(pic.rgb.data());
  }
  Label(state);
}

// CurrentPalette and AddFrame, as the host calls them at each flip; the file goes to /dev/null
// so that the disk does not count.
void AddFrame(benchmark::State& state) {
  SetUpQuadrants(uint16_t(state.range(0)));
  host::GifCapture gif;
  if (!gif.Start("/dev/null", 640, 480)) {
    state.SkipWithError("cannot start a capture");
    return;
  }
  int frame = 0;
  uint64_t micros = 0;
  uint8_t palette[768];
  for (auto _ : state) {
    state.PauseTiming();
    MoveBlock(frame++);
    const scanout::Picture pic = scanout::ScanOut();
    state.ResumeTiming();
    host::CurrentPalette(palette);
    if (!gif.AddFrame(pic, palette, micros += kFrameMicros)) state.SkipWithError("AddFrame failed");
  }
  gif.Finish(micros + kFrameMicros);
  Label(state);
}

// The demo's frames: planes scrolling under sprites, the realistic case for a capture. As fast
// as the demo makes them, the compression of the frame before sets the pace; at the window's
// 70 Hz it is done by the time the next frame comes.
void AddDemoFrame(benchmark::State& state, bool paced) {
  StartDemo(int(state.range(0)));
  {
    host::GifCapture gif;
    if (!gif.Start("/dev/null", 640, 480)) {
      state.SkipWithError("cannot start a capture");
      return;
    }
    uint64_t micros = 0;
    uint8_t palette[768];
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
      state.PauseTiming();
      q7::RunFrame();
      const scanout::Picture pic = scanout::ScanOut();
      if (paced) std::this_thread::sleep_until(due += std::chrono::microseconds(kFrameMicros));
      state.ResumeTiming();
      host::CurrentPalette(palette);
      if (!gif.AddFrame(pic, palette, micros += kFrameMicros)) state.SkipWithError("AddFrame failed");
    }
    gif.Finish(micros + kFrameMicros);
  }
  Label(state);
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
}

BENCHMARK(ScanOut)->Arg(2)->Arg(53)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddFrame)->Arg(2)->Arg(53)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AddDemoFrame, flat_out, false)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(AddDemoFrame, at_70Hz, true)
    ->Arg(0)
    ->Arg(9)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
