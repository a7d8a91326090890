// The web host link: the page's canvas in place of the window, on the same emulated clock (a
// page flip moves it to the next frame, a retrace wait to the retrace), paced by the browser's
// clock as the window paces by real time: a wait sleeps until its real moment (the program
// yields to the browser there, through ASYNCIFY), a late frame runs at once and catches up,
// and after a long stall (a hidden tab) the pace starts again. On the page's virtual clock it
// runs as fast as it can, yielding to the browser now and then to show its frames.
// The canvas is the scan-out at its native size, scaled to 4:3 by the page, nearest-neighbour;
// a screen that is never flipped is still shown as it changes. Everything the page does lives
// in its script (web/page.js), which queues the DOM's events for the program's safe points.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host_internal.h"
#include "platform_internal.h"

namespace modexkit::host {

class WebHost : public ScreenHost {
 public:
  uint64_t NowMicros() override { return now_; }
  void WaitUntilMicros(uint64_t micros) override;
  void Poll() override;
  void FrameShown() override;
  uint32_t StartTimeOfDay() override;

  bool IsOpen() const override { return open_; }
  const char* Name() const override { return "page"; }
  void SetScriptStartTimeOfDay(uint32_t centis) override { scriptTod_ = centis; }
  void ShowKeys(const std::string& text) override;
  void Freeze() override { frozen_ = true; }
  void Ended(int code) override;

 private:
  void EnsureOpen();
  void Pace();
  void Yield(double ms);
  // `flipped`: a newly flipped frame rather than a repaint. Takes `picture`'s buffers and leaves
  // it those of the picture shown before.
  void Show(platform::scanout::Picture& picture, bool flipped = false);
  void TakeEvents();
  void DeliverInput();

  struct Event {
    int type = 0, x = 0, y = 0, w = 0, h = 0, buttons = 0, wheel = 0;
    bool ctrl = false, alt = false, shift = false, altGraph = false;
    std::string code, key;
  };
  std::vector<Event> pending_;
  uint64_t deliveredAt_ = 0;
  bool deliveredOnce_ = false;

  uint64_t now_ = 0;
  uint32_t scriptTod_ = 0;
  bool open_ = false, virtualClock_ = false, frozen_ = false;
  double origin_ = 0;     // the browser's milliseconds at which emulated time 0 is due
  double lastYield_ = 0;  // when the program last gave the browser its turn
  double lastPresent_ = 0, lastLook_ = 0;
  platform::scanout::Picture shown_;
  platform::scanout::Picture scan_;  // the next one, scanned out into the buffers of the one before
  std::vector<uint8_t> rgba_;
};

}  // namespace modexkit::host
