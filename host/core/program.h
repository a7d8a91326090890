// Running a program under the host options: the same for q7 and for any program on the kit.
#pragma once

#include "host_options.h"

namespace modexkit::host {

// The first thing a program on the kit does: descriptors 0-2 that are closed get /dev/null
// (opened so that they fail as a closed one would, never taken by an output file), and a file
// size limit makes writes fail (as a full disk does) instead of killing the process.
void PrepareProcess();
// Links the emulated PC to the host the options ask for: headless (also for the benchmark) or
// the window. Before anything touches the emulated PC.
void ChooseHost(const host::HostOptions& options);
// Runs `program` on a freshly powered-on PC with the options' script, recording, capture, frame
// limit, final screenshot and seed; `quit` is called each time the host asks the program to end.
// Bad scripts, outputs that are the script or one another, and recording, capture or audio
// files that cannot be opened are said on standard error first (exit code 2). The exit code is
// the program's, or 3 when it ended normally but an output it was asked for is missing. The run
// ends the same way when the program throws an exception it does not catch (said in one line,
// exit code 70) or calls std::exit (its code kept, 0 becoming 3 as above).
int RunWithOptions(const host::HostOptions& options, void (*program)(), void (*quit)());

}  // namespace modexkit::host
