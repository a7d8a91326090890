/// \file
/// ZFBIOS: the per-frame keyboard input record, an optional own keyboard interrupt, the timer
/// interrupt and PC speaker, and the mouse with its own pointer position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modexkit/platform/interrupts.h"
#include "modexkit/platform/memory.h"

/// ZFBIOS, the input, timer and sound unit.
namespace zfbios {

using ::modexkit::platform::FarPtr;
using ::modexkit::platform::Regs;

/// The unit's identification string.
constexpr const char* kUnitId = "*U:ZFBIOS__/v01.06:input_output_utils";

/// A procedure without arguments that the unit calls from an interrupt; nullptr is nil.
using FarProc = void (*)();

/// A length-prefixed string of at most N characters.
template <size_t N>
struct PString {
  uint8_t Length = 0;  ///< characters in use
  char Chars[N] = {};  ///< the characters, Length of them valid
  /// The characters in use.
  /// @return a view of the Length characters in use
  std::string_view View() const { return {Chars, Length}; }
  /// Replaces the contents with `s` cut to N characters.
  /// @param s the new contents; characters past N are dropped
  void Assign(std::string_view s) {
    Length = uint8_t(s.size() < N ? s.size() : N);
    for (size_t i = 0; i < Length; ++i) Chars[i] = s[i];
  }
  /// Appends and cuts the result to N characters.
  /// @param c the character to add; dropped when N are in use
  void Append(char c) {
    if (Length < N) Chars[Length++] = c;
  }
  /// Removes the first character, if any.
  void DeleteFirst() {
    if (Length == 0) return;
    for (size_t i = 1; i < Length; ++i) Chars[i - 1] = Chars[i];
    --Length;
  }
  /// True when no character is in use.
  /// @return true when Length is 0
  bool Empty() const { return Length == 0; }
};

// ---- Keyboard interrupt handler state -------------------------------------------------

/// What the unit's keyboard interrupt knows, by key index: the scan code, plus 128 after an E0h
/// prefix; 127 is Pause. KeyDown says which keys are held at the moment it is read: a key
/// pressed and released between two reads (a tap within one frame) never shows there. Taps
/// come through ReadInput, which takes them one a call from the BIOS keyboard buffer.
struct KeyboardStateRec {
  uint8_t KeyDown[256];     ///< 1 while key index i is held
  uint8_t LastMake;         ///< key index of the last key pressed
  uint8_t HeldKey;          ///< key index of the last key pressed; 0 after any release
  uint8_t LastBreak;        ///< key index of the last key released
  uint8_t ScanHistory[16];  ///< the last 16 bytes read from port 60h, newest first
  uint8_t PauseSeen;        ///< 1 once the Pause sequence has arrived; installing clears it
};
/// Kept by KeyboardInterrupt while the unit's keyboard handler is installed.
extern KeyboardStateRec KeyboardState;

// ---- Input record ----------------------------------------------------------------------

/// The input record of one ReadInput: modifier and lock flags (0 or 1) and the keystroke taken.
struct InputStateRec {
  uint8_t Shift;       ///< AnyShift or CapsLock, or the character needs its key's shift level
  uint8_t Ctrl;        ///< a Ctrl key held, or a control character or Ctrl-only key arrived
  uint8_t Alt;         ///< an Alt key held, or an Alt key code or AltGr character arrived
  uint8_t LeftShift;   ///< left shift key held
  uint8_t RightShift;  ///< right shift key held
  uint8_t AnyShift;    ///< LeftShift or RightShift
  uint8_t CapsLock;    ///< Caps Lock on
  uint8_t ScrollLock;  ///< Scroll Lock on
  uint8_t NumLock;     ///< Num Lock on
  uint8_t Gray;        ///< the key belongs to the numeric keypad or the gray block
  uint8_t LeftCtrl;    ///< left Ctrl held
  uint8_t RightCtrl;   ///< right Ctrl held
  uint8_t LeftAlt;     ///< left Alt held
  uint8_t RightAlt;    ///< right Alt (AltGr) held
  uint8_t KeyCode;     ///< key code of the keystroke taken: key cap, cursor 1..10, F1..F10 14..23; 0 none
  uint8_t KeyChar;     ///< raw byte of the keystroke taken: its character, or its scan code if it has none
  PString<4> KeyName;  ///< the KeyCode character followed by "g", "a", "c", "s" for Gray, Alt, Ctrl, Shift
};
/// The input record that ReadInput refreshes, once per frame.
extern InputStateRec InputState;

/// Names of the InputStateRec::KeyCode values that are not the key cap's own character. A key
/// with a printed character gives that character: upper-case letters 'A'..'Z', digits '0'..'9'
/// and punctuation as on a German key cap ('+', '-', ',', '.'; '*' and '/' from the keypad).
namespace keycode {
constexpr uint8_t kNone = 0;        ///< no keystroke, or one without a code
constexpr uint8_t kUp = 1;          ///< cursor up
constexpr uint8_t kDown = 2;        ///< cursor down
constexpr uint8_t kLeft = 3;        ///< cursor left
constexpr uint8_t kRight = 4;       ///< cursor right
constexpr uint8_t kPageUp = 5;      ///< Page Up
constexpr uint8_t kPageDown = 6;    ///< Page Down
constexpr uint8_t kHome = 7;        ///< Home
constexpr uint8_t kEnd = 8;         ///< End
constexpr uint8_t kInsert = 9;      ///< Insert
constexpr uint8_t kDelete = 10;     ///< Delete
constexpr uint8_t kEnter = 13;      ///< Enter, on the main block or the keypad
constexpr uint8_t kF1 = 14;         ///< F1; F2..F10 follow in order up to kF10
constexpr uint8_t kF2 = 15;         ///< F2
constexpr uint8_t kF3 = 16;         ///< F3
constexpr uint8_t kF4 = 17;         ///< F4
constexpr uint8_t kF5 = 18;         ///< F5
constexpr uint8_t kF6 = 19;         ///< F6
constexpr uint8_t kF7 = 20;         ///< F7
constexpr uint8_t kF8 = 21;         ///< F8
constexpr uint8_t kF9 = 22;         ///< F9
constexpr uint8_t kF10 = 23;        ///< F10
constexpr uint8_t kBackspace = 26;  ///< Backspace
constexpr uint8_t kEscape = 27;     ///< Escape
constexpr uint8_t kTab = 28;        ///< Tab
constexpr uint8_t kSpace = 32;      ///< the space bar
constexpr uint8_t kUmlautA = 142;   ///< the Ä key
constexpr uint8_t kUmlautO = 153;   ///< the Ö key
constexpr uint8_t kUmlautU = 154;   ///< the Ü key
constexpr uint8_t kSharpS = 225;    ///< the ß key
}  // namespace keycode

// Settings.
extern uint8_t StarShiftPlus;  ///< Shift + asterisk gives the plus key's code
extern uint8_t KeyChain;       ///< the keyboard handler calls the previous vector-9 handler
extern uint8_t KeyCallbackOn;  ///< the keyboard handler calls the key callback
extern uint8_t KeyOwnScan;     ///< the keyboard handler does its own scan-code processing

/// Synthetic keystrokes that ReadInput hands out before it reads the keyboard again.
extern PString<255> KeyCommands;

/// Takes at most one keystroke into InputState; returns the new KeyCode. A safe point.
/// @return InputState.KeyCode after the call: the key code of the keystroke taken, 0 when
///         there was none
uint8_t ReadInput();

/// Unit start-up: answers the identification protocol and chains the exit hook.
void InputInit();
/// Unchains the exit hook, removes the timer and keyboard handlers, switches the speaker off
/// and gives the mouse driver its previous event handler back.
void InputExit();

// ---- Timer and speaker -----------------------------------------------------------------

extern uint8_t TimerChain;   ///< the timer handler calls the previous vector-8 handler
extern uint16_t TimerCount;  ///< countdown to the previous handler's next turn
extern uint32_t TimerStep;   ///< PIT divisor in use; 0x10000 for the standard rate
extern uint8_t SpeakerOn;    ///< the speaker was last switched on

/// Installs TimerInterrupt at vector 8 with `Tick` called at 1193182 / `Divisor` Hz (0 = 65536);
/// Mode 2 sets the vector directly, other non-zero modes through DOS, Mode 0 removes it.
/// @param Tick procedure called on every timer tick, nullptr for none
/// @param Divisor PIT channel 0 divisor: ticks at 1193182 / Divisor Hz, 0 standing for 65536 (18.2 Hz)
/// @param Mode 0 removes the handler, 2 sets the vector directly, any other value through DOS
void SetTimerHandler(FarProc Tick, uint16_t Divisor, uint8_t Mode);
/// Programs PIT channel 0 as a rate generator with `Divisor` (0 = 65536), interrupts held off.
/// @param Divisor PIT channel 0 divisor, 0 standing for 65536
void SetTimerRate(uint16_t Divisor);
/// Switches the speaker gate and data bits of port 61h on or off and sets the mode of PIT channel 2.
/// On: writes 90h to port 43h (channel 2, low byte only, mode 0: one level, no tone), then sets
/// bits 0 and 1 of port 61h. Off: clears bits 0 and 1 of port 61h, then writes B6h to port 43h
/// (channel 2, low then high byte, mode 3: square wave). It writes no count: for a tone of
/// f Hz, after SpeakerSwitch(true) write B6h to port 43h and the count 1193182 / f to port 42h,
/// low byte then high byte (see @ref getting_started and modexkit/pc/ports.h).
/// @param On true: gate and speaker data on; false: both off
void SpeakerSwitch(bool On);
/// The vector-8 handler: calls the tick procedure and the previous handler at the standard rate.
/// @param r the registers of the interrupt, preserved
void TimerInterrupt(Regs& r);

// ---- Mouse -----------------------------------------------------------------------------

extern uint8_t MouseFound;  ///< a mouse driver answered the reset
extern uint8_t MouseWheel;  ///< the driver has the wheel extension
///@{
/// Lower limits of the accumulators, in mickeys.
extern int16_t MouseMinX, MouseMinY, MouseMinZ;
///@}
///@{
/// Upper limits of the accumulators, in mickeys.
extern int16_t MouseMaxX, MouseMaxY, MouseMaxZ;
///@}
///@{
/// Position in the caller's units: accumulator divided by its divisor (Z: the wheel).
extern uint16_t MouseX, MouseY, MouseZ;
///@}
///@{
/// Motion summed up in mickeys, clamped to the limits.
extern int32_t MouseAccX, MouseAccY, MouseAccZ;
///@}
///@{
/// Button held at the last event.
extern uint8_t MouseLeft, MouseRight, MouseMiddle;
///@}
extern uint8_t MouseWheelSeen;  ///< an event has reported wheel movement
extern uint8_t MouseAnyButton;  ///< any button held at the last event
extern uint8_t MouseChanged;    ///< set by every accepted event; only the program clears it
extern uint16_t MouseUserMask;  ///< event condition bits that call MouseUserHook
extern uint16_t MouseEvents;    ///< condition bits of all accepted events, or-ed; only the program clears it
extern FarProc MouseUserHook;   ///< called after an event whose bits meet MouseUserMask
///@{
/// Mickeys per unit of position (0 counts as 1).
extern uint16_t MouseDivX, MouseDivY, MouseDivZ;
///@}

/// Resets the mouse driver, detects the wheel extension and installs MouseHandler; returns MouseFound.
/// @return true when a mouse driver answered the reset (MouseFound)
bool MouseInit();
/// Sets the X and Y limits to the range X1..X2, Y1..Y2 in the caller's units; an accumulator
/// outside its new range moves to the middle.
/// @param X1 least MouseX
/// @param Y1 least MouseY
/// @param X2 greatest MouseX
/// @param Y2 greatest MouseY
void SetMouseRange(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
/// Gives the driver the event handler at far address `Handler` for the events in `Mask`; kNil or
/// Mask 0 gives back the handler that the first swap replaced.
/// @param Handler far address of the new event handler (an EntryPoint), or kNil
/// @param Mask the driver's event condition bits the handler is called for
void SwapMouseHandler(FarPtr Handler, uint8_t Mask);
/// The driver's event handler: takes buttons, wheel and motion into the mouse state.
/// @param r the driver's registers of the event, left unchanged: condition bits in AX, buttons
///        in BL, wheel steps in BH (signed), motion in mickeys in SI and DI
void MouseHandler(Regs& r);

// ---- Keyboard interrupt ----------------------------------------------------------------

/// Installs KeyboardInterrupt at vector 9 with `Callback` for every key event (nil switches
/// KeyCallbackOn off); Mode 2 sets the vector directly, others through DOS, Mode 0 removes it.
/// @param Callback procedure called on every key event, nullptr for none
/// @param Mode 0 removes the handler, 2 sets the vector directly, any other value through DOS
void SetKeyboardHandler(FarProc Callback, uint8_t Mode);
/// Reads vector `Vector` straight from the vector table.
/// @param Vector interrupt number, 0..255
/// @param Handler receives the vector's far address
void GetVectorDirect(uint8_t Vector, FarPtr& Handler);
/// Writes vector `Vector` straight into the vector table, interrupts held off.
/// @param Vector interrupt number, 0..255
/// @param Handler the far address to store
void SetVectorDirect(uint8_t Vector, FarPtr Handler);
/// The vector-9 handler: keeps KeyboardState from port 60h and chains the previous handler.
/// @param r the registers of the interrupt, preserved
void KeyboardInterrupt(Regs& r);

}  // namespace zfbios
