// Host input in the window: SDL keyboard and mouse events become what a PC keyboard and a
// mouse driver would deliver to the emulated machine, and game controllers press the keys their
// buttons and directions are set to (gamepad_map.h).
#pragma once
#include <SDL.h>

#include <string>

#include "host_internal.h"

namespace modexkit::host {

// Where the emulated picture sits inside the window, so that the pointer maps to screen pixels.
struct ViewGeometry {
  int x = 0, y = 0, w = 1, h = 1;  // letterboxed picture rectangle in window pixels
  int srcW = 320, srcH = 200;      // scanned-out picture size in emulated pixels
};

// Takes one SDL event that the window did not keep for itself (F11, F12, quit, resize).
// Returns true when the event was used.
bool HandleSdlInputEvent(const SDL_Event& event, const ViewGeometry& view);

// Opens SDL's game controllers: those plugged in now and later arrive as events. Once, with the
// window; a machine without any (or without their subsystem) goes on without.
void StartGamepads();
// Whether the event is a game controller's (or the focus leaving the window, which releases the
// keys the pads hold): such events wait for a safe point with the keyboard's.
bool IsGamepadEvent(const SDL_Event& event);

// Ends a batch of input: a key press still waiting for its typed text is recorded now.
void FlushInputRecord();

}  // namespace modexkit::host
