// What a display backend (the SDL window, the page) gives the host core. The core works without
// one: headless runs, the stored PNG codec, no animated capture and no sound device.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "png.h"
#include "platform_internal.h"
#include "screen_host.h"

namespace modexkit::host {

struct Backend {
  // The screen of runs that are not headless; nullptr: every run is headless.
  ScreenHost& (*screen)() = nullptr;
  // PNG files; nullptr: the stored codec.
  bool (*encodePng)(FILE* f, int width, int height, const std::vector<uint8_t>& rgb) = nullptr;
  bool (*readPng)(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) = nullptr;
  // The animated capture (capture.h); nullptr: a capture cannot start (ENOTSUP).
  struct Capture {
    bool (*start)(const std::string& path, int outW, int outH, WriteMode mode);
    bool (*capturing)();
    std::string (*path)();
    void (*frame)(uint64_t micros, const platform::scanout::Picture& picture);
    bool (*stop)(uint64_t micros);
  };
  const Capture* capture = nullptr;
  // The sound device (sound_device.h); nullptr: there is none.
  struct Sound {
    bool (*open)(std::string& why);
    uint32_t (*queuedBytes)();
    void (*queue)(const int16_t* samples, uint32_t bytes);
    void (*clear)();
    void (*close)();
  };
  const Sound* sound = nullptr;
};

// Before anything runs: the backend whose services the core uses from now on.
void UseBackend(const Backend& backend);
const Backend& TheBackend();
// The backend's screen, nullptr when it has none.
ScreenHost* TheScreenHost();

// The backend a program links (the SDL or the web library), defined by that library alone: the
// core never calls it, a program or the backend's modexkit::Run hands it to UseBackend.
const Backend& LinkedBackend();

// modexkit::Run on the core: the backend's Run calls it once UseBackend has been called.
int RunProgram(int argc, char** argv, void (*program)(), const char* name);

}  // namespace modexkit::host
