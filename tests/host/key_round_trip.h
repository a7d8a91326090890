// The window's key input and its recording against the reader: key events go to the emulated
// keyboard the window's way while the recorder writes them down, then the written lines are
// read back and sent the script's way. Both times every byte that reaches the keyboard
// controller is logged with the character attached to it; the two logs must be equal.
// Shared by the host tests and the round-trip fuzz target.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/key_input.h"
#include "host/sdl/sdl_input.h"
#include "host/core/script.h"
#include "modexkit/platform/interrupts.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/mouse.h"
#include "platform/runtime/runtime.h"

namespace keytrip {

namespace host = modexkit::host;

// One byte from the keyboard as the controller hands it on, with the layout's character.
struct WireByte {
  uint8_t value;
  int typed;
  friend bool operator==(const WireByte&, const WireByte&) = default;
};

inline std::vector<WireByte>& Wire() {
  static std::vector<WireByte> wire;
  return wire;
}
inline std::vector<std::string>& Recorded() {
  static std::vector<std::string> lines;
  return lines;
}

inline platform::FarPtr& BiosKeyboard() {
  static platform::FarPtr vector;
  return vector;
}

// Vector 9 in front of the BIOS: logs the byte at port 60h, then lets the BIOS take it.
inline void Tap(platform::Regs& r) {
  Wire().push_back({platform::keyboard::OutputByte(), platform::keyboard::TypedChar()});
  platform::CallFar(BiosKeyboard(), r);
}

// A freshly powered-on PC with the tap in place and no keys held; logs emptied.
inline void PowerOnWithTap() {
  static platform::VirtualClock clock;
  platform::SetHostLink(&clock);
  platform::ResetRuntime();
  platform::PowerOn();
  host::ResetHostInput();
  host::SetKeyLayout(host::Layout::German);
  BiosKeyboard() = platform::GetVector(9);
  platform::SetVector(9, platform::EntryPoint(Tap));
  Wire().clear();
  Recorded().clear();
  host::SetInputRecorder([](const std::string& action) { Recorded().push_back(action); });
}

// Lets the controller hand every queued byte to the processor.
inline void Drain() {
  for (int i = 0; i < 64 && platform::keyboard::Queued() > 0; ++i) platform::SafePoint();
}

inline void SdlKey(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  host::HandleSdlInputEvent(e, host::ViewGeometry{});
}

inline void SdlText(const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  utf8.copy(e.text.text, sizeof e.text.text - 1);
  host::HandleSdlInputEvent(e, host::ViewGeometry{});
}

inline void SdlWheel(int steps) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = steps;
  host::HandleSdlInputEvent(e, host::ViewGeometry{});
}

// Window input chosen by `next()` (a byte a call): keys of every scan code SDL has, with any
// modifier state, symbol and repeat flag, typed text, wheel steps, the end of a batch and the
// controller's service, in any order.
template <class Next>
void RandomWindowInput(Next next, int count) {
  static const SDL_Keycode kSyms[] = {
      0,   'a', 'q',  'y',    'z',     'e',     '2',       '-',         '=',       '\'',
      ';', '[', ' ',  '^',    '`',     0xB4,    0xDF,      0xE4,        0xFC,      '+',
      '#', '<', 0xE9, 0x20AC, SDLK_F1, SDLK_UP, SDLK_KP_1, SDLK_LSHIFT, SDLK_RALT, SDLK_CAPSLOCK};
  static const char* const kTexts[] = {"a", "Q",        "@",    "\xC3\xA4", "\xE2\x82\xAC", "\xC3\xA9",
                                       " ", "\xC3\x9F", "^",    "`",        "\xC2\xB2",     "\xC2\xB5",
                                       "",  "ab",       "\xFF", "\x7F",     "\xE2\x8C\x82", "\t",
                                       "="};
  constexpr uint16_t kMods = KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_CAPS | KMOD_NUM | KMOD_GUI | KMOD_MODE;
  for (int i = 0; i < count; ++i) {
    switch (next() % 8) {
      case 6:
        SdlText(kTexts[next() % (sizeof kTexts / sizeof *kTexts)]);
        break;
      case 7:
        SdlWheel(int(int8_t(next())) / 32);
        break;
      case 5:
        if (next() & 1)
          host::FlushInputRecord();
        else
          Drain();
        break;
      default: {
        const int code = (next() | next() << 8) % SDL_NUM_SCANCODES;
        const SDL_Keycode sym = kSyms[next() % (sizeof kSyms / sizeof *kSyms)];
        const uint16_t mod = uint16_t((next() | next() << 8) & kMods);
        const uint8_t how = next();
        SdlKey(SDL_Scancode(code), sym, mod, how & 1, how & 2);
      }
    }
    if (platform::keyboard::Queued() > 2000) Drain();  // the controller keeps 4096 bytes
  }
}

// Ends the window's input, then reads the recorded actions back and sends them the script's
// way on a fresh PC; "" when every line was read and sent, else what went wrong. The window's
// wire log is left in `window`, the recorded actions in `actions`.
inline std::string Replay(std::vector<WireByte>& window, std::vector<std::string>& actions) {
  host::FlushInputRecord();
  Drain();
  window = Wire();
  actions = Recorded();
  std::string script;
  for (const std::string& a : actions) script += "0 " + a + "\n";
  const host::ScriptParse parse = host::ParseScript(script);
  if (!parse.error.empty()) return "the reader refuses what the recorder wrote: " + parse.error;
  if (parse.events.size() != actions.size()) return "the reader found another number of events";
  const std::vector<std::string> lines = actions;
  PowerOnWithTap();
  for (size_t i = 0; i < parse.events.size(); ++i) {
    const host::ScriptEvent& e = parse.events[i];
    if (e.action == host::ScriptAction::Wheel) {
      platform::mouse::HostWheel(e.x);
    } else if (e.action == host::ScriptAction::Down || e.action == host::ScriptAction::Up) {
      const host::KeyMods mods{e.key.shift, e.key.ctrl, e.key.alt, e.key.altGr};
      const host::KeyAction action =
          e.action == host::ScriptAction::Down ? host::KeyAction::Down : host::KeyAction::Up;
      if (!host::SendScriptKey(e.key.name, action, mods, e.key.typed))
        return "the keyboard has no key for \"" + lines[i] + "\"";
    } else {
      return "an action the window does not record: \"" + lines[i] + "\"";
    }
    Drain();
  }
  return "";
}

}  // namespace keytrip
