#include "host/backends/display_loss.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "host/run/program_name.h"
#include "host/run/quit.h"

namespace modexkit::host {

namespace {

std::atomic<bool> lost{false};

void MarkLost() {
  if (lost.exchange(true)) return;
  std::fprintf(stderr, "%s: the display was lost; ending\n", ProgramName());
  RequestQuit();
}

// Xlib calls both when the connection breaks; the second returns instead of exiting, and Xlib's
// calls then fail quietly until nobody makes them any more.
int OnIoError(Display*) {
  MarkLost();
  return 0;
}
void OnIoErrorExit(Display*, void*) { MarkLost(); }

}  // namespace

void WatchDisplay(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
  // The libX11 that SDL loaded for itself: the kit does not link X11 of its own.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
  auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
  auto setExitHandler = reinterpret_cast<SetExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
  // Without the exit handler (libX11 before 1.7) a returning handler still ends the process,
  // so Xlib's own stays.
  if (setHandler && setExitHandler) {
    setHandler(OnIoError);
    setExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
    // A write to a server that is gone must reach Xlib as an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
  }
  dlclose(x11);
#else
  (void)window;
#endif
}

bool DisplayLost() { return lost.load(); }

}  // namespace modexkit::host
