#include "key_input.h"

#include <optional>

#include "dom_input.h"
#include "gamepad_map.h"
#include "input_mouse.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

Layout layout = Layout::German;

// The keys that change what a key types, as the keyboard last sent them: both Shifts, both
// Ctrls, Alt and AltGr, and Caps Lock as its light shows it. The window and scripts both send
// through SendPcKey, so a replayed recording meets the state the window had.
constexpr PcKey kModifiers[6] = {{0x2A}, {0x36}, {0x1D}, {0x1D, true}, {0x38}, {0x38, true}};
bool modDown[6] = {};
bool capsDown = false, capsLock = false;

int ModifierIndex(PcKey key) {
  for (int i = 0; i < 6; ++i)
    if (kModifiers[i] == key) return i;
  return -1;
}

void TrackKey(PcKey key, bool down) {
  if (const int i = ModifierIndex(key); i >= 0) modDown[i] = down;
  if (key == PcKey{0x3A}) {
    if (down && !capsDown) capsLock = !capsLock;  // a held key's repeats toggle nothing
    capsDown = down;
  }
}

KeyMods HeldMods() { return {modDown[0] || modDown[1], modDown[2] || modDown[3], modDown[4], modDown[5]}; }

// Modifier keys the script presses for a key's modifiers: Shift, Ctrl, Alt, AltGr.
constexpr PcKey kModKeys[4] = {{0x2A}, {0x1D}, {0x38}, {0x38, true}};
bool Held(int i) { return modDown[ModifierIndex(kModKeys[i])]; }

bool Wanted(const KeyMods& m, int i) {
  switch (i) {
    case 0:
      return m.shift;
    case 1:
      return m.ctrl;
    case 2:
      return m.alt;
    default:
      return m.altGr;
  }
}

// What the layout types with `key` under `mods`: a character, a control character for
// Ctrl+letter, or nothing (Alt combinations, keys the BIOS translates).
int TypedChar(PcKey key, const KeyMods& mods) {
  if (!IsMainBlockKey(key)) return platform::keyboard::kNoChar;
  char32_t base = CharForKey(layout, key, false, false);
  if (mods.ctrl && !mods.altGr) {
    if (base >= U'a' && base <= U'z') return int(base - U'a' + 1);
    return platform::keyboard::kNoChar;
  }
  if (mods.alt && !mods.altGr) return platform::keyboard::kNoChar;
  bool shift = mods.shift;
  bool letter = (base >= U'a' && base <= U'z') || base == U'ä' || base == U'ö' || base == U'ü';
  if (letter && capsLock) shift = !shift;
  char32_t ch = CharForKey(layout, key, shift, mods.altGr);
  int c = ToCp437(ch);
  return c < 0 ? platform::keyboard::kNothing : c;
}

}  // namespace

void SetKeyLayout(Layout l) { layout = l; }
Layout KeyLayout() { return layout; }

void SendPcKey(PcKey key, bool down, int typedChar, bool awaitsText) {
  namespace kbd = platform::keyboard;
  TrackKey(key, down);
  if (key.pause) {
    if (down) kbd::SendBytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    return;
  }
  if (!down) {
    if (key.e0)
      kbd::SendBytes({0xE0, uint8_t(key.code | 0x80)});
    else
      kbd::SendBytes({uint8_t(key.code | 0x80)});
    return;
  }
  if (key.e0)
    kbd::SendMake({0xE0, key.code}, typedChar, awaitsText);
  else
    kbd::SendMake({key.code}, typedChar, awaitsText);
}

namespace {

// The key that a script names, with the levels its character needs; nothing for a name the
// keyboard cannot type.
struct ScriptKeyPress {
  PcKey key;
  KeyMods mods;
  int typed = platform::keyboard::kNoChar;
};

std::optional<ScriptKeyPress> ResolveScriptKey(std::string_view name, KeyMods mods, Layout on = layout) {
  ScriptKeyPress p;
  p.mods = mods;
  if (auto k = KeyByName(name)) {
    p.key = *k;
    return p;
  }
  size_t len = 0;
  const char32_t ch = DecodeUtf8(name, &len);
  if (len == 0 || len != name.size() || ch < 0x20 || ch == 0x7F) return std::nullopt;
  auto ck = KeyForChar(on, ch);
  if (!ck) return std::nullopt;
  const int c = ToCp437(ch);
  // A key's own name is what it types unshifted on the layout, even where the code page has
  // no such character (the German dead key right of ß); other such characters it cannot type.
  if (c < 0 && NameOfKey(ck->key, on) != name) return std::nullopt;
  p.key = ck->key;
  p.mods.shift = mods.shift || ck->shift;
  p.mods.altGr = mods.altGr || ck->altGr;
  // A character the layout composes (é from e) is typed as such.
  if (CharForKey(on, p.key, ck->shift, ck->altGr) != ch && !mods.ctrl && !mods.alt) p.typed = c;
  return p;
}

// What a press of `p` types with `mods` and the keys held now, the layout deciding.
int LayoutTyped(const ScriptKeyPress& p, const KeyMods& mods) {
  if (p.typed != platform::keyboard::kNoChar) return p.typed;
  const KeyMods held = HeldMods();
  return TypedChar(p.key, {mods.shift || held.shift, mods.ctrl || held.ctrl, mods.alt || held.alt,
                           mods.altGr || held.altGr});
}

}  // namespace

bool CanTypeScriptKey(std::string_view name) { return ResolveScriptKey(name, {}).has_value(); }

bool CanTypeScriptKey(std::string_view name, Layout on) { return ResolveScriptKey(name, {}, on).has_value(); }

int LayoutTypes(std::string_view name) {
  const std::optional<ScriptKeyPress> press = ResolveScriptKey(name, {});
  return press ? LayoutTyped(*press, press->mods) : kLayoutDecides;
}

bool SendScriptKey(std::string_view name, KeyAction action, KeyMods mods, int forced) {
  const std::optional<ScriptKeyPress> press = ResolveScriptKey(name, mods);
  if (!press) return false;
  const PcKey key = press->key;
  // A given character needs no level keys of its own: only the modifiers asked for go down.
  const bool given = forced != kLayoutDecides;
  if (!given) mods = press->mods;
  const int typed = given ? forced : LayoutTyped(*press, mods);
  if (action != KeyAction::Up) {
    bool pressed[4] = {};
    for (int i = 0; i < 4; ++i) {
      if (Wanted(mods, i) && !Held(i) && !(kModKeys[i] == key)) {
        SendPcKey(kModKeys[i], true);
        pressed[i] = true;
      }
    }
    SendPcKey(key, true, typed);
    if (action == KeyAction::Down) return true;
    SendPcKey(key, false);
    for (int i = 3; i >= 0; --i)
      if (pressed[i]) SendPcKey(kModKeys[i], false);
    return true;
  }
  SendPcKey(key, false);
  for (int i = 3; i >= 0; --i)
    if (Wanted(mods, i) && Held(i)) SendPcKey(kModKeys[i], false);
  return true;
}

void SendScriptMouse(int x, int y, MouseButtons buttons, int screenW, int screenH) {
  MovePointerTo(x, y, screenW, screenH);
  uint8_t b = buttons == MouseButtons::Left    ? 1
              : buttons == MouseButtons::Right ? 2
              : buttons == MouseButtons::Both  ? 3
                                               : 0;
  platform::mouse::HostButtons(uint8_t((platform::mouse::HostButtonState() & 4) | b));
}

void ResetHostInput() {
  for (bool& d : modDown) d = false;
  capsDown = capsLock = false;
  ResetPointer();
  ForgetDomInput();
  ForgetPads();
}

}  // namespace modexkit::host
