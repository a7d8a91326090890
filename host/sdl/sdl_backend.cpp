/*
 * Gathers the window, PNG, capture and sound functions into one Backend, which Run installs before
 * it starts the program.
 */
#include "sdl_backend.h"

#include "modexkit/program.h"

namespace modexkit {

namespace host {

const Backend& LinkedBackend() {
  // The backend holds the addresses of capture and sound, so both are static like the backend
  // itself.
  static const Backend::Capture capture{gif::StartCapture, gif::Capturing, gif::CapturePath,
                                        gif::CaptureFrame, gif::StopCapture};
  static const Backend::Sound sound{sdl_sound::Open, sdl_sound::QueuedBytes, sdl_sound::Queue,
                                    sdl_sound::Clear, sdl_sound::Close};
  static const Backend backend{TheWindow, libpng::EncodePng, libpng::ReadPng, &capture, &sound};
  return backend;
}

}  // namespace host

int Run(int argc, char** argv, void (*program)(), const char* name) {
  host::UseBackend(host::LinkedBackend());
  return host::RunProgram(argc, argv, program, name);
}

}  // namespace modexkit
