// ZFBIOS: the per-frame keyboard input record, an optional own keyboard interrupt, the timer
// interrupt and PC speaker, and the mouse with its own pointer position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modexkit/pc/interrupts.h"
#include "modexkit/pc/memory.h"

namespace zfbios {

using platform::FarPtr;
using platform::Regs;

constexpr const char* kUnitId = "*U:ZFBIOS__/v01.06:input_output_utils";

// A procedure without arguments that the unit calls from an interrupt; nullptr is nil.
using FarProc = void (*)();

// A length-prefixed string of at most N characters.
template <size_t N>
struct PString {
  uint8_t Length = 0;
  char Chars[N] = {};
  std::string_view View() const { return {Chars, Length}; }
  void Assign(std::string_view s) {
    Length = uint8_t(s.size() < N ? s.size() : N);
    for (size_t i = 0; i < Length; ++i) Chars[i] = s[i];
  }
  // Appends and cuts the result to N characters.
  void Append(char c) {
    if (Length < N) Chars[Length++] = c;
  }
  void DeleteFirst() {
    if (Length == 0) return;
    for (size_t i = 1; i < Length; ++i) Chars[i - 1] = Chars[i];
    --Length;
  }
  bool Empty() const { return Length == 0; }
};

// ---- Keyboard interrupt handler state -------------------------------------------------

struct KeyboardStateRec {
  uint8_t KeyDown[256];
  uint8_t LastMake;
  uint8_t HeldKey;
  uint8_t LastBreak;
  uint8_t ScanHistory[16];
  uint8_t PauseSeen;
};
extern KeyboardStateRec KeyboardState;

// ---- Input record ----------------------------------------------------------------------

struct InputStateRec {
  uint8_t Shift;
  uint8_t Ctrl;
  uint8_t Alt;
  uint8_t LeftShift;
  uint8_t RightShift;
  uint8_t AnyShift;
  uint8_t CapsLock;
  uint8_t ScrollLock;
  uint8_t NumLock;
  uint8_t Gray;
  uint8_t LeftCtrl;
  uint8_t RightCtrl;
  uint8_t LeftAlt;
  uint8_t RightAlt;
  uint8_t KeyCode;
  uint8_t KeyChar;
  PString<4> KeyName;
};
extern InputStateRec InputState;

// Settings.
extern uint8_t StarShiftPlus;  // Shift + asterisk gives the plus key's code
extern uint8_t KeyChain;       // the keyboard handler calls the previous vector-9 handler
extern uint8_t KeyCallbackOn;  // the keyboard handler calls the key callback
extern uint8_t KeyOwnScan;     // the keyboard handler does its own scan-code processing

// Synthetic keystrokes that ReadInput hands out before it reads the keyboard again.
extern PString<255> KeyCommands;

// Constant tables.
extern const char AltLetterKeys[35];
extern const uint8_t AltDigitKeys[12];
extern const uint8_t CtrlCursorKeys[5];
extern const char ShiftDigitKeys[9];
extern const uint8_t PadKeys[13];
extern const uint8_t AccentedVowels[10];
extern const char PlainVowels[10];

// Takes at most one keystroke into InputState; returns the new KeyCode. A safe point.
uint8_t ReadInput();

void InputInit();
void InputExit();

// ---- Timer and speaker -----------------------------------------------------------------

extern uint8_t TimerChain;   // the timer handler calls the previous vector-8 handler
extern uint16_t TimerCount;  // countdown to the previous handler's next turn
extern uint32_t TimerStep;   // PIT divisor in use; 0x10000 for the standard rate
extern uint8_t SpeakerOn;

void SetTimerHandler(FarProc Tick, uint16_t Divisor, uint8_t Mode);
void SetTimerRate(uint16_t Divisor);
void SpeakerSwitch(bool On);
void TimerInterrupt(Regs& r);

// ---- Mouse -----------------------------------------------------------------------------

extern uint8_t MouseFound;
extern uint8_t MouseWheel;
extern int16_t MouseMinX, MouseMinY, MouseMinZ;
extern int16_t MouseMaxX, MouseMaxY, MouseMaxZ;
extern uint16_t MouseX, MouseY, MouseZ;
extern int32_t MouseAccX, MouseAccY, MouseAccZ;
extern uint8_t MouseLeft, MouseRight, MouseMiddle;
extern uint8_t MouseWheelSeen;
extern uint8_t MouseAnyButton;
extern uint8_t MouseChanged;
extern uint16_t MouseUserMask;
extern uint16_t MouseEvents;
extern FarProc MouseUserHook;
extern uint16_t MouseDivX, MouseDivY, MouseDivZ;

bool MouseInit();
void SetMouseRange(int16_t X1, int16_t Y1, int16_t X2, int16_t Y2);
// Handler is the far address of an event handler (kNil for none).
void SwapMouseHandler(FarPtr Handler, uint8_t Mask);
void MouseHandler(Regs& r);

// ---- Keyboard interrupt ----------------------------------------------------------------

void SetKeyboardHandler(FarProc Callback, uint8_t Mode);
void GetVectorDirect(uint8_t Vector, FarPtr& Handler);
void SetVectorDirect(uint8_t Vector, FarPtr Handler);
void KeyboardInterrupt(Regs& r);

// Back to the values of program start (tests run several programs in one process).
void ResetInputUnit();

}  // namespace zfbios
