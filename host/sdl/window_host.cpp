#include "window_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "display_loss.h"
#include "present_choice.h"
#include "present_texture.h"
#include "host_internal.h"
#include "messages_internal.h"
#include "platform_internal.h"

namespace modexkit::host {

namespace {

using Clock = std::chrono::steady_clock;
// A screen that is not flipped is looked at again after this long without a present.
constexpr auto kPresentStill = std::chrono::milliseconds(30);
constexpr auto kPumpEvery = std::chrono::milliseconds(2);

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Whether SDL_VIDEODRIVER (a comma-separated list) asks for `driver` by name.
bool NamesDriver(const std::string& list, const std::string& driver) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = std::min(list.find(',', at), list.size());
    if (SDL_strcasecmp(list.substr(at, end - at).c_str(), driver.c_str()) == 0) return true;
    at = end + 1;
  }
  return false;
}

bool IsInput(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      return true;
    default:
      return IsGamepadEvent(e);
  }
}

bool IsOwnKey(const SDL_Event& e) {
  return (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) &&
         (e.key.keysym.sym == SDLK_F11 || e.key.keysym.sym == SDLK_F12);
}

}  // namespace

WindowHost::WindowHost() : origin_(Clock::now()) {}

WindowHost::~WindowHost() {
  if (DisplayLost()) return;  // nothing of it can be reached any more
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint64_t WindowHost::NowMicros() { return now_; }

void WindowHost::WaitUntilMicros(uint64_t micros) {
  if (micros > now_) now_ = micros;
  Pace();
}

void WindowHost::Pace() {
  // Real time only paces the emulated clock, which moves as exactly as the headless one: a
  // wait sleeps until its real moment, a late frame runs at once and catches up, and after a
  // long stall (a stopped process, a busy machine) the pace starts again from here. A frame
  // held for the display's vblank is presented on the way.
  for (;;) {
    const FramePacer::Wait wait = pacer_.WaitFor(double(now_) * 1e-6, Seconds(Clock::now()));
    if (wait.restarted) {
      ++stats_.paceResets;
      Stats().PaceRestarted();
    }
    if (pacer_.Holding() && pacer_.PresentBy() <= wait.until) {
      SleepUntil(pacer_.PresentBy());
      PresentHeld();
      continue;
    }
    SleepUntil(wait.until);
    return;
  }
}

double WindowHost::Seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - origin_).count(); }

void WindowHost::SleepUntil(double seconds) {
  const auto at = origin_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  if (at > Clock::now()) std::this_thread::sleep_until(at);
}

void WindowHost::SyncToDisplay() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  // Vsync where the display's rate is known (an unknown one would pace the program at a rate
  // nobody knows); SDL_RENDER_VSYNC, when set, is the user's choice.
  // Asked either way: a renderer may start with vsync on by itself (SDL's software one does).
  if (EnvText("SDL_RENDER_VSYNC").empty()) SDL_RenderSetVSync(renderer_, hz > 0 ? 1 : 0);
  SDL_RendererInfo info{};
  const bool vsync = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  pacer_.SetDisplay(hz, vsync);
  Stats().Display(hz, vsync);
}

uint32_t WindowHost::StartTimeOfDay() { return RealStartTimeOfDay(); }

bool WindowHost::StartVideo(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (sdlStarted_) return true;
  const std::string wanted = EnvText("SDL_VIDEODRIVER");
  if (wanted.empty() && EnvText("DISPLAY").empty() && EnvText("WAYLAND_DISPLAY").empty())
    return fail("no display (DISPLAY is not set)");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program's own handlers end it cleanly
  // Only the displays the environment names: a probe of the others prints its own complaints.
  if (wanted.empty())
    SDL_SetHint(SDL_HINT_VIDEODRIVER, EnvText("WAYLAND_DISPLAY").empty() ? "x11" : "wayland,x11");
  const std::string display = EnvText("DISPLAY");
  const std::string nobody =
      display.empty() ? std::string("no display answers") : "no display answers at DISPLAY=" + display;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(wanted.empty() ? nobody : std::string("no display (") + SDL_GetError() + ")");
  sdlStarted_ = true;
  // SDL falls back to drivers that show nothing; a window nobody can see is no window.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !NamesDriver(wanted, driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdlStarted_ = false;
    return fail(nobody);
  }
  return true;
}

host::Layout WindowHost::KeyboardLayout() {
  // The display's keymap is read as the video starts; without a display the default stands.
  if (!StartVideo()) return host::Layout::German;
  // The key right of T is Z on a German keyboard and Y on a US one; the keymaps of other
  // countries name their keys by US caps, and their typed characters come along as written.
  return SDL_GetKeyFromScancode(SDL_SCANCODE_Y) == SDLK_z ? host::Layout::German : host::Layout::US;
}

bool WindowHost::Open(std::string* error) {
  if (window_) return true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!StartVideo(error)) return false;
  window_ = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return fail(std::string("no window (") + SDL_GetError() + ")");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour
  std::string presenting;
  renderer_ = CreateChosenRenderer(window_, ChoosePresent(ProbePresentFacts(window_)), &presenting);
  if (!renderer_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return fail(std::string("no renderer (") + SDL_GetError() + ")");
  }
  Stats().SetPresenting(presenting);
  texFormat_ = TextureFormat(renderer_);
  SDL_ShowCursor(SDL_DISABLE);  // the program draws its own pointer
  StartGamepads();
  WatchDisplay(window_);
  SyncToDisplay();
  return true;
}

void WindowHost::EnsureOpen() {
  if (window_) return;
  std::string why;
  if (Open(&why)) return;
  std::fprintf(stderr, "%s: cannot open the window: %s; run with --headless\n", ProgramName(), why.c_str());
  platform::Halt(1);
}

void WindowHost::Layout(int outW, int outH) {
  const PictureRect r = FitPicture(outW, outH, texW_, integerScale_);
  view_.x = r.x;
  view_.y = r.y;
  view_.w = r.w;
  view_.h = r.h;
}

void WindowHost::Present(bool readBack) {
  if (!window_ || DisplayLost()) return;
  if (pacer_.Holding()) {
    PresentHeld(readBack);
  } else {
    platform::scanout::ScanOut(scan_);
    Show(scan_, readBack);
  }
}

bool WindowHost::Showing(const platform::scanout::Picture& pic) const {
  return pic.width == shown_.width && pic.height == shown_.height && pic.rgb == shown_.rgb;
}

void WindowHost::Show(platform::scanout::Picture& pic, bool readBack, bool flipped) {
  const Clock::time_point from = Clock::now();
  const bool again = !flipped && Showing(pic);
  ++stats_.presents;
  if (again) ++stats_.again;
  const std::string title =
      platform::scanout::Describe(platform::scanout::CurrentGeometry()) + (Capturing() ? ", capturing" : "");
  if (title != title_) {
    title_ = title;
    SDL_SetWindowTitle(window_, (std::string(ProgramName()) + " - " + title).c_str());
  }
  if (!texture_ || texW_ != pic.width || texH_ != pic.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, texFormat_, SDL_TEXTUREACCESS_STREAMING, pic.width, pic.height);
    if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);  // a copy, also of a format with alpha
    texW_ = pic.width;
    texH_ = pic.height;
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Layout(outW, outH);
  view_.srcW = pic.width;
  view_.srcH = pic.height;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Only the bars: the picture covers the rest, and a software renderer clears every pixel.
  const SDL_Rect dst{view_.x, view_.y, view_.w, view_.h};
  const std::vector<SDL_Rect> bars = LetterboxBars(outW, outH, dst);
  if (!texture_) SDL_RenderClear(renderer_);
  else if (!bars.empty()) SDL_RenderFillRects(renderer_, bars.data(), int(bars.size()));
  if (texture_) {
    FillTexture(texture_, texFormat_, pic.width, pic.height, pic.rgb.data());
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  }
  if (readBack) {
    readW_ = outW;
    readH_ = outH;
    readBack_.assign(size_t(outW) * size_t(outH) * 3, 0);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, readBack_.data(), outW * 3);
  }
  const Clock::time_point presentFrom = Clock::now();
  SDL_RenderPresent(renderer_);
  Stats().FirstOnScreen();
  std::swap(shown_, pic);
  // Measured from the end: a present that took long is not followed by another at once.
  lastPresent_ = Clock::now();
  pacer_.Presented(Seconds(presentFrom), Seconds(lastPresent_));
  Stats().Presented(std::chrono::duration<double>(lastPresent_ - from).count(), again);
}

std::string WindowHost::Screenshot() {
  for (int n = 0; n < 1000; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", n);
    const std::string name = std::string(ProgramName()) + "-shot-" + number + ".png";
    if (WriteScreenshot(name, WriteMode::CreateNew)) return name;
    if (errno != EEXIST) return "";
  }
  errno = EEXIST;
  return "";
}

void WindowHost::ToggleCapture() {
  if (Capturing()) {
    const std::string name = CapturePath();
    if (StopCapture(now_)) std::fprintf(stderr, "%s: capture %s written\n", ProgramName(), name.c_str());
    Present();
    return;
  }
  for (int n = 0; n < 1000; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", n);
    const std::string name = std::string(ProgramName()) + "-capture-" + number + ".gif";
    if (StartCapture(name, captureW_, captureH_, WriteMode::CreateNew)) {
      std::fprintf(stderr, "%s: capturing into %s (Shift+F12 stops)\n", ProgramName(), name.c_str());
      CaptureFrame(now_);  // what is scanned out now is the capture's first frame
      Present();
      return;
    }
    if (errno != EEXIST) break;
  }
  std::fprintf(stderr, "%s: could not start a capture: %s\n", ProgramName(), WriteErrorText(errno).c_str());
  NoteFailedWrite();
}

void WindowHost::PumpEvents() {
  lastPump_ = Clock::now();
  SDL_Event e;
  while (!DisplayLost() && SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      // The first close finishes the frame and leaves through the exit path; a second one
      // does not wait for a program that no longer looks at its frames.
      if (QuitRequested()) platform::Halt(0);
      RequestQuit();
      continue;
    }
    if (IsOwnKey(e)) {
      if (e.type == SDL_KEYDOWN && !e.key.repeat) {
        if (e.key.keysym.sym == SDLK_F11) {
          const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (e.key.keysym.mod & KMOD_SHIFT) {
          ToggleCapture();
        } else {
          const std::string name = Screenshot();
          if (name.empty()) {
            std::fprintf(stderr, "%s: could not write a screenshot: %s\n", ProgramName(),
                         std::strerror(errno));
            NoteFailedWrite();
          } else {
            std::fprintf(stderr, "%s: screenshot %s\n", ProgramName(), name.c_str());
          }
        }
      }
      continue;
    }
    if (e.type == SDL_WINDOWEVENT) {
      if (IsInput(e)) pendingInput_.push_back(e);
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED)
        Present();
      if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) SyncToDisplay();
      continue;
    }
    // Input waits for the first safe point at a new emulated time: there a replayed script
    // hands the same input over, at the same moment of the same frame.
    if (IsInput(e)) pendingInput_.push_back(e);
  }
}

void WindowHost::DeliverInput() {
  if (now_ == deliveredAt_ && deliveredOnce_) return;
  deliveredAt_ = now_;
  deliveredOnce_ = true;
  if (pendingInput_.empty()) return;
  // The pointer lands on the picture the VGA scans out now, as a replayed script's does.
  const platform::scanout::Geometry g = platform::scanout::CurrentGeometry();
  view_.srcW = g.width;
  view_.srcH = g.height;
  for (const SDL_Event& e : pendingInput_) HandleSdlInputEvent(e, view_);
  pendingInput_.clear();
  FlushInputRecord();
}

void WindowHost::Poll() {
  // A lost display ends the run like a closed window, without another call to its connection.
  if (DisplayLost()) return;
  if (!window_) {
    if (platform::video_bios::GraphicsModeSets() == 0) return;
    EnsureOpen();
    Present();
  }
  const auto now = Clock::now();
  if (now - lastPump_ >= kPumpEvery) PumpEvents();
  DeliverInput();
  if (pacer_.Holding() && Seconds(now) >= pacer_.PresentBy()) PresentHeld();
  // Frames are shown once, as they are flipped (FrameShown). A screen that is not flipped (the
  // help screen, a program waiting for a key) is still shown as it changes: once nothing was
  // presented for a while, the scan-out is looked at and presented only if it differs from
  // what the window shows. So a frame that was late, or slow to present, is never presented
  // twice, and a flipped frame is never followed by a repaint of itself.
  if (!pacer_.Holding() && now - lastPresent_ >= kPresentStill && now - lastLook_ >= kPresentStill) {
    lastLook_ = now;
    ++stats_.looks;
    platform::scanout::ScanOut(scan_);
    if (!Showing(scan_)) {
      ++stats_.stills;
      Show(scan_, false);
    }
  }
}

void WindowHost::FrameShown() {
  EnsureOpen();
  // The new page is scanned out from the next frame on: show it then, once.
  WaitUntilMicros(platform::scanout::NextFrameMicros(now_));
  // One scan-out serves the capture and the window.
  platform::scanout::ScanOut(scan_);
  CaptureFrame(now_, scan_);
  if (DisplayLost()) return;
  ++stats_.flips;
  // A held frame whose vblank is near goes out before this one can take its place.
  if (pacer_.Holding() && Seconds(Clock::now()) >= pacer_.PresentBy()) PresentHeld();
  const FramePacer::Flipped flipped = pacer_.Flip(stats_.flips, double(now_) * 1e-6, Seconds(Clock::now()));
  if (flipped.leftOut >= 0) Stats().FrameLeftOut(flipped.leftOut);
  if (flipped.presentNow)
    ShowFlipped(scan_);
  else
    std::swap(held_, scan_);  // the held frame's old buffers take the next scan-out
  if (Clock::now() - lastPump_ >= kPumpEvery) PumpEvents();
}

void WindowHost::ShowFlipped(platform::scanout::Picture& pic, bool readBack) {
  const double refreshHz = StatsWanted() ? platform::scanout::CurrentGeometry().refreshHz : 0;
  Show(pic, readBack, true);
  // A frame is on the screen once its present is done.
  Stats().FrameShown(std::chrono::duration<double>(lastPresent_.time_since_epoch()).count(), refreshHz,
                     FrameClock::Real);
}

void WindowHost::Freeze() {
  if (window_ && pacer_.Holding()) PresentHeld();
}

void WindowHost::PresentHeld(bool readBack) {
  pacer_.TakeHeld();
  if (!DisplayLost()) ShowFlipped(held_, readBack);
}

bool WindowHost::DisplayLost() const { return window_ && host::DisplayLost(); }

// Lives until the process ends: SDL is shut down at exit.
ScreenHost& TheWindow() {
  static WindowHost* window = new WindowHost();
  return *window;
}

}  // namespace modexkit::host
