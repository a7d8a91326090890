// What the unit's own sources (and its tests) share beyond the public zfbios.h.
#pragma once
#include <cstdint>

#include "modexkit/platform/memory.h"

namespace zfbios {

// Back to the values of program start (tests run several programs in one process).
void ResetInputUnit();

}  // namespace zfbios

// Private state resets of the unit's topics, for ResetInputUnit.
namespace zfbios::detail {

// Installs `handler` at vector n, straight into the table when mode is 2, else through DOS
// function 25h; returns the vector it replaced.
platform::FarPtr HookVector(uint8_t n, platform::FarPtr handler, uint8_t mode);
// Puts a vector saved by HookVector back through DOS.
void RestoreVector(uint8_t n, platform::FarPtr saved);

// Keys that went down since modexkit::KeyPressed last looked, by key index; the keyboard
// handler sets them.
extern uint8_t KeyPresses[256];
// True while the unit's keyboard handler is installed.
bool KeyboardHandlerInstalled();

void ResetKeyboardRecord();
void ResetTimer();
void ResetMouse();
void ResetKeyboardHandler();

}  // namespace zfbios::detail
