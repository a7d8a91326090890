// The sound device the speaker plays through: SDL's in the window, Web Audio in the page.
// Mono 16-bit samples at the speaker's rate, queued as they are rendered.
#pragma once
#include <cstdint>
#include <string>

namespace modexkit::host::sound_device {

// Opens the device and starts it playing; false with the reason when there is none.
bool Open(std::string& why);
// Bytes queued and not played yet.
uint32_t QueuedBytes();
void Queue(const int16_t* samples, uint32_t bytes);
// Drops what is queued.
void Clear();
// Plays out what is queued, for a moment at most, then closes the device.
void Close();

}  // namespace modexkit::host::sound_device
