// A program of one's own on the kit: main hands its function to Run, which takes the host
// options, powers on the emulated PC and shows it in a window or runs it headless.
#pragma once
#include <cstdint>

namespace modexkit {

// Runs `program` on the emulated PC; argv's host options (--headless, --frames, --script,
// --screenshot, --seed, --record, --capture, --capture-size, --audio, --help) are taken here and the
// rest is the program's command line. `name` names it in messages, the window title and the
// window's screenshot files. Returns the exit code for main.
int Run(int argc, char** argv, void (*program)(), const char* name);
// Called once a frame after the frame is shown; true when the host asks the program to end
// (frame limit, script over, Ctrl+C, window closed): it should then end as Escape would.
bool FrameDone();
// True once the host has asked the program to end.
bool QuitRequested();
// The run ends with the frame now on the screen: the final screenshot, the capture's and the
// recording's end. Call it before leaving graphics; Run calls it when the program did not.
void EndOfRun();
// Seeds the random generator from the time of day, or with the seed that --seed or a
// recording fixes, so that replays draw the same numbers.
void Randomize();
// A random value in 0 .. range-1.
uint16_t Random(uint16_t range);

}  // namespace modexkit
