#include "host/sdl_input.h"

namespace host {

// Keyboard and mouse translation lands with the input unit's host side.
bool HandleSdlInputEvent(const SDL_Event&, const ViewGeometry&) { return false; }

}  // namespace host
