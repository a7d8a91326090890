/// \file
/// A tone on the PC speaker by its pitch, through the timer's and the speaker's ports: an aid
/// beside the input unit's speaker switch (zfbios::SpeakerSwitch).
#pragma once
#include <cstdint>

namespace modexkit {

/// Lowest tone Tone plays: 1193182 Hz ÷ 65536, the largest divisor, is 18.2 Hz.
inline constexpr uint32_t kToneMinHz = 19;
/// Highest tone Tone takes: the timer's own clock rate, divisor 1.
inline constexpr uint32_t kToneMaxHz = 1193182;

/// Sounds a square wave of about `hz` on the PC speaker until NoTone (or zfbios::InputExit):
/// timer channel 2 in mode 3 (square wave) through port 43h with the divisor 1193182 ÷ hz,
/// rounded to the nearest, through port 42h, then the gate and data bits of port 61h set; sets
/// zfbios::SpeakerOn. (zfbios::SpeakerSwitch(true) leaves channel 2 in mode 0, a single edge:
/// no tone.)
/// @param hz the pitch, kToneMinHz .. kToneMaxHz
/// @return false for a pitch outside that range, which the timer cannot make: the speaker is
///         then left as it was
bool Tone(uint32_t hz);

/// Silences the speaker: clears the gate and data bits of port 61h and zfbios::SpeakerOn.
void NoTone();

}  // namespace modexkit
