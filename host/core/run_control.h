// How the host runs a program: frame limits, final screenshot, fixed seed, the input script and
// its recording. None of it is the program's own state; the program reports its frames and its
// end, and the host feeds the emulated devices at safe points.
#pragma once
#include <cstdint>
#include <string>

#include "host_options.h"

namespace modexkit::host {

// Reads and checks the script; an error names the file and the line.
bool LoadScript(const std::string& path, std::string& error);
// The time of day at the start that a loaded script asks for ("0 clock HH:MM:SS.hh").
bool ScriptStartClock(uint32_t& centis);
// Every output the options and the loaded script name (--screenshot, --record, --capture,
// --audio, the script's shots) must be a file of its own, none of them the script: one error
// line naming the two when they are not, else empty. Shots may share a file among themselves:
// the later picture replaces the earlier.
std::string OutputClash(const HostOptions& options);
// Installs what the options ask for (frames, screenshot, seed, loaded script, recording).
// `quit` is called each time the host asks the program to end: the frame limit is reached, the
// script is over or says `end`, Ctrl+C or SIGTERM came, the window was closed.
void ConfigureRun(const HostOptions& options, void (*quit)());
// Whether the host has asked the program to end.
bool QuitAsked();
// The random seed that --seed, the script or a recording fixes; false for the time of day's.
bool RunSeed(uint32_t& seed);
// One frame is done (counted against --frames).
void CountFrame();
// The run ends with its last frame on the screen: the recording and the capture end there and
// the final screenshot is taken. Only the first call acts.
void EndOfRun();

}  // namespace modexkit::host
