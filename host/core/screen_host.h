// The host that shows the picture to a person: the SDL window natively, a canvas in the page
// on the web. The run machinery (program.h) sees only this.
#pragma once
#include <cstdint>
#include <string>

#include "key_layout.h"
#include "platform_internal.h"

namespace modexkit::host {

class ScreenHost : public platform::HostLink {
 public:
  // Output size of the captures the user starts by key.
  virtual void SetCaptureSize(int, int) {}
  // Whole multiples of the picture only (--scale integer), else the largest 4:3 rectangle.
  virtual void SetIntegerScale(bool) {}
  // Whether anything was shown yet (the window opens lazily).
  virtual bool IsOpen() const = 0;
  // The display went away under the run (an X server that ended).
  virtual bool DisplayLost() const { return false; }
  // What --stats calls this screen ("window", "page").
  virtual const char* Name() const = 0;
  // The time of day at power-on that a script names, for a host on a virtual clock (the page's
  // reproducible runs); a host on real time keeps the real one.
  virtual void SetScriptStartTimeOfDay(uint32_t) {}
  // The program's keys, in lines, for a host that shows them beside the picture (the page).
  virtual void ShowKeys(const std::string&) {}
  // The run reached its end with its last frame on the screen: nothing after it is shown.
  virtual void Freeze() {}
  // The layout of the user's keyboard, as far as the host can tell (German when it cannot).
  virtual Layout KeyboardLayout() { return Layout::German; }
  // The run is over with `code`.
  virtual void Ended(int) {}

 protected:
  // The local time of day, in hundredths of a second since midnight, read at the first call and
  // kept: emulated time counts on from it, and a recording writes down the value the run used.
  uint32_t RealStartTimeOfDay();

 private:
  int32_t startTod_ = -1;
};

}  // namespace modexkit::host
