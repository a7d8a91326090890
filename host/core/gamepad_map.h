// Gamepads as keys: a pad's buttons, d-pad, left stick and triggers in, the presses and releases
// of the keys they are set to out. The mapping itself is plain (no SDL, no browser), so that the
// window and the page share it and a test drives it with any state; the keys then go into the
// emulated keyboard as a script's presses do, and a recording writes them as keys.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "key_layout.h"
#include "modexkit/gamepad.h"

namespace modexkit::host {

constexpr uint32_t PadBit(GamepadControl c) { return uint32_t(1) << unsigned(c); }

// One pad as the host reads it: the digital buttons held (PadBit of each; the d-pad as Up, Down,
// Left and Right), the left stick (-32768..32767, y growing downwards) and the triggers (0..32767),
// as SDL counts them.
struct PadState {
  uint32_t buttons = 0;
  int leftX = 0, leftY = 0;
  int leftTrigger = 0, rightTrigger = 0;
};

// A stick axis or trigger presses past half its way and lets go below a quarter of it: inside a
// quarter is the dead zone, and in between it stays as it was, so a stick resting near the edge
// does not chatter.
constexpr int kPadPress = 16384;
constexpr int kPadRelease = 8192;

// The key of each control (invalid: none), indexed by GamepadControl.
using PadKeys = std::array<PcKey, kGamepadControls>;
PadKeys DefaultPadKeys();

struct KeyChange {
  PcKey key;
  bool down = false;
  friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

// One pad: each new state gives the key changes it makes, releases first (newest first), then
// presses (in control order). A control's key is pressed once when it becomes active and released
// once when it ends; a key set while the control is held takes over at its next press.
class PadMapper {
 public:
  std::vector<KeyChange> Update(const PadState& state, const PadKeys& keys);
  // Every key the pad holds released, as when it is unplugged.
  std::vector<KeyChange> ReleaseAll();
  // The controls active after the dead zone and hysteresis, PadBit each.
  uint32_t Active() const { return active_; }

 private:
  uint32_t analog_ = 0;  // controls the stick and the triggers hold
  uint32_t active_ = 0;
  std::array<PcKey, kGamepadControls> pressed_{};  // the key each control pressed
  std::vector<int> order_;                         // controls holding a key, oldest first
};

// Keys held by several controls or pads at once: the keyboard sees the first press and the last
// release of each.
class KeyHolds {
 public:
  // The changes of the keyboard for the controls' changes.
  std::vector<KeyChange> Apply(const std::vector<KeyChange>& changes);
  void Clear() { held_.clear(); }

 private:
  struct Held {
    PcKey key;
    int count = 0;
  };
  std::vector<Held> held_;
};

// The browser's standard mapping (buttons 0..16, axes 0..3, as navigator.getGamepads() reports a
// pad whose mapping is "standard"): `buttons` has bit i for button i pressed, the axes and trigger
// values are scaled to SDL's ranges by the page.
PadState FromStandardGamepad(uint32_t buttons, int leftX, int leftY, int leftTrigger, int rightTrigger);

// ---- the pads of this host, on the emulated keyboard -------------------------------------

// The keys every pad presses now (the kit call sets them).
const PadKeys& GamepadKeys();
// The key a control may be set to by name (a script's key name, or one unshifted character of
// the keyboard's layout); invalid for a name that is no key.
PcKey GamepadKeyByName(std::string_view name);
// Pad `pad` (the host's number for it) has this state now: its key changes go to the emulated
// keyboard as a script's "down"/"up" of the key's name, and to the recording.
void HandlePadState(int pad, const PadState& state);
// The pad is gone, or the window or page lost the focus: the keys it holds are released.
void ReleasePad(int pad);
void ReleaseAllPads();
// Forgets what pads held, without releasing it (after a power-on).
void ForgetPads();

}  // namespace modexkit::host
