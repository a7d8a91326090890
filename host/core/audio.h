// The PC speaker made audible: the emulated speaker's samples (platform/speaker_sound.h) go
// into a WAV file (mono, 16-bit, 48000 Hz, sample n at emulated time n / 48000 s) and, in the
// window or the page, to the sound device (sound_device.h). Both are fed at safe
// points as emulated time advances; no sound device is never a failure.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "png.h"

namespace modexkit::host {

// Starts writing the speaker into `path`; false with errno set when it cannot be opened.
bool StartAudioFile(const std::string& path, WriteMode mode = WriteMode::Replace);
std::string AudioFilePath();
// Plays the speaker through the sound device from the moment it is first switched on. The
// device is opened then, so a run that never sounds never touches the sound system; without a
// device the run stays silent after one note on standard error.
void UseAudioDevice();
// Renders the speaker up to the emulated time now and hands the samples on (a safe point).
void PumpAudio();
// Renders up to `micros` and completes the file. False when the file could not be written;
// the reason is said on standard error and the exit code tells (as for a capture).
bool FinishAudio(uint64_t micros);

// The 44-byte header of a mono 16-bit PCM WAV at the speaker's sample rate.
void WavHeader(uint32_t dataBytes, uint8_t out[44]);

}  // namespace modexkit::host
