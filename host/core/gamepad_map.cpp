/*
 * Turns pad states into presses and releases on the emulated keyboard and in the recording. Each
 * pad has its own PadMapper, which works out that pad's key changes; Send passes them through the
 * single KeyHolds common to the pads, so a key held twice goes down once and up once. The key
 * table is common to the pads too, and the kit calls at the end change it. A mapper must release
 * its keys before it is erased, or their counts would stay behind in KeyHolds.
 */
#include "gamepad_map.h"

#include <algorithm>
#include <map>

#include "input_record.h"
#include "key_input.h"
#include "messages_internal.h"

namespace modexkit::host {

namespace {

using C = GamepadControl;

int Index(C c) { return int(c); }

// An analog control with its hysteresis: on from kPadPress, off below kPadRelease.
bool Held(bool was, int value) { return was ? value >= kPadRelease : value >= kPadPress; }

}  // namespace

// Controls not set here, such as the shoulders and triggers, stay invalid and press nothing.
PadKeys DefaultPadKeys() {
  PadKeys k{};
  k[Index(C::A)] = {0x39};             // Space
  k[Index(C::B)] = {0x01};             // Escape
  k[Index(C::X)] = {0x1D};             // Ctrl
  k[Index(C::Y)] = {0x38};             // Alt
  k[Index(C::Start)] = {0x1C};         // Enter
  k[Index(C::Up)] = {0x48, true};      // the cursor keys
  k[Index(C::Down)] = {0x50, true};
  k[Index(C::Left)] = {0x4B, true};
  k[Index(C::Right)] = {0x4D, true};
  return k;
}

std::vector<KeyChange> PadMapper::Update(const PadState& s, const PadKeys& keys) {
  // Each way of the stick (and each trigger) keeps its own state: a diagonal holds two.
  const struct {
    C control;
    int value;
  } analog[] = {{C::Up, -s.leftY},          {C::Down, s.leftY},
                {C::Left, -s.leftX},        {C::Right, s.leftX},
                {C::LeftTrigger, s.leftTrigger}, {C::RightTrigger, s.rightTrigger}};
  uint32_t now = 0;
  // Held is asked with analog_ as the last update left it: a value of 10000 keeps a control on but
  // does not switch one on. Opposite ways have opposite signs, so at most one of the two can pass.
  for (const auto& a : analog)
    if (Held(analog_ & PadBit(a.control), a.value)) now |= PadBit(a.control);
  analog_ = now;
  // Triggers count by their value alone, so any bits for them among the buttons are masked out.
  const uint32_t digital = s.buttons & ~(PadBit(C::LeftTrigger) | PadBit(C::RightTrigger));
  // The d-pad and the stick share the bits of the four ways: Up stays active until both have let
  // go.
  active_ = digital | analog_;

  std::vector<KeyChange> out;
  // Walking backwards releases the newest first, and erasing an entry does not shift those still
  // to be visited.
  for (size_t i = order_.size(); i-- > 0;) {
    const int c = order_[i];
    if (active_ & (uint32_t(1) << c)) continue;
    // The key stored at the press is released, not the one in the table now; otherwise a key
    // changed in between would stay down.
    out.push_back({pressed_[size_t(c)], false});
    pressed_[size_t(c)] = {};
    order_.erase(order_.begin() + std::ptrdiff_t(i));
  }
  for (int c = 0; c < kGamepadControls; ++c) {
    // An active control without a key is skipped but not marked, so it presses at the first update
    // after it gets one.
    if (!(active_ & (uint32_t(1) << c)) || pressed_[size_t(c)].Valid() || !keys[size_t(c)].Valid()) continue;
    pressed_[size_t(c)] = keys[size_t(c)];
    order_.push_back(c);
    out.push_back({keys[size_t(c)], true});
  }
  return out;
}

// The hysteresis is reset as well, so a control still held past its press point presses again at
// the next update.
std::vector<KeyChange> PadMapper::ReleaseAll() {
  std::vector<KeyChange> out;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) out.push_back({pressed_[size_t(*it)], false});
  order_.clear();
  pressed_ = {};
  analog_ = active_ = 0;
  return out;
}

// Counts the holders of each key. If two pads press Space, the count goes to 1 and then 2 and only
// the first press passes; the first release leaves 1, and the second removes the entry and passes.
// A release without an entry is dropped.
std::vector<KeyChange> KeyHolds::Apply(const std::vector<KeyChange>& changes) {
  std::vector<KeyChange> out;
  for (const KeyChange& c : changes) {
    auto at = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.key == c.key; });
    if (c.down) {
      if (at == held_.end()) {
        held_.push_back({c.key, 1});
        out.push_back(c);
      } else {
        ++at->count;
      }
    } else if (at != held_.end() && --at->count == 0) {
      held_.erase(at);
      out.push_back(c);
    }
  }
  return out;
}

PadState FromStandardGamepad(uint32_t buttons, int leftX, int leftY, int leftTrigger, int rightTrigger) {
  // Buttons 6 and 7 are the triggers, taken from their values; 16 (the guide) presses nothing.
  static constexpr struct {
    int index;
    C control;
  } kStandard[] = {{0, C::A},         {1, C::B},          {2, C::X},          {3, C::Y},
                   {4, C::LeftShoulder}, {5, C::RightShoulder}, {8, C::Back}, {9, C::Start},
                   {10, C::LeftStick}, {11, C::RightStick}, {12, C::Up},      {13, C::Down},
                   {14, C::Left},      {15, C::Right}};
  PadState s;
  for (const auto& b : kStandard)
    if (buttons & (uint32_t(1) << b.index)) s.buttons |= PadBit(b.control);
  s.leftX = leftX;
  s.leftY = leftY;
  s.leftTrigger = leftTrigger;
  s.rightTrigger = rightTrigger;
  return s;
}

// ---- the pads of this host -----------------------------------------------------------------

namespace {

PadKeys padKeys = DefaultPadKeys();
std::map<int, PadMapper> pads;
KeyHolds holds;

void Send(const std::vector<KeyChange>& changes) {
  for (const KeyChange& c : holds.Apply(changes)) {
    // By name, as a replayed recording presses it: the same key, modifiers and character.
    const std::string name = NameOfKey(c.key, KeyLayout());
    // A key that has no name or is refused as a script key is sent directly and is not recorded.
    if (name.empty() || !SendScriptKey(name, c.down ? KeyAction::Down : KeyAction::Up)) {
      SendPcKey(c.key, c.down);
      continue;
    }
    RecordInput((c.down ? "down " : "up ") + name);
  }
}

}  // namespace

const PadKeys& GamepadKeys() { return padKeys; }

PcKey GamepadKeyByName(std::string_view name) {
  if (const auto k = KeyByName(name)) return *k;
  size_t length = 0;
  const char32_t ch = DecodeUtf8(name, &length);
  if (length == 0 || length != name.size()) return {};
  const auto ck = KeyForChar(KeyLayout(), ch);
  // The character must come from its key without Shift or AltGr, and looking the key up again must
  // give the same character.
  if (!ck || ck->shift || ck->altGr || CharForKey(KeyLayout(), ck->key, false, false) != ch) return {};
  return ck->key;
}

void HandlePadState(int pad, const PadState& state) { Send(pads[pad].Update(state, padKeys)); }

// An unknown pad number is ignored, so releasing twice does no harm.
void ReleasePad(int pad) {
  const auto at = pads.find(pad);
  if (at == pads.end()) return;
  Send(at->second.ReleaseAll());
  pads.erase(at);
}

void ReleaseAllPads() {
  for (auto& [id, mapper] : pads) Send(mapper.ReleaseAll());
}

// Both are cleared together: a count left in holds would make the next press of that key look like
// a second hold and swallow it.
void ForgetPads() {
  pads.clear();
  holds.Clear();
}

}  // namespace modexkit::host

namespace modexkit {

// A null or empty name leaves the control without a key; an unknown name returns false and keeps
// the old one.
bool SetGamepadKey(GamepadControl control, const char* key) {
  if (int(control) >= kGamepadControls) return false;
  host::PcKey k;
  if (key && *key) {
    k = host::GamepadKeyByName(key);
    if (!k.Valid()) return false;
  }
  host::padKeys[size_t(control)] = k;
  return true;
}

std::string GamepadKey(GamepadControl control) {
  if (int(control) >= kGamepadControls) return {};
  const host::PcKey k = host::padKeys[size_t(control)];
  return k.Valid() ? host::NameOfKey(k, host::KeyLayout()) : std::string();
}

void ResetGamepadKeys() { host::padKeys = host::DefaultPadKeys(); }

}  // namespace modexkit
