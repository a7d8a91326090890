/*
 * Feeds DOM keyboard, mouse and wheel events into the emulated machine. A key event's code is
 * looked up as a set-1 make code, and for a press in the main block the DOM key text also settles
 * the character sent along. The held keys and the button mask are shared by the functions here:
 * key and button events update them, ReleaseDomInput turns them into releases, and ForgetDomInput
 * drops them without sending anything.
 */
#include "dom_input.h"

#include <algorithm>
#include <string>
#include <vector>

#include "input_mouse.h"
#include "key_input.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

// Keys that share a make code are told apart by the second PcKey value: Enter is {0x1C},
// NumpadEnter is {0x1C, true}. Two names may give one key, as Backslash and IntlHash do.
struct CodeKey {
  std::string_view code;
  PcKey key;
};

// DOM codes name physical key positions, as USB usages do; these are their set-1 make codes.
constexpr CodeKey kCodes[] = {
    {"Escape", {0x01}},
    {"Minus", {0x0C}},
    {"Equal", {0x0D}},
    {"Backspace", {0x0E}},
    {"Tab", {0x0F}},
    {"BracketLeft", {0x1A}},
    {"BracketRight", {0x1B}},
    {"Enter", {0x1C}},
    {"ControlLeft", {0x1D}},
    {"Semicolon", {0x27}},
    {"Quote", {0x28}},
    {"Backquote", {0x29}},
    {"ShiftLeft", {0x2A}},
    {"Backslash", {0x2B}},
    {"IntlHash", {0x2B}},
    {"Comma", {0x33}},
    {"Period", {0x34}},
    {"Slash", {0x35}},
    {"ShiftRight", {0x36}},
    {"NumpadMultiply", {0x37}},
    {"AltLeft", {0x38}},
    {"Space", {0x39}},
    {"CapsLock", {0x3A}},
    {"NumLock", {0x45}},
    {"ScrollLock", {0x46}},
    {"Numpad7", {0x47}},
    {"Numpad8", {0x48}},
    {"Numpad9", {0x49}},
    {"NumpadSubtract", {0x4A}},
    {"Numpad4", {0x4B}},
    {"Numpad5", {0x4C}},
    {"Numpad6", {0x4D}},
    {"NumpadAdd", {0x4E}},
    {"Numpad1", {0x4F}},
    {"Numpad2", {0x50}},
    {"Numpad3", {0x51}},
    {"Numpad0", {0x52}},
    {"NumpadDecimal", {0x53}},
    {"IntlBackslash", {0x56}},
    {"F11", {0x57}},
    {"F12", {0x58}},
    {"NumpadEnter", {0x1C, true}},
    {"ControlRight", {0x1D, true}},
    {"NumpadDivide", {0x35, true}},
    {"PrintScreen", {0x37, true}},
    {"AltRight", {0x38, true}},
    {"Home", {0x47, true}},
    {"ArrowUp", {0x48, true}},
    {"PageUp", {0x49, true}},
    {"ArrowLeft", {0x4B, true}},
    {"ArrowRight", {0x4D, true}},
    {"End", {0x4F, true}},
    {"ArrowDown", {0x50, true}},
    {"PageDown", {0x51, true}},
    {"Insert", {0x52, true}},
    {"Delete", {0x53, true}},
    {"MetaLeft", {0x5B, true}},
    {"OSLeft", {0x5B, true}},
    {"MetaRight", {0x5C, true}},
    {"OSRight", {0x5C, true}},
    {"ContextMenu", {0x5D, true}},
    {"Pause", {0, false, true}},
};

std::vector<PcKey> held;  // keys pressed in the page and not released yet
int heldButtons = 0;

}  // namespace

PcKey KeyFromDomCode(std::string_view code) {
  // Indexed by letter, since make codes follow the rows of the keyboard and not the alphabet: KeyA
  // takes entry 0, 0x1E.
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return {kLetters[code[3] - 'A']};
  // The digit row ends with 0, so Digit1 is 0x02, Digit9 is 0x0A and Digit0 is 0x0B.
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return {uint8_t(code[5] == '0' ? 0x0B : 0x02 + (code[5] - '1'))};
  // F1 to F10 are consecutive: F10 gives 0x3B + 9 = 0x44. F11 and F12 come out as 11 and 12, fail
  // the range test and are found in the table below.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    const int n = code.size() == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
    if (code[1] != '0' && n >= 1 && n <= 10) return {uint8_t(0x3B + n - 1)};
  }
  for (const CodeKey& k : kCodes)
    if (k.code == code) return k.key;
  return {};
}

int DomTypedChar(PcKey key, std::string_view domKey, DomModifiers mods) {
  namespace kb = platform::keyboard;
  if (!IsMainBlockKey(key)) return kb::kNoChar;
  // Without this, a character typed with AltGr on a system that reports Ctrl as well would take
  // the Ctrl branch and lose its own code.
  const bool ctrl = mods.ctrl && !mods.altGraph, alt = mods.alt && !mods.altGraph;
  size_t length = 0;
  const char32_t c = DecodeUtf8(domKey, &length);
  // True only when one character uses up the whole text: "a" does, "Dead" leaves three bytes over.
  const bool single = length > 0 && length == domKey.size();
  // The mask gives both cases the same code: c (0x63) and C (0x43) become 3.
  if (ctrl) {
    // Ctrl with a letter of the layout is its control character; the rest is the BIOS's.
    if (single && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) return int(c & 0x1F);
    return kb::kNoChar;
  }
  if (alt) return kb::kNoChar;
  if (!single) return kb::kNothing;  // "Dead", "Unidentified", a composed sequence
  const int cp = ToCp437(c);
  return cp >= 0 ? cp : kb::kNothing;
}

bool HandleDomKey(std::string_view code, std::string_view domKey, bool down, DomModifiers mods) {
  const PcKey key = KeyFromDomCode(code);
  if (!key.Valid()) return false;
  const auto at = std::find(held.begin(), held.end(), key);
  if (down) {
    // A repeated press is sent again but listed once, so ReleaseDomInput releases the key once.
    if (at == held.end()) held.push_back(key);
    if (IsModifierKey(key) || !IsMainBlockKey(key))
      SendPcKey(key, true);
    else
      SendPcKey(key, true, DomTypedChar(key, domKey, mods));
  } else {
    // The release is sent even for a key that is not listed, for instance one pressed before
    // ForgetDomInput.
    if (at != held.end()) held.erase(at);
    SendPcKey(key, false);
  }
  return true;
}

void ReleaseDomInput() {
  // Newest first, as fingers leave the keys.
  while (!held.empty()) {
    const PcKey key = held.back();
    held.pop_back();
    SendPcKey(key, false);
  }
  if (heldButtons != 0) HandleDomButtons(0);
}

void ForgetDomInput() {
  held.clear();
  heldButtons = 0;
}

void HandleDomPointer(int x, int y, int w, int h, int screenW, int screenH) {
  // Keeps the divisions below from a zero size. They scale in 64 bits, so the product cannot
  // overflow an int: x 320 on a canvas 640 wide becomes 160 on a screen 320 wide. MovePointerTo
  // clamps points outside the screen.
  if (w < 1 || h < 1 || screenW < 1 || screenH < 1) return;
  // The canvas may still show the previous mode's picture: its pixel maps onto the screen now.
  const int sx = int(int64_t(x) * screenW / w), sy = int(int64_t(y) * screenH / h);
  MovePointerTo(sx, sy, screenW, screenH);
}

void HandleDomButtons(int buttons) {
  // Only the three low bits are kept; further buttons are dropped.
  heldButtons = buttons & 7;
  platform::mouse::HostButtons(uint8_t(heldButtons));
}

void HandleDomWheel(int steps) {
  if (steps != 0) platform::mouse::HostWheel(steps);
}

}  // namespace modexkit::host
