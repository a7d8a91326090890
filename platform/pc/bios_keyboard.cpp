#include "pc/bios_keyboard.h"

#include "modexkit/platform/ports.h"
#include "pc/bios_data.h"
#include "modexkit/platform/interrupts.h"
#include "pc/keyboard.h"
#include "runtime/checks.h"

namespace modexkit::platform::bios_keyboard {

namespace {

// Buffer words per make code, scan code high and character low; 0 stores nothing.
struct Translation {
  // Translate looks at alt before ctrl and at ctrl before shift, so with Ctrl and Alt both down
  // the alt word counts.
  uint16_t normal, shift, ctrl, alt;
};

// The enhanced (101/102-key) keyboard with the US layout.
constexpr Translation kTable[0x59] = {
    {0, 0, 0, 0},                      // 00
    {0x011B, 0x011B, 0x011B, 0x0100},  // Escape
    {0x0231, 0x0221, 0, 0x7800},       // 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},  // 2 @
    {0x0433, 0x0423, 0, 0x7A00},       // 3 #
    {0x0534, 0x0524, 0, 0x7B00},       // 4 $
    {0x0635, 0x0625, 0, 0x7C00},       // 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 6 ^
    {0x0837, 0x0826, 0, 0x7E00},       // 7 &
    {0x0938, 0x092A, 0, 0x7F00},       // 8 *
    {0x0A39, 0x0A28, 0, 0x8000},       // 9 (
    {0x0B30, 0x0B29, 0, 0x8100},       // 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // - _
    {0x0D3D, 0x0D2B, 0, 0x8300},       // = +
    {0x0E08, 0x0E08, 0x0E7F, 0xF00E},  // Backspace (Alt: the word the input unit knows)
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1071, 0x1051, 0x1011, 0x1000},  // q
    {0x1177, 0x1157, 0x1117, 0x1100},  // w
    {0x1265, 0x1245, 0x1205, 0x1200},  // e
    {0x1372, 0x1352, 0x1312, 0x1300},  // r
    {0x1474, 0x1454, 0x1414, 0x1400},  // t
    {0x1579, 0x1559, 0x1519, 0x1500},  // y
    {0x1675, 0x1655, 0x1615, 0x1600},  // u
    {0x1769, 0x1749, 0x1709, 0x1700},  // i
    {0x186F, 0x184F, 0x180F, 0x1800},  // o
    {0x1970, 0x1950, 0x1910, 0x1900},  // p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0, 0, 0, 0},                      // Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},  // a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},  // s
    {0x2064, 0x2044, 0x2004, 0x2000},  // d
    {0x2166, 0x2146, 0x2106, 0x2100},  // f
    {0x2267, 0x2247, 0x2207, 0x2200},  // g
    {0x2368, 0x2348, 0x2308, 0x2300},  // h
    {0x246A, 0x244A, 0x240A, 0x2400},  // j
    {0x256B, 0x254B, 0x250B, 0x2500},  // k
    {0x266C, 0x264C, 0x260C, 0x2600},  // l
    {0x273B, 0x273A, 0, 0x2700},       // ; :
    {0x2827, 0x2822, 0, 0x2800},       // ' "
    {0x2960, 0x297E, 0, 0x2900},       // ` ~
    {0, 0, 0, 0},                      // left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},  // x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},  // c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},  // v
    {0x3062, 0x3042, 0x3002, 0x3000},  // b
    {0x316E, 0x314E, 0x310E, 0x3100},  // n
    {0x326D, 0x324D, 0x320D, 0x3200},  // m
    {0x332C, 0x333C, 0, 0x3300},       // , <
    {0x342E, 0x343E, 0, 0x3400},       // . >
    {0x352F, 0x353F, 0, 0x3500},       // / ?
    {0, 0, 0, 0},                      // right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},  // keypad *
    {0, 0, 0, 0},                      // Alt
    {0x3920, 0x3920, 0x3920, 0x3920},  // Space
    {0, 0, 0, 0},                      // Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0, 0, 0, 0},                      // Num Lock
    {0, 0, 0, 0},                      // Scroll Lock
    {0x4700, 0x4737, 0x7700, 0},       // keypad 7 / Home
    {0x4800, 0x4838, 0x8D00, 0},       // keypad 8 / Up
    {0x4900, 0x4939, 0x8400, 0},       // keypad 9 / Page Up
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // keypad -
    {0x4B00, 0x4B34, 0x7300, 0},       // keypad 4 / Left
    {0x4C00, 0x4C35, 0x8F00, 0},       // keypad 5
    {0x4D00, 0x4D36, 0x7400, 0},       // keypad 6 / Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // keypad +
    {0x4F00, 0x4F31, 0x7500, 0},       // keypad 1 / End
    {0x5000, 0x5032, 0x9100, 0},       // keypad 2 / Down
    {0x5100, 0x5133, 0x7600, 0},       // keypad 3 / Page Down
    {0x5200, 0x5230, 0x9200, 0},       // keypad 0 / Insert
    {0x5300, 0x532E, 0x9300, 0},       // keypad . / Delete
    {0, 0, 0, 0},                      // 54: SysRq
    {0, 0, 0, 0},                      // 55
    {0x565C, 0x567C, 0, 0},            // the 102nd key \ |
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
};

// Gray cursor block after E0: Ctrl and Alt words, by make code 47h..53h.
constexpr uint16_t kGrayCtrl[13] = {0x77E0, 0x8DE0, 0x84E0, 0,      0x73E0, 0,     0x74E0,
                                    0,      0x75E0, 0x91E0, 0x76E0, 0x92E0, 0x93E0};
constexpr uint16_t kGrayAlt[13] = {0x9700, 0x9800, 0x9900, 0,      0x9B00, 0,     0x9D00,
                                   0,      0x9F00, 0xA000, 0xA100, 0xA200, 0xA300};

enum Flags1 : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
  kScrollLock = 0x10,
  kNumLock = 0x20,
  kCapsLock = 0x40,
  kInsert = 0x80,
};
enum Flags2 : uint8_t {
  kLeftCtrlHeld = 0x01,
  kLeftAltHeld = 0x02,
  kScrollHeld = 0x10,
  kNumHeld = 0x20,
  kCapsHeld = 0x40,
  kInsertHeld = 0x80,
};
// The bits of 0040:0096, where kLastE0 lives only from the prefix byte to the code after it.
enum Flags3 : uint8_t { kLastE1 = 0x01, kLastE0 = 0x02, kRightCtrlHeld = 0x04, kRightAltHeld = 0x08 };

uint8_t pauseBytesLeft = 0;  // bytes of the Pause sequence still to swallow
int altNumber = -1;          // Alt + keypad digits typed so far, -1 when none

bool IsLetter(uint8_t code) {
  return (code >= 0x10 && code <= 0x19) || (code >= 0x1E && code <= 0x26) || (code >= 0x2C && code <= 0x32);
}

uint8_t Get(uint16_t ofs) { return Peek8(BiosData(ofs)); }
void Set(uint16_t ofs, uint8_t v) { Poke8(BiosData(ofs), v); }
void Change(uint16_t ofs, uint8_t bits, bool on) {
  Set(ofs, uint8_t(on ? Get(ofs) | bits : Get(ofs) & ~bits));
}

// Ctrl and Alt in 0040:0017 are the union of the left keys (0018) and the right keys (0096).
void UpdateCombined() {
  uint8_t f2 = Get(bda::kKbdFlags2), f3 = Get(bda::kKbdFlags3);
  // Both sides are asked again on each change, so releasing the left Ctrl while the right one is
  // held leaves the combined bit set.
  Change(bda::kKbdFlags1, kCtrl, (f2 & kLeftCtrlHeld) || (f3 & kRightCtrlHeld));
  Change(bda::kKbdFlags1, kAlt, (f2 & kLeftAltHeld) || (f3 & kRightAltHeld));
}

// Shift, Ctrl, Alt and the locks; true when the code was one of them.
bool ModifierKey(uint8_t code, bool gray, bool make) {
  auto lock = [&](uint8_t held, uint8_t toggle) {
    if (make && !(Get(bda::kKbdFlags2) & held)) Set(bda::kKbdFlags1, uint8_t(Get(bda::kKbdFlags1) ^ toggle));
    Change(bda::kKbdFlags2, held, make);
  };
  switch (code) {
    case 0x2A:
      if (!gray) Change(bda::kKbdFlags1, kLeftShift, make);
      return true;  // E0 2A is the keyboard's own fake shift: nothing to do
    case 0x36:
      if (!gray) Change(bda::kKbdFlags1, kRightShift, make);
      return true;
    case 0x1D:
      if (gray)
        Change(bda::kKbdFlags3, kRightCtrlHeld, make);
      else
        Change(bda::kKbdFlags2, kLeftCtrlHeld, make);
      UpdateCombined();
      return true;
    case 0x38:
      if (gray)
        Change(bda::kKbdFlags3, kRightAltHeld, make);
      else
        Change(bda::kKbdFlags2, kLeftAltHeld, make);
      UpdateCombined();
      if (!make && !(Get(bda::kKbdFlags1) & kAlt) && altNumber >= 0) {
        StoreKey(uint16_t(altNumber & 0xFF));
        altNumber = -1;
      }
      return true;
    case 0x3A:
      lock(kCapsHeld, kCapsLock);
      return true;
    case 0x45:
      if (gray) return false;
      lock(kNumHeld, kNumLock);
      return true;
    case 0x46:
      if (gray) return true;  // Ctrl+Break arrives as E0 46: not handled
      lock(kScrollHeld, kScrollLock);
      return true;
    default:
      return false;
  }
}

uint16_t Translate(uint8_t code, bool gray) {
  uint8_t f1 = Get(bda::kKbdFlags1);
  bool shift = f1 & (kLeftShift | kRightShift), ctrl = f1 & kCtrl, alt = f1 & kAlt;
  if (gray) {
    // The gray Up key, E0 48, gives 48E0h alone, 8DE0h with Ctrl and 9800h with Alt.
    if (code >= 0x47 && code <= 0x53 && kGrayAlt[code - 0x47] != 0) {
      if (alt) return kGrayAlt[code - 0x47];
      if (ctrl) return kGrayCtrl[code - 0x47];
      return uint16_t((code << 8) | 0xE0);
    }
    if (code == 0x1C) return alt ? 0xA600 : ctrl ? 0xE00A : 0xE00D;
    // E0h in the high byte marks the keypad's slash; ReadInput sets Gray from it and returns 47
    // instead of the 55 of the main key.
    if (code == 0x35) return alt ? 0xA400 : ctrl ? 0x9500 : 0xE02F;
    return 0;
  }
  // Codes reach 7Fh but the table ends at 58h, so the rest yield no word.
  if (code >= sizeof kTable / sizeof kTable[0]) return 0;
  const Translation& t = kTable[code];
  if (alt) return t.alt;
  if (ctrl) return t.ctrl;
  bool upper = shift;
  // Caps Lock reverses Shift instead of adding to it: with both, a letter comes out small.
  if (IsLetter(code) && (f1 & kCapsLock)) upper = !upper;
  // Num Lock does the same for the keypad, except for minus and plus, which have no second
  // meaning. Code 47h gives 4737h with Num Lock, and 4700h again if Shift is held as well.
  if (code >= 0x47 && code <= 0x53 && code != 0x4A && code != 0x4E && (f1 & kNumLock)) upper = !upper;
  return upper ? t.shift : t.normal;
}

}  // namespace

// Appends one word to the ring and returns false if there is no room. One slot always stays free,
// because head equal to tail already means empty; the 16 words from 1Eh to 3Eh thus hold 15 keys.
bool StoreKey(uint16_t word) {
  uint16_t tail = Peek16(BiosData(bda::kKbdTail));
  uint16_t next = uint16_t(tail + 2);
  if (next >= Peek16(BiosData(bda::kKbdEnd))) next = Peek16(BiosData(bda::kKbdStart));
  if (next == Peek16(BiosData(bda::kKbdHead))) return false;  // full: the key is lost
  // The word goes in before the tail moves, so a reader that sees the new tail finds the slot
  // filled.
  Poke16(BiosData(tail), word);
  Poke16(BiosData(bda::kKbdTail), next);
  return true;
}

void Int9(Regs&) {
  uint8_t b = InB(0x60);
  // Vector 9 still the BIOS's own: no handler keeps KeyboardState for the program.
  if (checks::On() && b < 0x80 && GetVector(0x09) == EntryPoint(Int9)) checks::KeyReachedNoHandler();
  int typed = keyboard::TypedChar();
  if (pauseBytesLeft > 0) {
    --pauseBytesLeft;
  } else if (b == 0xE1) {
    pauseBytesLeft = 2;  // 1D 45, or 9D C5: Pause has no effect here
  } else if (b == 0xE0) {
    Change(bda::kKbdFlags3, kLastE0, true);
  } else {
    bool gray = Get(bda::kKbdFlags3) & kLastE0;
    Change(bda::kKbdFlags3, kLastE0, false);
    bool make = b < 0x80;
    uint8_t code = uint8_t(b & 0x7F);
    if (!ModifierKey(code, gray, make) && make) {
      uint8_t f1 = Get(bda::kKbdFlags1);
      bool numpadDigit = !gray && code >= 0x47 && code <= 0x52 && code != 0x4A && code != 0x4E;
      if ((f1 & kAlt) && !(f1 & kCtrl) && numpadDigit && typed == keyboard::kNoChar) {
        static constexpr uint8_t kDigit[12] = {7, 8, 9, 0, 4, 5, 6, 0, 1, 2, 3, 0};
        altNumber = (altNumber < 0 ? 0 : altNumber) * 10 + (code == 0x52 ? 0 : kDigit[code - 0x47]);
      } else {
        uint16_t word;
        if (typed == keyboard::kNothing)
          word = 0;
        else if (typed != keyboard::kNoChar)
          word = uint16_t(((gray ? 0xE0 : code) << 8) | uint8_t(typed));
        else
          word = Translate(code, gray);
        if (code == 0x52 && uint8_t(word) != '0') Set(bda::kKbdFlags1, uint8_t(f1 ^ kInsert));
        if (word != 0) StoreKey(word);
      }
    }
  }
  OutB(0x20, 0x20);
}

// Overwriting the whole flag byte also drops a pending E0 prefix and the held state of the right
// Ctrl and Alt keys.
void Reset() {
  pauseBytesLeft = 0;
  altNumber = -1;
  Set(bda::kKbdFlags3, 0x10);
}

}  // namespace modexkit::platform::bios_keyboard
