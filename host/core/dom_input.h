// Host input in a web page: DOM keyboard, mouse and wheel events become what a PC keyboard and
// a mouse driver would deliver to the emulated machine, as the window does with SDL's. Plain
// C++ with no browser in it, so that the translation is tested natively.
#pragma once
#include <string_view>

#include "key_layout.h"

namespace modexkit::host {

// The key of a DOM `code` ("KeyA", "Digit1", "ArrowUp", "NumpadEnter", "IntlBackslash", ...),
// invalid for codes a PC keyboard has no key for.
PcKey KeyFromDomCode(std::string_view code);

struct DomModifiers {
  bool ctrl = false, alt = false, shift = false, altGraph = false;
};

// The character a key press typed, from the DOM `key` the user's layout produced: a code page
// 437 character, keyboard::kNothing (a dead key, or a character the code page lacks), or
// keyboard::kNoChar (Ctrl and Alt combinations and keys outside the main block: the BIOS
// translates them). AltGr (reported by browsers as AltGraph, on some systems with Ctrl and Alt
// as well) types the layout's third level.
int DomTypedChar(PcKey key, std::string_view domKey, DomModifiers mods);

// One DOM key event; false when the code is not a PC key. Presses of held keys repeat as a
// PC keyboard's typematic does.
bool HandleDomKey(std::string_view code, std::string_view domKey, bool down, DomModifiers mods);
// The page lost the focus: every key it still holds and every mouse button is released, as
// their releases will never arrive.
void ReleaseDomInput();
// Forgets what the page held, without releasing it (after a power-on).
void ForgetDomInput();
// The pointer at (x, y) of a canvas of w x h pixels showing the scan-out, which is now
// screenW x screenH; buttons as the mouse driver counts them (bit 0 left, 1 right, 2 middle).
void HandleDomPointer(int x, int y, int w, int h, int screenW, int screenH);
void HandleDomButtons(int buttons);
// A wheel turn, positive towards the user.
void HandleDomWheel(int steps);

}  // namespace modexkit::host
