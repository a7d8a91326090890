// A request to end the program through its normal exit path at its next frame: Ctrl+C,
// SIGTERM, SIGHUP, or closing the window. The program polls it at its safe points.
#pragma once

namespace modexkit::host {

// Safe to call from a signal handler.
void RequestQuit();
bool QuitRequested();
void ResetQuitRequest();

// SIGINT, SIGTERM and SIGHUP request the quit; a second one ends the process at once, as an impatient
// user expects.
void CatchQuitSignals();

}  // namespace modexkit::host
