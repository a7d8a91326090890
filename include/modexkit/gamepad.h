/// \file
/// Gamepads as keys: in the window (SDL's game controllers) and on the page (the browser's
/// Gamepad API) each button and direction of a pad presses a key of the emulated keyboard, as a
/// real key would; a recording writes those keys, so that it replays without a pad.
///
/// The defaults: the d-pad and the left stick are the cursor keys (Up, Down, Left, Right), A (the
/// bottom face button) is Space, B (right) Escape, X (left) Ctrl, Y (top) Alt and Start Enter;
/// Back, the shoulders, the triggers and the stick presses press nothing until a key is set.
#pragma once
#include <cstdint>
#include <string>

namespace modexkit {

/// A button or direction of a pad with the standard layout (an Xbox-style controller).
enum class GamepadControl : uint8_t {
  A,              ///< bottom face button
  B,              ///< right face button
  X,              ///< left face button
  Y,              ///< top face button
  Back,           ///< Back, Select or View
  Start,          ///< Start, Menu or Options
  LeftShoulder,   ///< the left bumper
  RightShoulder,  ///< the right bumper
  LeftTrigger,    ///< the left trigger, pressed past half of its way
  RightTrigger,   ///< the right trigger, pressed past half of its way
  LeftStick,      ///< the left stick pressed in
  RightStick,     ///< the right stick pressed in
  Up,             ///< the d-pad's up or the left stick pushed up
  Down,           ///< the d-pad's down or the left stick pushed down
  Left,           ///< the d-pad's left or the left stick pushed left
  Right,          ///< the d-pad's right or the left stick pushed right
};

/// The number of controls in GamepadControl.
constexpr int kGamepadControls = 16;

/// Sets the key that `control` presses from its next press on (a control held meanwhile keeps
/// its old key until it is let go, so that no key is left down). Keys are named as input scripts name them (Space, Enter, Escape, Up, F1, Ctrl,
/// Alt, Shift, KP5, ...; any case) or by the one character a key of the keyboard's layout types
/// unshifted ("a", "1", "-"); nullptr or "" leaves the control pressing nothing.
/// @param control the button or direction
/// @param key the key's name, or nullptr or "" for none
/// @return false (and nothing changed) when `key` names no key of the keyboard
bool SetGamepadKey(GamepadControl control, const char* key);
/// The name of the key `control` presses now, as input scripts name it; "" for none.
/// @param control the button or direction
/// @return the key's name, or "" when the control presses nothing
std::string GamepadKey(GamepadControl control);
/// Every control back to the default key (the table above).
void ResetGamepadKeys();

}  // namespace modexkit
