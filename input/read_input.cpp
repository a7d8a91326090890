// ReadInput: the per-frame input record from the BIOS keyboard flags and buffer, with key
// codes folded to the key caps of a German keyboard.
#include "zfbios_internal.h"
#include "modexkit/zfbios.h"
#include "platform_internal.h"

namespace zfbios {

using platform::BiosData;
namespace bda = platform::bda;

InputStateRec InputState{};
uint8_t StarShiftPlus = 1;
PString<255> KeyCommands;

namespace {

// Key code of Alt with scan codes 10h..32h (letter positions).
const char AltLetterKeys[35] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '.', '.',
                                '.', '.', 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', '.',
                                '.', '.', '.', '.', 'Z', 'X', 'C', 'V', 'B', 'N', 'M'};
// Key code of Alt with scan codes 78h..83h (digit row).
const uint8_t AltDigitKeys[12] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 225, 39};
// Key code of Ctrl with scan codes 73h..77h (cursor keys).
const uint8_t CtrlCursorKeys[5] = {3, 4, 8, 6, 7};
// Key cap of characters 33..41 (shifted digit row).
const char ShiftDigitKeys[9] = {'1', '2', '#', '4', '5', '6', '\'', '8', '9'};
// Key code of scan codes 47h..53h (keypad and cursor block).
const uint8_t PadKeys[13] = {7, 1, 5, 0, 3, 0, 4, 0, 8, 2, 6, 9, 10};
// Accented vowels that ReadInput folds to PlainVowels, the plain capital of each.
const uint8_t AccentedVowels[10] = {160, 130, 161, 162, 163, 133, 138, 141, 149, 151};
// Entries pair up by index with AccentedVowels: 130 stands at index 1 there and becomes 'E'.
const char PlainVowels[10] = {'A', 'E', 'I', 'O', 'U', 'A', 'E', 'I', 'O', 'U'};

// A second name for the same record, so the helpers below write straight into what the caller
// reads.
InputStateRec& S = InputState;

// Keys without a character (c is 0 or E0h), by scan byte.
uint8_t ExtendedKey(uint8_t s) {
  if (s == 0x0F) return S.Ctrl ? 79 : 28;
  if (s >= 0x10 && s <= 0x32) {
    S.Alt = 1;
    return uint8_t(AltLetterKeys[s - 0x10]);
  }
  if (s >= 0x3B && s <= 0x44) return uint8_t(s - 45);
  if (s >= 0x47 && s <= 0x53) return PadKeys[s - 0x47];
  if (s >= 0x54 && s <= 0x5D) {
    S.Shift = 1;
    return uint8_t(s - 70);
  }
  if (s >= 0x5E && s <= 0x67) {
    S.Ctrl = 1;
    return uint8_t(s - 80);
  }
  if (s >= 0x68 && s <= 0x71) {
    S.Alt = 1;
    return uint8_t(s - 90);
  }
  if (s >= 0x73 && s <= 0x77) {
    S.Ctrl = 1;
    return CtrlCursorKeys[s - 0x73];
  }
  if (s >= 0x78 && s <= 0x83) {
    S.Alt = 1;
    return AltDigitKeys[s - 0x78];
  }
  switch (s) {
    case 0x84:
      S.Ctrl = 1;
      return 5;
    case 0x92:
      S.Ctrl = 1;
      return 9;
    case 0x93:
      S.Ctrl = 1;
      return 10;
    case 0xA2:
      S.Alt = 1;
      return 9;
    case 0xA3:
      S.Alt = 1;
      return 10;
    default:
      return 0;
  }
}

// Keys with a character, by character byte c (scan byte s).
uint8_t CharacterKey(uint8_t c, uint8_t s) {
  auto with = [](uint8_t& flag, uint8_t k) {
    flag = 1;
    return k;
  };
  if ((c >= 1 && c <= 7) || c == 11 || c == 12 || (c >= 14 && c <= 20) || (c >= 22 && c <= 26))
    return with(S.Ctrl, uint8_t(c + 64));
  if (c >= 33 && c <= 41) return uint8_t(ShiftDigitKeys[c - 33]);
  if (c >= 97 && c <= 122) return uint8_t(c - 32);
  switch (c) {
    case 8:
      return S.Ctrl ? 72 : 26;
    case 9:
      return S.Ctrl ? 73 : 28;
    case 10:
      return s == 0x1C ? 13 : with(S.Ctrl, 74);
    case 13:
      return S.Ctrl ? 77 : 13;
    case 21:
      return S.Ctrl ? 85 : 51;
    case 28:
      return with(S.Ctrl, 35);
    case 29:
      return with(S.Ctrl, 43);
    case 30:
      return with(S.Ctrl, 54);
    case 31:
      return with(S.Ctrl, 225);
    case 42:
      return S.AnyShift && StarShiftPlus ? 43 : 42;
    case 47:
      return S.Gray ? 47 : 55;
    case 58:
      return with(S.Shift, 46);
    case 59:
      return with(S.Shift, 44);
    case 60:
      return 60;
    case 61:
      return with(S.Shift, 48);
    case 62:
      return with(S.Shift, 60);
    case 63:
      return with(S.Shift, 225);
    case 64:
      return with(S.Alt, 81);
    case 91:
      return with(S.Alt, 56);
    case 92:
      return with(S.Alt, 225);
    case 93:
      return with(S.Alt, 57);
    case 95:
      return with(S.Shift, 45);
    case 96:
      return with(S.Shift, 39);
    case 123:
      return with(S.Alt, 55);
    case 124:
      return with(S.Alt, 60);
    case 125:
      return with(S.Alt, 48);
    case 126:
      return with(S.Alt, 43);
    case 127:
      return with(S.Ctrl, 26);
    case 129:
      return 154;
    case 132:
      return 142;
    case 148:
      return 153;
    case 142:
    case 153:
    case 154:
      return with(S.Shift, c);
    case 230:
      return with(S.Alt, 77);
    case 248:
      return with(S.Shift, 94);
    case 252:
      return with(S.Alt, 51);
    case 253:
      return with(S.Alt, 50);
    default:
      return c;
  }
}

// One synthetic keystroke out of KeyCommands.
uint8_t CommandKey() {
  S.AnyShift = S.Alt = S.LeftAlt = S.RightAlt = S.Ctrl = S.LeftShift = S.RightShift = 0;
  S.CapsLock = S.ScrollLock = S.NumLock = S.LeftCtrl = S.RightCtrl = 0;
  while (!KeyCommands.Empty() && KeyCommands.Chars[0] >= 'a' && KeyCommands.Chars[0] <= 'z') {
    switch (KeyCommands.Chars[0]) {
      case 's':
        S.AnyShift = 1;
        break;
      case 'a':
        S.Alt = 1;
        break;
      case 'c':
        S.Ctrl = 1;
        break;
      case 'l':
        S.LeftShift = 1;
        break;
      case 'r':
        S.RightShift = 1;
        break;
      case 'g':
        S.Gray = 1;
        break;
      default:
        break;
    }
    KeyCommands.DeleteFirst();
  }
  uint8_t k = 0;
  if (!KeyCommands.Empty()) {
    k = uint8_t(KeyCommands.Chars[0]);
    KeyCommands.DeleteFirst();
  }
  if (S.AnyShift && !S.LeftShift && !S.RightShift) S.LeftShift = 1;
  S.AnyShift = S.LeftShift || S.RightShift;
  S.Shift = S.AnyShift;
  S.KeyChar = uint8_t(!S.Shift && k >= 'A' && k <= 'Z' ? k + 32 : k);
  return k;
}

}  // namespace

uint8_t ReadInput() {
  platform::SafePoint();
  platform::checks::KeysReadFromBios();
  uint16_t flags = platform::Peek16(BiosData(bda::kKbdFlags1));
  uint8_t f1 = uint8_t(flags), f2 = uint8_t(flags >> 8);
  uint8_t f3 = platform::Peek8(BiosData(bda::kKbdFlags3));
  S.CapsLock = (f1 >> 6) & 1;
  S.NumLock = (f1 >> 5) & 1;
  S.ScrollLock = (f1 >> 4) & 1;
  S.Gray = 0;
  uint8_t k = 0;
  if (!KeyCommands.Empty()) {
    k = CommandKey();
  } else {
    S.LeftShift = (f1 >> 1) & 1;
    S.RightShift = f1 & 1;
    S.Ctrl = (f1 >> 2) & 1;
    S.Alt = (f1 >> 3) & 1;
    S.LeftCtrl = (f1 & 0x04) && (f2 & 0x01);
    S.LeftAlt = (f1 & 0x08) && (f2 & 0x02);
    S.RightCtrl = (f3 >> 2) & 1;
    S.RightAlt = (f3 >> 3) & 1;
    S.AnyShift = S.LeftShift || S.RightShift;
    S.Shift = S.CapsLock || S.AnyShift;
    uint16_t head = platform::Peek16(BiosData(bda::kKbdHead));
    if (head == platform::Peek16(BiosData(bda::kKbdTail))) {
      S.KeyCode = 0;
      return 0;
    }
    uint16_t entry = platform::Peek16(BiosData(head));
    uint8_t c = uint8_t(entry), s = uint8_t(entry >> 8);
    uint16_t next = uint16_t(head + 2);
    if (next >= platform::Peek16(BiosData(bda::kKbdEnd))) next = platform::Peek16(BiosData(bda::kKbdStart));
    platform::Poke16(BiosData(bda::kKbdHead), next);
    if (entry == 0xF00E) {
      S.KeyChar = 0xF0;
      k = 26;
      S.Alt = 1;
    } else if (c == 0 || c == 0xE0) {
      S.KeyChar = s;
      S.Gray = s == 0xE0;
      k = ExtendedKey(s);
    } else {
      S.KeyChar = c;
      S.Gray = s == 0xE0 || s == 0x37 || (s >= 0x47 && s <= 0x53);
      k = CharacterKey(c, s);
    }
  }
  S.KeyCode = k;
  for (int p = 0; p < 10; ++p) {
    if (k == AccentedVowels[p]) {
      S.KeyCode = uint8_t(PlainVowels[p]);
      break;
    }
  }
  S.KeyName.Length = 0;
  if (k != 0) S.KeyName.Append(char(S.KeyCode));
  if (S.Gray) S.KeyName.Append('g');
  if (S.Alt) S.KeyName.Append('a');
  if (S.Ctrl) S.KeyName.Append('c');
  if (S.Shift) S.KeyName.Append('s');
  return S.KeyCode;
}

namespace detail {
void ResetKeyboardRecord() {
  InputState = InputStateRec{};
  StarShiftPlus = 1;
  KeyCommands = PString<255>{};
}
}  // namespace detail

}  // namespace zfbios
