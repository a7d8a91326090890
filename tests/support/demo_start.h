// The demo's real start-up, in the steps that tests and benchmarks stop at. Each begins from a
// freshly powered-on machine.
#pragma once

// The machine on and the program's own state as at its start, the font still scrambled.
void PowerOnDemo();
// And the units started, the content made and the first screen set up.
void StartDemoContent();
// And ready for the main loop.
void StartDemo();
// In one of the F1..F10 modes, ready for RunFrame: retrace wait off and no banner, so that every
// frame costs the same.
void StartDemo(int preset);
// The arena given back and the machine's runtime reset, for whatever runs next.
void StopDemo();
