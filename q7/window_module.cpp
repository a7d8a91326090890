// q7's window module (window_loader.h): SDL's window and sound device. Everything else of the
// host, its state included, is q7's own, found in the executable that loads the module.
#include <cstring>

#include "sdl_backend.h"

extern "C" __attribute__((visibility("default"))) const modexkit::host::Backend* q7_window_module(
    const char* build) {
  namespace host = modexkit::host;
  // A module of another build, even of the same version, may not fit this q7's host.
  if (!build || std::strcmp(build, Q7_WINDOW_BUILD) != 0) return nullptr;
  static const host::Backend::Sound sound{host::sdl_sound::Open, host::sdl_sound::QueuedBytes,
                                          host::sdl_sound::Queue, host::sdl_sound::Clear,
                                          host::sdl_sound::Close};
  static const host::Backend backend{host::TheWindow, nullptr, nullptr, nullptr, &sound};
  return &backend;
}
