/// \file
/// Keys by name, keys pressed since the last look and mouse presses since the last look: aids
/// beside the input unit (zfbios) that use only its own keyboard handler
/// (zfbios::SetKeyboardHandler) and the mouse driver.
#pragma once
#include <cstdint>

namespace modexkit {

/// Key indices of zfbios::KeyboardState.KeyDown: the scan code set 1 make code of the key, plus
/// 80h for the keys that send an E0h prefix (the gray cursor block, keypad Enter and slash, right
/// Ctrl and Alt, Print Screen, the Windows keys); Pause is 7Fh.
enum Key : uint8_t {
  kKeyEscape = 0x01,        ///< Escape
  kKey1 = 0x02,             ///< 1 on the main block
  kKey2 = 0x03,             ///< 2 on the main block
  kKey3 = 0x04,             ///< 3 on the main block
  kKey4 = 0x05,             ///< 4 on the main block
  kKey5 = 0x06,             ///< 5 on the main block
  kKey6 = 0x07,             ///< 6 on the main block
  kKey7 = 0x08,             ///< 7 on the main block
  kKey8 = 0x09,             ///< 8 on the main block
  kKey9 = 0x0A,             ///< 9 on the main block
  kKey0 = 0x0B,             ///< 0 on the main block
  kKeyMinus = 0x0C,         ///< the key right of 0 (- on US keyboards)
  kKeyEquals = 0x0D,        ///< the key left of Backspace (= on US keyboards)
  kKeyBackspace = 0x0E,     ///< Backspace
  kKeyTab = 0x0F,           ///< Tab
  kKeyQ = 0x10,             ///< Q (the US position: A on French keyboards)
  kKeyW = 0x11,             ///< W
  kKeyE = 0x12,             ///< E
  kKeyR = 0x13,             ///< R
  kKeyT = 0x14,             ///< T
  kKeyY = 0x15,             ///< Y (Z on German keyboards)
  kKeyU = 0x16,             ///< U
  kKeyI = 0x17,             ///< I
  kKeyO = 0x18,             ///< O
  kKeyP = 0x19,             ///< P
  kKeyLeftBracket = 0x1A,   ///< the key right of P
  kKeyRightBracket = 0x1B,  ///< the second key right of P
  kKeyEnter = 0x1C,         ///< Enter on the main block
  kKeyLeftCtrl = 0x1D,      ///< left Ctrl
  kKeyA = 0x1E,             ///< A
  kKeyS = 0x1F,             ///< S
  kKeyD = 0x20,             ///< D
  kKeyF = 0x21,             ///< F
  kKeyG = 0x22,             ///< G
  kKeyH = 0x23,             ///< H
  kKeyJ = 0x24,             ///< J
  kKeyK = 0x25,             ///< K
  kKeyL = 0x26,             ///< L
  kKeySemicolon = 0x27,     ///< the key right of L
  kKeyApostrophe = 0x28,    ///< the second key right of L
  kKeyGrave = 0x29,         ///< the key left of 1
  kKeyLeftShift = 0x2A,     ///< left Shift
  kKeyBackslash = 0x2B,     ///< the key left of Enter on the row of A (US: above it)
  kKeyZ = 0x2C,             ///< Z (Y on German keyboards)
  kKeyX = 0x2D,             ///< X
  kKeyC = 0x2E,             ///< C
  kKeyV = 0x2F,             ///< V
  kKeyB = 0x30,             ///< B
  kKeyN = 0x31,             ///< N
  kKeyM = 0x32,             ///< M
  kKeyComma = 0x33,         ///< the key right of M
  kKeyPeriod = 0x34,        ///< the second key right of M
  kKeySlash = 0x35,         ///< the third key right of M
  kKeyRightShift = 0x36,    ///< right Shift
  kKeyPadStar = 0x37,       ///< * on the keypad
  kKeyLeftAlt = 0x38,       ///< left Alt
  kKeySpace = 0x39,         ///< the space bar
  kKeyCapsLock = 0x3A,      ///< Caps Lock
  kKeyF1 = 0x3B,            ///< F1
  kKeyF2 = 0x3C,            ///< F2
  kKeyF3 = 0x3D,            ///< F3
  kKeyF4 = 0x3E,            ///< F4
  kKeyF5 = 0x3F,            ///< F5
  kKeyF6 = 0x40,            ///< F6
  kKeyF7 = 0x41,            ///< F7
  kKeyF8 = 0x42,            ///< F8
  kKeyF9 = 0x43,            ///< F9
  kKeyF10 = 0x44,           ///< F10
  kKeyNumLock = 0x45,       ///< Num Lock
  kKeyScrollLock = 0x46,    ///< Scroll Lock
  kKeyPad7 = 0x47,          ///< 7 (Home) on the keypad
  kKeyPad8 = 0x48,          ///< 8 (up) on the keypad
  kKeyPad9 = 0x49,          ///< 9 (Page Up) on the keypad
  kKeyPadMinus = 0x4A,      ///< - on the keypad
  kKeyPad4 = 0x4B,          ///< 4 (left) on the keypad
  kKeyPad5 = 0x4C,          ///< 5 on the keypad
  kKeyPad6 = 0x4D,          ///< 6 (right) on the keypad
  kKeyPadPlus = 0x4E,       ///< + on the keypad
  kKeyPad1 = 0x4F,          ///< 1 (End) on the keypad
  kKeyPad2 = 0x50,          ///< 2 (down) on the keypad
  kKeyPad3 = 0x51,          ///< 3 (Page Down) on the keypad
  kKeyPad0 = 0x52,          ///< 0 (Insert) on the keypad
  kKeyPadPeriod = 0x53,     ///< . (Delete) on the keypad
  kKeyLessThan = 0x56,      ///< the extra key right of left Shift on European keyboards
  kKeyF11 = 0x57,           ///< F11
  kKeyF12 = 0x58,           ///< F12
  kKeyPause = 0x7F,         ///< Pause (its own E1h sequence)
  kKeyPadEnter = 0x9C,      ///< Enter on the keypad (E0h 1Ch)
  kKeyRightCtrl = 0x9D,     ///< right Ctrl (E0h 1Dh)
  kKeyPadSlash = 0xB5,      ///< / on the keypad (E0h 35h)
  kKeyPrintScreen = 0xB7,   ///< Print Screen (E0h 37h)
  kKeyRightAlt = 0xB8,      ///< right Alt, AltGr (E0h 38h)
  kKeyHome = 0xC7,          ///< Home in the gray block (E0h 47h)
  kKeyUp = 0xC8,            ///< cursor up in the gray block (E0h 48h)
  kKeyPageUp = 0xC9,        ///< Page Up in the gray block (E0h 49h)
  kKeyLeft = 0xCB,          ///< cursor left in the gray block (E0h 4Bh)
  kKeyRight = 0xCD,         ///< cursor right in the gray block (E0h 4Dh)
  kKeyEnd = 0xCF,           ///< End in the gray block (E0h 4Fh)
  kKeyDown = 0xD0,          ///< cursor down in the gray block (E0h 50h)
  kKeyPageDown = 0xD1,      ///< Page Down in the gray block (E0h 51h)
  kKeyInsert = 0xD2,        ///< Insert in the gray block (E0h 52h)
  kKeyDelete = 0xD3,        ///< Delete in the gray block (E0h 53h)
  kKeyLeftWindows = 0xDB,   ///< left Windows key (E0h 5Bh)
  kKeyRightWindows = 0xDC,  ///< right Windows key (E0h 5Ch)
  kKeyMenu = 0xDD,          ///< the menu key (E0h 5Dh)
};

/// True once for each press of key `key` since the last KeyPressed call for that key: a key
/// tapped and let go between two looks, which zfbios::KeyboardState.KeyDown never shows, still
/// counts. Several presses between two looks count as one; the keyboard's repeats of a held key
/// do not count. A program calls it once per frame for each key it takes presses of, whether it
/// also reads KeyDown or not. The presses are kept by the unit's keyboard handler: none arrive
/// before zfbios::SetKeyboardHandler, and installing it forgets those kept.
/// @param key the key index, as KeyDown takes it (a Key)
/// @return whether the key went down since the last call for it
bool KeyPressed(uint8_t key);

/// Forgets every press kept for KeyPressed, say when a menu has taken the keys.
void ForgetKeyPresses();

/// Presses of mouse button `button` since the last call for it, however short each press was:
/// the mouse driver counts them as its events arrive (its function 0005h), whether the unit's
/// handler from zfbios::MouseInit is installed or not; asking clears the count. zfbios::MouseLeft
/// and its siblings say only whether a button is held at the last event.
/// @param button 0 left, 1 right, 2 middle
/// @return the presses counted, 0 without a mouse driver or for another button number
uint16_t MousePresses(uint8_t button);

}  // namespace modexkit
