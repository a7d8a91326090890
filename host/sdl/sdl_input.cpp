#include "sdl_input.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "host_internal.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

// SDL's physical key positions (USB usage) as set-1 make codes.
PcKey FromScancode(SDL_Scancode sc) {
  // Indexed by distance from A, as SDL numbers the letters alphabetically: C is two past A and
  // takes the third entry, 0x2E.
  static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // SDL numbers the keypad digits 1 to 9 and then 0, so the entry for 0 stands last.
  static constexpr uint8_t kPadDigits[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return {kLetters[sc - SDL_SCANCODE_A]};
  // Here too 0 follows 9: it is nine past 1 and becomes 0x02 + 9 = 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return {uint8_t(0x02 + (sc - SDL_SCANCODE_1))};
  // F10 ends this run at 0x3B + 9 = 0x44. F11 and F12 do not continue it and have their own cases
  // below.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return {uint8_t(0x3B + (sc - SDL_SCANCODE_F1))};
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) return {kPadDigits[sc - SDL_SCANCODE_KP_1]};
  switch (sc) {
    case SDL_SCANCODE_RETURN:
      return {0x1C};
    case SDL_SCANCODE_ESCAPE:
      return {0x01};
    case SDL_SCANCODE_BACKSPACE:
      return {0x0E};
    case SDL_SCANCODE_TAB:
      return {0x0F};
    case SDL_SCANCODE_SPACE:
      return {0x39};
    case SDL_SCANCODE_MINUS:
      return {0x0C};
    case SDL_SCANCODE_EQUALS:
      return {0x0D};
    case SDL_SCANCODE_LEFTBRACKET:
      return {0x1A};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {0x1B};
    case SDL_SCANCODE_BACKSLASH:
      return {0x2B};
    case SDL_SCANCODE_NONUSHASH:
      return {0x2B};
    case SDL_SCANCODE_SEMICOLON:
      return {0x27};
    case SDL_SCANCODE_APOSTROPHE:
      return {0x28};
    case SDL_SCANCODE_GRAVE:
      return {0x29};
    case SDL_SCANCODE_COMMA:
      return {0x33};
    case SDL_SCANCODE_PERIOD:
      return {0x34};
    case SDL_SCANCODE_SLASH:
      return {0x35};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {0x56};
    case SDL_SCANCODE_CAPSLOCK:
      return {0x3A};
    case SDL_SCANCODE_F11:
      return {0x57};
    case SDL_SCANCODE_F12:
      return {0x58};
    case SDL_SCANCODE_PRINTSCREEN:
      return {0x37, true};
    case SDL_SCANCODE_SCROLLLOCK:
      return {0x46};
    case SDL_SCANCODE_PAUSE:
      // Pause has no code here; the third value alone marks it.
      return {0, false, true};
    case SDL_SCANCODE_INSERT:
      // The second value tells keys apart that share a code: Insert is 0x52 with it, keypad 0 is
      // 0x52 without.
      return {0x52, true};
    case SDL_SCANCODE_HOME:
      return {0x47, true};
    case SDL_SCANCODE_PAGEUP:
      return {0x49, true};
    case SDL_SCANCODE_DELETE:
      return {0x53, true};
    case SDL_SCANCODE_END:
      return {0x4F, true};
    case SDL_SCANCODE_PAGEDOWN:
      return {0x51, true};
    case SDL_SCANCODE_RIGHT:
      return {0x4D, true};
    case SDL_SCANCODE_LEFT:
      return {0x4B, true};
    case SDL_SCANCODE_DOWN:
      return {0x50, true};
    case SDL_SCANCODE_UP:
      return {0x48, true};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return {0x45};
    case SDL_SCANCODE_KP_DIVIDE:
      return {0x35, true};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {0x37};
    case SDL_SCANCODE_KP_MINUS:
      return {0x4A};
    case SDL_SCANCODE_KP_PLUS:
      return {0x4E};
    case SDL_SCANCODE_KP_ENTER:
      return {0x1C, true};
    case SDL_SCANCODE_KP_PERIOD:
      return {0x53};
    case SDL_SCANCODE_LCTRL:
      return {0x1D};
    case SDL_SCANCODE_LSHIFT:
      return {0x2A};
    case SDL_SCANCODE_LALT:
      return {0x38};
    case SDL_SCANCODE_LGUI:
      return {0x5B, true};
    case SDL_SCANCODE_RCTRL:
      return {0x1D, true};
    case SDL_SCANCODE_RSHIFT:
      return {0x36};
    case SDL_SCANCODE_RALT:
      return {0x38, true};
    case SDL_SCANCODE_RGUI:
      return {0x5C, true};
    case SDL_SCANCODE_APPLICATION:
      return {0x5D, true};
    default:
      return {};
  }
}

// The last pointer position in emulated pixels, kept for RecordMouse.
int pointerX = 0, pointerY = 0;

// A key of the main block is recorded once its typed text has arrived (or cannot any more),
// with that character only where the headless keyboard would type another.
struct PendingPress {
  bool active = false;
  std::string name;
  // The character sent with the press, replaced in TextEvent once text has been attached to it.
  int typed = platform::keyboard::kNoChar;
  // What the layout alone gives for this key name; FlushPress compares typed with it.
  int layoutTypes = kLayoutDecides;
} pendingPress;

void Record(const std::string& action) { RecordInput(action); }

// Safe to call with nothing pending, so handlers call it without asking before they pass on or
// record anything else.
void FlushPress() {
  if (!pendingPress.active) return;
  pendingPress.active = false;
  // The press is written down with its character now; text that comes later must not change
  // it on the way to the program either.
  platform::keyboard::CloseText();
  // With typed and layoutTypes both 97 the line is just "down" and the key's name; had the text
  // changed typed to 65, the suffix for 65 would follow.
  const bool same = pendingPress.typed == pendingPress.layoutTypes;
  Record("down " + pendingPress.name + (same ? std::string() : TypedSuffix(pendingPress.typed)));
}

// The newest key press, for the typed text that follows it.
struct LastPress {
  // Kept apart from pendingPress because TextEvent still compares with it after a flush.
  SDL_Keycode sym = 0;
  bool ctrlOrAlt = false;
} lastPress;

// Folds ASCII only: std::tolower is not defined for arbitrary values beyond the range of unsigned
// char.
char32_t Fold(char32_t c) { return c < 128 ? char32_t(std::tolower(int(c))) : c; }

void KeyEvent(const SDL_KeyboardEvent& e) {
  PcKey key = FromScancode(e.keysym.scancode);
  if (!key.Valid()) return;
  // The earlier press must be recorded and its text closed before this key is sent, or text meant
  // for one key could reach the other.
  FlushPress();
  bool down = e.type == SDL_KEYDOWN;
  // Releases, modifiers and keys outside the main block wait for no text, so they are sent and
  // recorded at once. SDL's auto-repeat comes as further key-down events and is treated like a
  // first press.
  if (!down || IsModifierKey(key) || !IsMainBlockKey(key)) {
    SendPcKey(key, down);
    Record((down ? "down " : "up ") + NameOfKey(key, KeyLayout()));
    return;
  }
  // Keys of the main block take their character from the text the layout produces next. The
  // key's own symbol stands in when no text follows (a dead key pressed alone); Ctrl+letter
  // is the letter's control character; plain Alt combinations are the BIOS's to translate.
  SDL_Keymod mod = SDL_Keymod(e.keysym.mod);
  bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, shift = mod & KMOD_SHIFT;
  SDL_Keycode sym = e.keysym.sym;
  int typed = platform::keyboard::kNoChar;
  // Ctrl+C gives 'c' - 'a' + 1 = 3. Alt with any key, or Ctrl with a non-letter, otherwise leaves
  // kNoChar.
  if (ctrl && sym >= 'a' && sym <= 'z') {
    typed = int(sym - 'a' + 1);
  } else if (!ctrl && !alt) {
    // A plain key starts from kNothing, which stays when its symbol yields no character, as with a
    // shifted digit; the text event then has to supply it.
    typed = platform::keyboard::kNothing;
    // Unicode ends below 0x110000. SDL's codes for keys without a character have a high bit set
    // and lie above that.
    if (sym > 0 && sym < 0x110000) {
      char32_t c = char32_t(sym);
      // Shift and Caps Lock cancel each other: with exactly one of them 'a' (97) becomes 65, with
      // both it stays 97.
      bool upper = shift != bool(mod & KMOD_CAPS);
      if (c >= U'a' && c <= U'z')
        typed = int(upper ? c - 32 : c);
      else if (!shift && ToCp437(c) >= 0)
        typed = ToCp437(c);
    }
  }
  lastPress = {sym, ctrl || alt};
  // The press does not wait for its text; TextEvent attaches a better character afterwards through
  // AttachText.
  SendPcKey(key, true, typed, true);
  const std::string name = NameOfKey(key, KeyLayout());
  // Set after FlushPress has dealt with the earlier press, as there is room for a single one.
  pendingPress = {true, name, typed, LayoutTypes(name)};
}

void TextEvent(const SDL_TextInputEvent& e) {
  char32_t ch = DecodeUtf8(e.text);
  int c = ToCp437(ch);
  if (c < 0) return;
  // With Ctrl or Alt held, text equal to the key's own symbol is a combination, not a
  // character (AltGr and Ctrl+Alt produce other characters).
  if (lastPress.ctrlOrAlt && lastPress.sym > 0 && lastPress.sym < 0x110000 &&
      Fold(ch) == Fold(char32_t(lastPress.sym)))
    return;
  // The record changes only when the keyboard accepted the text, so that it matches what the
  // program gets. For Shift+2 typing a quotation mark, typed goes from kNothing to 34.
  if (platform::keyboard::AttachText(uint8_t(c)) && pendingPress.active) pendingPress.typed = c;
}

// One bit for each button in the mouse state; a button without one gives 0, which leaves that
// state unchanged when set or cleared.
uint8_t ButtonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

// Window pixel to screen pixel of the emulated picture; recorded as a script places it.
void PointerFromWindow(int wx, int wy, const ViewGeometry& view) {
  FlushPress();
  // A picture without width or height would otherwise divide by zero.
  int w = view.w > 0 ? view.w : 1, h = view.h > 0 ? view.h : 1;
  // The product is taken in 64 bits so that it cannot overflow. With view.x 100, view.w 640 and
  // srcW 320, window x 420 becomes 320 * 320 / 640 = 160.
  int sx = int((int64_t(wx - view.x) * view.srcW) / w);
  int sy = int((int64_t(wy - view.y) * view.srcH) / h);
  // std::clamp needs an upper bound not below the lower one, so an empty picture leaves the
  // pointer where it was.
  if (view.srcW < 1 || view.srcH < 1) return;
  // A pointer over the bars or beyond them sticks to the nearest edge of the picture.
  sx = std::clamp(sx, 0, view.srcW - 1);
  sy = std::clamp(sy, 0, view.srcH - 1);
  MovePointerTo(sx, sy, view.srcW, view.srcH);
  pointerX = sx;
  pointerY = sy;
}

void RecordMouse() {
  // The script words cover left and right. The middle bit is masked off, since left with middle,
  // 5, would match no case and read "none". The state is read here, so the buttons must be updated
  // before the call.
  const uint8_t b = platform::mouse::HostButtonState() & 3;
  Record("mouse " + std::to_string(pointerX) + " " + std::to_string(pointerY) + " " +
         (b == 3   ? "both"
          : b == 1 ? "left"
          : b == 2 ? "right"
                   : "none"));
}

// The controllers open now, by their joystick instance, with the state they reported last.
struct OpenPad {
  // Owned by this entry: opened in PadAdded, closed in PadRemoved.
  SDL_GameController* controller = nullptr;
  PadState state;
};
// Keyed by instance id, which stays with a pad while it is connected; a device index can shift as
// others come and go.
std::map<SDL_JoystickID, OpenPad> openPads;

GamepadControl FromSdlButton(uint8_t button, bool& known) {
  known = true;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadControl::A;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadControl::B;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadControl::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadControl::Y;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadControl::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadControl::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadControl::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadControl::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadControl::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadControl::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadControl::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadControl::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadControl::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadControl::Right;
    default:  // the guide button, paddles, touchpad: nothing
      // The control returned with known false is a filler that PadChanged does not use.
      known = false;
      return GamepadControl::A;
  }
}

void PadAdded(int deviceIndex) {
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  if (openPads.count(id)) {
    // SDL counts the opens of a controller, so this gives back the extra one and leaves the first
    // in use.
    SDL_GameControllerClose(c);  // opened twice counts once
    return;
  }
  openPads[id].controller = c;
}

void PadRemoved(SDL_JoystickID id) {
  const auto at = openPads.find(id);
  if (at == openPads.end()) return;
  FlushPress();
  // The pad's keys are released before its entry goes; afterwards PadChanged ignores events with
  // this id.
  ReleasePad(int(id));
  SDL_GameControllerClose(at->second.controller);
  openPads.erase(at);
}

void PadChanged(SDL_JoystickID id, const SDL_Event& e) {
  const auto at = openPads.find(id);
  if (at == openPads.end()) return;
  // An event carries one changed control, while HandlePadState takes the whole state, so the
  // changes are gathered here.
  PadState& s = at->second.state;
  if (e.type == SDL_CONTROLLERAXISMOTION) {
    switch (e.caxis.axis) {
      case SDL_CONTROLLER_AXIS_LEFTX:
        s.leftX = e.caxis.value;
        break;
      case SDL_CONTROLLER_AXIS_LEFTY:
        s.leftY = e.caxis.value;
        break;
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        s.leftTrigger = e.caxis.value;
        break;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        s.rightTrigger = e.caxis.value;
        break;
      default:
        return;  // the right stick presses nothing
    }
  } else {
    bool known = false;
    const GamepadControl c = FromSdlButton(e.cbutton.button, known);
    if (!known) return;
    if (e.type == SDL_CONTROLLERBUTTONDOWN)
      s.buttons |= PadBit(c);
    else
      s.buttons &= ~PadBit(c);
  }
  FlushPress();
  HandlePadState(int(id), s);
}

}  // namespace

void StartGamepads() {
  static bool started = false;
  if (started) return;
  // Set before the attempt, so a failed start is not repeated.
  started = true;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool IsGamepadEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      return true;
    case SDL_WINDOWEVENT:
      // Matches the one window event HandleSdlInputEvent uses; the other window events are no
      // input.
      return event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    default:
      return false;
  }
}

// The last press of a batch may have no later event to flush it.
void FlushInputRecord() { FlushPress(); }

bool HandleSdlInputEvent(const SDL_Event& event, const ViewGeometry& view) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      KeyEvent(event.key);
      return true;
    case SDL_TEXTINPUT:
      TextEvent(event.text);
      return true;
    case SDL_MOUSEMOTION:
      // The position is updated first, because RecordMouse writes the stored one.
      PointerFromWindow(event.motion.x, event.motion.y, view);
      RecordMouse();
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The pointer moves before the button changes, so the click happens where the event says.
      PointerFromWindow(event.button.x, event.button.y, view);
      uint8_t bit = ButtonBit(event.button.button);
      uint8_t b = platform::mouse::HostButtonState();
      // With left held (1), pressing right gives 3, recorded as "both"; letting go of left then
      // leaves 2, "right".
      b = event.type == SDL_MOUSEBUTTONDOWN ? uint8_t(b | bit) : uint8_t(b & ~bit);
      platform::mouse::HostButtons(b);
      RecordMouse();
      return true;
    }
    case SDL_MOUSEWHEEL: {
      // Under flipped scrolling SDL reports the opposite sign, which is undone here. A step of 1
      // away from the user is then passed on and recorded as -1.
      int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      // The wheel extension counts towards the user as positive.
      if (y != 0) {
        FlushPress();
        platform::mouse::HostWheel(-y);
        Record("wheel " + std::to_string(-y));
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For this event which is a device index; for the other controller events it is the instance
      // id that openPads uses.
      PadAdded(event.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      PadRemoved(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      PadChanged(event.cbutton.which, event);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      PadChanged(event.caxis.which, event);
      return true;
    case SDL_WINDOWEVENT:
      // A pad's buttons let go in another window never reach this one.
      if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return false;
      // The waiting press is recorded before the pads let go of their keys, as in PadRemoved.
      FlushPress();
      ReleaseAllPads();
      return true;
    default:
      return false;
  }
}

}  // namespace modexkit::host
