// Host pointer to mouse-driver mickeys: the host knows where its pointer is on the emulated
// screen, the program only sees motion. One mickey per screen pixel keeps the program's own
// pointer (divisor 1, range the screen) on the host pointer; the first position, a change of
// the screen size and every arrival at an edge push the program's pointer against its limit
// first, so any drift (a mode change, the program moving its pointer) is taken out again.
#pragma once

namespace modexkit::host {

// Pointer at screen pixel (x, y) of a w x h picture; outside positions are held at the edge.
void MovePointerTo(int x, int y, int w, int h);
// Forgets the last position: the next move places the pointer from scratch.
void ResetPointer();

}  // namespace modexkit::host
