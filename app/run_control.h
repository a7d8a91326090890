// How the host runs the program: frame limits, final screenshot, fixed seed, the input
// script, and the benchmark. None of it is the program's own state; it observes the loop
// through FrameHook and EndHook and feeds the emulated devices at safe points.
#pragma once
#include <cstdint>
#include <string>

#include "app/host_options.h"

namespace q7 {

// Reads and checks the script; an error names the file and the line.
bool LoadScript(const std::string& path, std::string& error);
// The time of day at the start that a loaded script asks for ("0 clock HH:MM:SS.hh").
bool ScriptStartClock(uint32_t& centis);
// Installs the hooks that the options ask for (frames, screenshot, seed, loaded script).
void ConfigureRun(const HostOptions& options);
// Runs the demo in each of the ten F1..F10 modes with the retrace wait off and prints one line
// per mode ("WxH <fps> fps") and the peak memory. With `all`, every mode of the table instead,
// one line each: "WxH <fps> fps <ns> ns/pixel mode <n> planar|linear". Returns the exit code.
int RunBench(bool all = false);

}  // namespace q7
