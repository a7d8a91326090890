// Keyboard and mouse input for the emulated PC without a window: what a headless input script
// presses arrives exactly as from a real keyboard (set-1 scan codes at port 60h with IRQ 1, the
// BIOS storing the character that the layout types) and a real mouse (driver events).
//
// Keys are named (F1..F12, Up, Down, Left, Right, PageUp, PageDown, Home, End, Insert, Delete,
// Enter, Escape, Backspace, Tab, Space, KP0..KP9, KP*, KP/, KP+, KP-, KP., KPEnter, Shift,
// RightShift, Ctrl, RightCtrl, Alt, AltGr, CapsLock, NumLock, ScrollLock, Pause; any case) or
// given as the one character they type, in UTF-8 ("a", "A", "+", "^", "ß", "@", "é"). A
// character brings the shift level it needs on the layout: "A" and "?" press Shift, "@" on
// the German layout presses AltGr, "é" types e with the accent composed.
//
// The bytes reach the program at its next safe point (ReadInput, a retrace wait, ...).
#pragma once
#include <string_view>

#include "key_layout.h"

namespace modexkit::host {

constexpr int kLayoutDecides = -3;

struct KeyMods {
  bool shift = false, ctrl = false, alt = false, altGr = false;
};

enum class KeyAction {
  Tap,   // press the modifiers, press and release the key, release the modifiers
  Down,  // press the modifiers and the key, and keep them held
  Up,    // release the key and then the modifiers (those that were pressed for it)
};

// Layout of the headless keyboard; German unless set (the program's home layout).
void SetKeyLayout(Layout layout);
Layout KeyLayout();

// Whether the headless keyboard can type `key` (a key name or one character of the layout).
bool CanTypeScriptKey(std::string_view key);
// The same on `layout`, whatever the keyboard has now.
bool CanTypeScriptKey(std::string_view key, Layout layout);

// Sends one key action; false (and nothing sent) when `key` is neither a key name nor a
// character of the layout.
// `typed` >= 0 (or kNothing, or kNoChar: the BIOS translates) is the character the press
// types, whatever the layout would.
bool SendScriptKey(std::string_view key, KeyAction action, KeyMods mods = {}, int typed = kLayoutDecides);

// What a script's press of `key`, with no modifiers of its own and the layout deciding, would
// type with the keys held now (kLayoutDecides for a key the keyboard has not): a recording
// names the character only where the window's layout typed another.
int LayoutTypes(std::string_view key);

// Mouse for scripts: pointer at screen pixel (x, y) of a screenW x screenH picture, and the
// buttons held. The program's pointer (one mickey per pixel) lands on that pixel.
enum class MouseButtons { None, Left, Right, Both };
void SendScriptMouse(int x, int y, MouseButtons buttons, int screenW, int screenH);

// Forgets held keys and the pointer position (after a power-on).
void ResetHostInput();

// ---- shared with the window's translation ----------------------------------------------

// The bytes of one key press or release; `typedChar` is the code page 437 character the
// layout typed with a press (-1 for none: the BIOS translates), `awaitsText` lets typed text
// that arrives after the key still attach to it.
void SendPcKey(PcKey key, bool down, int typedChar = -1, bool awaitsText = false);

}  // namespace modexkit::host
