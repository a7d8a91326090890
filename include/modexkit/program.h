/// \file
/// A program of one's own on the kit: main hands its function to modexkit::Run, which takes the
/// host options, powers on the emulated PC and shows it in a window or runs it headless.
#pragma once
#include <cstdint>

#include "modexkit/checks.h"

/// The kit's entry for programs of one's own.
namespace modexkit {

/// Runs `program` on the emulated PC. The host options in argv (--headless, --frames,
/// --script, --screenshot, --seed, --record, --capture, --capture-size, --scale, --audio, --stats,
/// --help, --version) are
/// taken here, the rest is the program's command line; `name` names it in messages, the window
/// title and the window's screenshot files. Returns the exit code for main. Before anything
/// else it puts /dev/null on standard descriptors that are closed (so that no output file takes
/// their place) and ignores SIGXFSZ (a file size limit fails a write, as a full disk does), and
/// SIGINT, SIGTERM and SIGHUP end the run as FrameDone tells.
///
/// The program leaves by returning, by std::exit (on its own thread) or by an exception it does
/// not catch; each way the run ends with the last frame shown (EndOfRun, the exit hooks, the
/// outputs completed). std::exit's code stays the exit code (0 becomes 3 when an output could not
/// be written); an uncaught exception is said in one line with its type and what(), and ends
/// with code 70; std::bad_alloc is out of memory, code 5.
/// @param argc main's argument count
/// @param argv main's arguments
/// @param program the program's function: starts the units, sets a mode, runs its frame loop
/// @param name the program's name in messages, the window title and screenshot file names
/// @return the exit code for main: 0 for a normal end, 2 for bad options, 70 for an uncaught
///         exception (see q7.1, the manual page, for the exit codes)
int Run(int argc, char** argv, void (*program)(), const char* name);
/// Counts a frame the program has shown; true when the host asks the program to end (frame
/// limit, script over, Ctrl+C, SIGTERM, SIGHUP, window closed), which it should then do as
/// Escape would.
/// @return true when the program should end now
bool FrameDone();
/// True once the host has asked the program to end.
/// @return true once the host has asked the program to end
bool QuitRequested();
/// Ends the run with the frame now on the screen: final screenshot, capture and recording end.
/// Call it before leaving graphics; Run calls it when the program returns without it.
void EndOfRun();
/// Seeds the random generator from the time of day, or with the seed that --seed, a script or
/// a recording fixes, so that a replay draws the same numbers.
void Randomize();
/// A random value in 0 .. range-1 from the runtime's generator.
/// @param range the number of values, 1..65535
/// @return a value from 0 to range - 1 (0 when range is 0)
uint16_t Random(uint16_t range);

}  // namespace modexkit
