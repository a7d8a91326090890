// The SDL build's services for the host core: the window, libpng, the GIF capture and SDL's
// sound device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host_internal.h"

namespace modexkit::host {

// The window, made at the first call; it lives until the process ends (SDL is shut down at exit).
ScreenHost& TheWindow();

namespace libpng {
bool EncodePng(FILE* f, int width, int height, const std::vector<uint8_t>& rgb);
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);
}  // namespace libpng

namespace gif {
bool StartCapture(const std::string& path, int outW, int outH, WriteMode mode);
bool Capturing();
std::string CapturePath();
void CaptureFrame(uint64_t micros, const platform::scanout::Picture& picture);
bool StopCapture(uint64_t micros);
}  // namespace gif

namespace sdl_sound {
bool Open(std::string& why);
uint32_t QueuedBytes();
void Queue(const int16_t* samples, uint32_t bytes);
void Clear();
void Close();
}  // namespace sdl_sound

}  // namespace modexkit::host
