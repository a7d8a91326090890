// The window host link: an emulated clock that moves as the headless one does (a page flip moves
// it to the next frame, a retrace wait to the retrace), paced by real time, and an SDL2 window
// that shows the emulated VGA's scan-out once per flipped frame at 4:3 (as a VGA monitor fills
// its screen in every mode), nearest-neighbour, letterboxed.
// F11 toggles fullscreen, F12 writes q7-shot-NNN.png (the native scan-out) into the current
// directory, Shift+F12 starts and stops an animated capture into q7-capture-NNN.gif, closing
// the window or Ctrl+C ends the program through its exit path with code 0.
// The window opens lazily, at the first frame shown or at the first safe point after a graphics
// mode set, so runs that only identify themselves need no display. Everything happens at safe
// points on the program's own thread.
#pragma once
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host_internal.h"
#include "sdl_input.h"
#include "platform_internal.h"

namespace modexkit::host {

class WindowHost : public ScreenHost {
 public:
  WindowHost();
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  uint64_t NowMicros() override;
  void WaitUntilMicros(uint64_t micros) override;
  void Poll() override;
  void FrameShown() override;
  uint32_t StartTimeOfDay() override;

  // Opens the window; false with the reason in `error` when no display can be had.
  bool Open(std::string* error = nullptr);
  host::Layout KeyboardLayout() override;
  bool IsOpen() const override { return window_ != nullptr; }
  // The X server went away: the run ends through its normal exit path (display_loss.h).
  bool DisplayLost() const override;
  // Shows the scan-out now, or the frame the pacer holds for its vblank if there is one; with
  // `readBack` the window's pixels are kept for LastWindowPixels.
  void Present(bool readBack = false);
  // The run's end: a frame still held for its vblank goes to the screen, as the last one.
  void Freeze() override;
  // Writes the next free q7-shot-NNN.png; returns its name, "" on failure.
  std::string Screenshot();
  // Output size of the captures that Shift+F12 starts.
  void SetIntegerScale(bool integer) override { integerScale_ = integer; }
  void SetCaptureSize(int w, int h) override {
    captureW_ = w;
    captureH_ = h;
  }

  ViewGeometry Geometry() const { return view_; }
  SDL_Window* Window() const { return window_; }
  std::string Title() const { return title_; }
  // How the window presented its frames: newly flipped frames, presents (of a still screen that
  // changed, and those that showed again what the window showed), looks at a still screen, and
  // restarts of the pace after a stall.
  struct PresentCounts {
    long flips = 0, presents = 0, stills = 0, again = 0, looks = 0, paceResets = 0;
  };
  PresentCounts Counts() const { return stats_; }
  const char* Name() const override { return "window"; }
  const std::vector<uint8_t>& LastWindowPixels(int& w, int& h) const {
    w = readW_;
    h = readH_;
    return readBack_;
  }

 private:
  void EnsureOpen();
  // Starts SDL's video, once; false with the reason in `error` when no display answers.
  bool StartVideo(std::string* error = nullptr);
  void PumpEvents();
  void Layout(int outW, int outH);

  void Pace();
  // Real seconds since the window host was made: the frame pacer's clock.
  double Seconds(std::chrono::steady_clock::time_point t) const;
  void SleepUntil(double seconds);
  // Tells the pacer (and --stats) the display's refresh and whether presents wait for its vblank.
  void SyncToDisplay();
  // A flipped frame goes to the screen; the held one, once its vblank is near.
  void ShowFlipped(platform::scanout::Picture& picture, bool readBack = false);
  void PresentHeld(bool readBack = false);
  // `flipped`: a newly flipped frame rather than a repaint. Takes `picture`'s buffers and leaves
  // it those of the picture shown before.
  void Show(platform::scanout::Picture& picture, bool readBack, bool flipped = false);
  bool Showing(const platform::scanout::Picture& picture) const;  // what the window shows now
  void ToggleCapture();
  void DeliverInput();
  std::vector<SDL_Event> pendingInput_;
  uint64_t deliveredAt_ = 0;
  bool deliveredOnce_ = false;
  int captureW_ = 640, captureH_ = 480;

  // Emulated time; the real moment the pacer's clock starts at (the pacer says when each
  // emulated moment is due on it).
  uint64_t now_ = 0;
  std::chrono::steady_clock::time_point origin_;
  FramePacer pacer_;
  platform::scanout::Picture held_;  // the flipped frame the pacer holds for its vblank
  bool integerScale_ = false;  // --scale integer
  // The end of the last present, the last look at a still screen, the last event pump.
  std::chrono::steady_clock::time_point lastPresent_{}, lastLook_{}, lastPump_{};
  platform::scanout::Picture shown_;  // the picture the window shows
  platform::scanout::Picture scan_;   // the next one, scanned out into the buffers of the one before
  PresentCounts stats_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int texW_ = 0, texH_ = 0;
  uint32_t texFormat_ = SDL_PIXELFORMAT_RGB24;  // the one the renderer draws from fastest
  bool sdlStarted_ = false;
  ViewGeometry view_;
  std::string title_;
  std::vector<uint8_t> readBack_;
  int readW_ = 0, readH_ = 0;
};

}  // namespace modexkit::host
