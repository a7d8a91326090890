/// \file
/// The file layer's encoding methods by name: an aid beside fsys.
#pragma once
#include <cstdint>

namespace modexkit {

/// The file layer's encoding methods (fsys::OpenWriteSlot, OpenCountSlot, OpenReadSlot).
/// Every other number, 17..19 and 25..254, is none: an opening with it is refused with
/// fsys::kErrMethod and opens nothing. 255 is fsys::kMethodFromHeader for readers.
enum FileMethod : uint8_t {
  kMethodStore = 0,               ///< the bytes unchanged
  kMethodEscapeRuns00 = 1,        ///< runs of 3 or more as escape 00h, count - 1, byte
  kMethodEscapeRunsC2 = 2,        ///< runs as escape C2h, count, byte
  kMethodEscapeRunsE4 = 3,        ///< runs as escape E4h, count - 1, byte
  kMethodEscapeRunsFF = 4,        ///< runs as escape FFh, count - 1, byte
  kMethodFlagRuns15 = 5,          ///< runs of up to 15 as F0h + count, byte
  kMethodFlagRuns31 = 6,          ///< runs of up to 31 as E0h + count, byte
  kMethodFlagRuns63 = 7,          ///< runs of up to 63 as C0h + count, byte
  kMethodFlagRuns127 = 8,         ///< runs of up to 127 as 80h + count, byte
  kMethodPackets = 9,             ///< run packets (header 128..255) and literal packets (0..127)
  kMethodText7 = 10,              ///< text in 7 bits a character, characters 32..156, LF, CR, ß
  kMethodText6 = 11,              ///< text in 6 bits a character, characters 32..95, lower case folded
  kMethodText6Alphabet = 12,      ///< text in 6 bits: space, letters, digits and the full stop
  kMethodMask00 = 13,             ///< bytes sharing bits packed behind escape 00h
  kMethodMaskC2 = 14,             ///< bytes sharing bits packed behind escape C2h
  kMethodMaskE4 = 15,             ///< bytes sharing bits packed behind escape E4h
  kMethodMaskFF = 16,             ///< bytes sharing bits packed behind escape FFh
  kMethodAddPrevious = 20,        ///< each byte plus the previous output byte
  kMethodLessTwicePrevious = 21,  ///< each byte minus twice the previous output byte
  kMethodXorPrevious = 22,        ///< each byte xor (previous output byte × its index)
  kMethodKeystream = 23,  ///< each byte xor a key stream seeded from the BIOS ticks, then plus the previous
  kMethodIndexMix = 24,   ///< each byte xor its index, minus its index ÷ 256
};

/// Whether `method` is one of the file layer's encoding methods (a FileMethod).
/// @param method the method number
/// @return true for 0..16 and 20..24
bool IsFileMethod(uint8_t method);

}  // namespace modexkit
