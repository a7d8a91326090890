// The X server lost in the middle of a run (the window killed, the server gone) or the window
// destroyed by another program. Xlib's own handling ends the process at once with code 1 and
// leaves every output unfinished; watched, the loss only marks the display lost and requests
// the quit, the window stops calling SDL's video functions, and the run ends through its
// normal exit path.
#pragma once
#include <SDL.h>

namespace modexkit::host {

// Watches the display connection of `window` when it is X11 (libX11 1.7 or newer, as SDL loaded
// it); elsewhere nothing changes.
void WatchDisplay(SDL_Window* window);
// Whether the connection was lost; said once on standard error when it happened.
bool DisplayLost();

}  // namespace modexkit::host
