// One whole frame of the demo (planes, five sprites, crosshair, status line, pointer, page
// flip) with the retrace wait off, in the first and the largest of the F1..F10 modes, and at
// 320x200 planar and linear.
#include <benchmark/benchmark.h>

#include <string>

#include "app/q7.h"
#include "demo_start.h"
#include "modexkit/zfmem1.h"
#include "modexkit/zfmx2.h"
#include "platform/runtime/runtime.h"

namespace {

void Frame(benchmark::State& state) {
  StartDemo(int(state.range(0)));
  for (auto _ : state) q7::RunFrame();
  const double pixels = double(zfmx2::VideoState.ScreenWidth) * zfmx2::VideoState.ScreenHeight;
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::to_string(zfmx2::VideoState.ScreenWidth) + "x" +
                 std::to_string(zfmx2::VideoState.ScreenHeight) + ", " + std::to_string(int(pixels)) +
                 " pixels");
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
}
BENCHMARK(Frame)->Arg(0)->Arg(6)->Arg(9)->Unit(benchmark::kMicrosecond);

// The same in a mode of the table (as q7 --bench all sets it): 320x200 planar (2) and linear
// (13), 256x200 planar (31) and linear (136).
void FrameInMode(benchmark::State& state) {
  StartDemo(0);
  zfmx2::SetMode(uint16_t(state.range(0)));
  q7::ModeChanged();
  for (auto _ : state) q7::RunFrame();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(zfmx2::VideoState.PlanarLayout ? "planar " : "linear ") +
                 std::to_string(zfmx2::VideoState.ScreenWidth) + "x" +
                 std::to_string(zfmx2::VideoState.ScreenHeight));
  zfmem1::ReleaseArena();
  platform::ResetRuntime();
}
BENCHMARK(FrameInMode)->Arg(2)->Arg(13)->Arg(31)->Arg(136)->Unit(benchmark::kMicrosecond);

}  // namespace
