#include "display_loss.h"

// Before X11's headers, whose None macro would meet the host's enumerators.
#include "host_internal.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "messages_internal.h"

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

#if defined(SDL_VIDEO_DRIVER_X11)
// The connection and window watched, and the handler that was there before the kit's.
Display* watchedDisplay = nullptr;
unsigned long watchedWindow = 0;
XErrorHandler previousHandler = nullptr;

// A request on the window failed: another program destroyed it (xdotool windowclose, a window
// manager's kill). Every later call on it would fail too, so the run ends as for a lost
// display. Errors on anything else keep the handling they had.
int OnError(Display* display, XErrorEvent* error) {
  if (display == watchedDisplay && error->resourceid == watchedWindow) {
    MarkLost();
    return 0;
  }
  return previousHandler ? previousHandler(display, error) : 0;
}
#endif

}  // namespace

void WatchDisplay(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return;
  // The libX11 that SDL loaded for itself: the kit does not link X11 of its own.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
  using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
  auto setHandler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"));
  auto setExitHandler = reinterpret_cast<SetExitHandler>(dlsym(x11, "XSetIOErrorExitHandler"));
  auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"));
  // Without the exit handler (libX11 before 1.7) a returning handler still ends the process,
  // so Xlib's own stays.
  if (setHandler && setExitHandler) {
    setHandler(OnIoError);
    setExitHandler(info.info.x11.display, OnIoErrorExit, nullptr);
    // A write to a server that is gone must reach Xlib as an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
  }
  watchedDisplay = info.info.x11.display;
  watchedWindow = info.info.x11.window;
  // Over SDL's own handler (set when its video started), which still gets every other error;
  // SDL puts back what it found after each of its calls that expect an error.
  if (setErrorHandler) {
    const XErrorHandler before = setErrorHandler(OnError);
    if (before != OnError) previousHandler = before;
  }
  dlclose(x11);
#else
  (void)window;
#endif
}

bool DisplayLost() { return lost.load(); }

}  // namespace modexkit::host
