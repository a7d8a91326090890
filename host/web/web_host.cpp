#include "web_host.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "host_internal.h"
#include "messages_internal.h"
#include "platform_internal.h"

// The page's side (web/page.js): Module.kitPage draws, queues the DOM's events and plays sound.
// None of it calls back into the program, which may be asleep in the middle of a frame.
EM_JS(int, kit_page_present, (), {
  var page = Module['kitPage'];
  if (!page) return 0;
  return page.virtualClock ? 2 : 1;
});
EM_JS(void, kit_page_draw, (const uint8_t* rgba, int w, int h, const char* title), {
  Module['kitPage'].draw(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h, UTF8ToString(title));
});
EM_JS(int, kit_page_next_event, (int* ints, char* code, char* key), {
  var e = Module['kitPage'].takeEvent();
  if (!e) return 0;
  var v = [
    e.type, e.x | 0, e.y | 0, e.w | 0, e.h | 0, e.buttons | 0, e.wheel | 0, e.ctrl ? 1 : 0, e.alt ? 1 : 0,
    e.shift ? 1 : 0, e.altGraph ? 1 : 0
  ];
  for (var i = 0; i < v.length; ++i) HEAP32[(ints >> 2) + i] = v[i];
  stringToUTF8(e.code || "", code, 64);
  stringToUTF8(e.key || "", key, 64);
  return 1;
});
EM_JS(void, kit_page_keys, (const char* text), { Module['kitPage'].keys(UTF8ToString(text)); });
EM_JS(void, kit_page_ended, (int code), { Module['kitPage'].ended(code); });

namespace modexkit::host {

namespace {

// A screen that is not flipped is looked at again after this long without a present.
constexpr double kPresentStillMs = 30;
// The longest the program keeps the browser waiting when it is late or on the virtual clock.
constexpr double kMostWithoutYieldMs = 50;
constexpr double kMaxLagMs = 250;

enum EventType { kKeyDown = 1, kKeyUp, kPointer, kButtons, kWheel, kBlur, kGamepad, kGamepadGone };

}  // namespace

void WebHost::EnsureOpen() {
  if (open_) return;
  const int page = kit_page_present();
  if (page == 0) {
    std::fprintf(stderr, "%s: no page to draw in (this build runs in a web page); run with --headless\n",
                 ProgramName());
    platform::Halt(1);
  }
  open_ = true;
  virtualClock_ = page == 2;
  lastYield_ = emscripten_get_now();
  origin_ = lastYield_ - double(now_) / 1000.0;
}

void WebHost::Yield(double ms) {
  emscripten_sleep(unsigned(ms > 0 ? std::ceil(ms) : 0));
  lastYield_ = emscripten_get_now();
}

void WebHost::WaitUntilMicros(uint64_t micros) {
  if (micros > now_) now_ = micros;
  if (open_) Pace();
}

void WebHost::Pace() {
  const double real = emscripten_get_now();
  if (virtualClock_) {
    if (real - lastYield_ >= kMostWithoutYieldMs) Yield(0);
    return;
  }
  const double due = origin_ + double(now_) / 1000.0;
  if (real > due + kMaxLagMs) {
    origin_ += real - due;
    Stats().PaceRestarted();
  } else if (due > real) {
    Yield(due - real);
    return;
  }
  // A late program still lets the page draw and take its events.
  if (real - lastYield_ >= kMostWithoutYieldMs) Yield(0);
}

uint32_t WebHost::StartTimeOfDay() {
  // On the virtual clock as headless: midnight, or the script's time, so that runs repeat.
  if (kit_page_present() == 2) return scriptTod_;
  return RealStartTimeOfDay();
}

void WebHost::Show(platform::scanout::Picture& pic, bool flipped) {
  if (frozen_) return;
  const double from = emscripten_get_now();
  const bool again = !flipped && StatsWanted() && pic.width == shown_.width && pic.height == shown_.height &&
                     pic.rgb == shown_.rgb;
  const size_t n = size_t(pic.width) * size_t(pic.height);
  rgba_.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    rgba_[i * 4] = pic.rgb[i * 3];
    rgba_[i * 4 + 1] = pic.rgb[i * 3 + 1];
    rgba_[i * 4 + 2] = pic.rgb[i * 3 + 2];
    rgba_[i * 4 + 3] = 255;
  }
  const std::string title = platform::scanout::Describe(platform::scanout::CurrentGeometry());
  kit_page_draw(rgba_.data(), pic.width, pic.height, title.c_str());
  std::swap(shown_, pic);
  lastPresent_ = emscripten_get_now();
  Stats().Presented((lastPresent_ - from) / 1000.0, again);
}

void WebHost::TakeEvents() {
  int v[11];
  char code[64], key[64];
  while (kit_page_next_event(v, code, key)) {
    Event e;
    e.type = v[0];
    e.x = v[1];
    e.y = v[2];
    e.w = v[3];
    e.h = v[4];
    e.buttons = v[5];
    e.wheel = v[6];
    e.ctrl = v[7];
    e.alt = v[8];
    e.shift = v[9];
    e.altGraph = v[10];
    e.code = code;
    e.key = key;
    pending_.push_back(std::move(e));
  }
}

void WebHost::DeliverInput() {
  // Input waits for the first safe point at a new emulated time, as in the window.
  if (now_ == deliveredAt_ && deliveredOnce_) return;
  deliveredAt_ = now_;
  deliveredOnce_ = true;
  if (pending_.empty()) return;
  const platform::scanout::Geometry g = platform::scanout::CurrentGeometry();
  for (const Event& e : pending_) {
    switch (e.type) {
      case kKeyDown:
      case kKeyUp:
        HandleDomKey(e.code, e.key, e.type == kKeyDown, {e.ctrl, e.alt, e.shift, e.altGraph});
        break;
      case kPointer:
        HandleDomPointer(e.x, e.y, e.w, e.h, g.width, g.height);
        break;
      case kButtons:
        HandleDomPointer(e.x, e.y, e.w, e.h, g.width, g.height);
        HandleDomButtons(e.buttons);
        break;
      case kWheel:
        HandleDomWheel(e.wheel);
        break;
      case kBlur:
        ReleaseDomInput();
        ReleaseAllPads();
        break;
      case kGamepad:
        // The page's pad: its index in wheel, the standard mapping's buttons as bits, the left
        // stick in x and y and the triggers in w and h, in SDL's ranges.
        HandlePadState(e.wheel, FromStandardGamepad(uint32_t(e.buttons), e.x, e.y, e.w, e.h));
        break;
      case kGamepadGone:
        ReleasePad(e.wheel);
        break;
      default:
        break;
    }
  }
  pending_.clear();
}

void WebHost::Poll() {
  if (!open_) {
    if (platform::video_bios::GraphicsModeSets() == 0) return;
    EnsureOpen();
    platform::scanout::ScanOut(scan_);
    Show(scan_);
  }
  TakeEvents();
  DeliverInput();
  // A screen that is not flipped is shown as it changes, as in the window.
  const double real = emscripten_get_now();
  if (real - lastPresent_ >= kPresentStillMs && real - lastLook_ >= kPresentStillMs) {
    lastLook_ = real;
    platform::scanout::ScanOut(scan_);
    if (scan_.width != shown_.width || scan_.height != shown_.height || scan_.rgb != shown_.rgb) Show(scan_);
  }
  // A program that polls without waiting (one waiting for a key) still lets the page run.
  if (real - lastYield_ >= kMostWithoutYieldMs) Yield(virtualClock_ ? 0 : 1);
}

void WebHost::FrameShown() {
  EnsureOpen();
  // The new page is scanned out from the next frame on: show it then, once.
  WaitUntilMicros(platform::scanout::NextFrameMicros(now_));
  const double refreshHz = StatsWanted() ? platform::scanout::CurrentGeometry().refreshHz : 0;
  platform::scanout::ScanOut(scan_);
  Show(scan_, true);
  // On the virtual clock the frames follow emulated time only.
  if (virtualClock_)
    Stats().FrameShown(double(now_) * 1e-6, refreshHz, FrameClock::Emulated);
  else
    Stats().FrameShown(lastPresent_ / 1000.0, refreshHz, FrameClock::Real);
}

void WebHost::ShowKeys(const std::string& text) {
  if (kit_page_present() != 0) kit_page_keys(text.c_str());
}

void WebHost::Ended(int code) {
  // The last frame the program showed stays on the canvas; the text screen it may switch back
  // to on its way out is not drawn over it.
  frozen_ = true;
  if (kit_page_present() != 0) kit_page_ended(code);
}

ScreenHost& ThePage() {
  static WebHost page;
  return page;
}

}  // namespace modexkit::host
