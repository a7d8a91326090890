#include "window_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "messages_internal.h"
#include "platform_internal.h"
#include "sdl_backend.h"

namespace q7 {

namespace host = modexkit::host;

namespace {

// What the module's one entry point gives: its backend, or nullptr when it was built by another
// build of q7 (its identity, Q7_WINDOW_BUILD, differs).
using EntryPoint = const host::Backend* (*)(const char* build);

struct Loaded {
  const host::Backend* backend = nullptr;
  std::string why;
};

Loaded Load() {
  const std::vector<std::string> paths = WindowModulePaths();
  if (paths.empty()) return {nullptr, "q7's own folder cannot be read from /proc/self/exe"};
  for (const std::string& path : paths) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    // Every symbol at once: a module that does not fit this q7 fails here, not in the middle of a run.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      return {nullptr, error ? error : "cannot load " + path};
    }
    const auto entry = reinterpret_cast<EntryPoint>(::dlsym(handle, "q7_window_module"));
    const host::Backend* backend = entry ? entry(Q7_WINDOW_BUILD) : nullptr;
    if (!backend || !backend->screen)
      return {nullptr, path + " is not the window module of this build of q7 " MODEXKIT_VERSION};
    return {backend, ""};  // never unloaded: the window lives until the process ends
  }
  const std::string beside = std::filesystem::path(paths.front()).parent_path().string();
  const std::string installed = std::filesystem::path(paths.back()).parent_path().lexically_normal().string();
  return {nullptr, std::string("no ") + kWindowModule + " beside q7 (" + beside + ") or in " + installed};
}

// The window until it is needed. Before that it answers as the window does before it opens,
// so a run that never shows a frame (:IDU:, :NEED:, a refused script) never loads the module.
class LazyWindow final : public host::ScreenHost {
 public:
  // The window's emulated clock starts at zero and moves only by waits, which load it.
  uint64_t NowMicros() override { return real_ ? real_->NowMicros() : 0; }
  void WaitUntilMicros(uint64_t micros) override { Real().WaitUntilMicros(micros); }
  void Poll() override {
    // The window opens at the first safe point after a graphics mode set, not before.
    if (!real_ && platform::video_bios::GraphicsModeSets() == 0) return;
    Real().Poll();
  }
  void FrameShown() override { Real().FrameShown(); }
  // The window's own answer is this very reading of the real time of day.
  uint32_t StartTimeOfDay() override { return RealStartTimeOfDay(); }

  void SetCaptureSize(int w, int h) override {
    captureW_ = w;
    captureH_ = h;
    if (real_) real_->SetCaptureSize(w, h);
  }
  void SetIntegerScale(bool integer) override {
    integerScale_ = integer;
    if (real_) real_->SetIntegerScale(integer);
  }
  void SetScriptStartTimeOfDay(uint32_t centis) override {
    scriptTod_ = centis;
    scriptTodSet_ = true;
    if (real_) real_->SetScriptStartTimeOfDay(centis);
  }
  void ShowKeys(const std::string& keys) override {
    keys_ = keys;
    if (real_) real_->ShowKeys(keys);
  }
  bool IsOpen() const override { return real_ && real_->IsOpen(); }
  bool DisplayLost() const override { return real_ && real_->DisplayLost(); }
  const char* Name() const override { return "window"; }
  host::Layout KeyboardLayout() override {
    // Without its module the window has no display either: the default, and the reason is
    // said where the window itself is needed.
    std::string why;
    return LoadWindowModule(why) ? Real().KeyboardLayout() : host::Layout::German;
  }
  void Freeze() override {
    if (real_) real_->Freeze();
  }
  void Ended(int code) override {
    if (real_) real_->Ended(code);
  }

 private:
  host::ScreenHost& Real() {
    if (real_) return *real_;
    std::string why;
    const host::Backend* module = LoadWindowModule(why);
    if (!module) {
      std::fprintf(stderr, "%s: cannot open the window: %s; run with --headless\n", host::ProgramName(),
                   host::Printable(why).c_str());
      platform::Halt(1);
    }
    host::ScreenHost& window = module->screen();
    window.SetCaptureSize(captureW_, captureH_);
    window.SetIntegerScale(integerScale_);
    if (scriptTodSet_) window.SetScriptStartTimeOfDay(scriptTod_);
    if (!keys_.empty()) window.ShowKeys(keys_);
    real_ = &window;
    return window;
  }

  host::ScreenHost* real_ = nullptr;
  int captureW_ = 640, captureH_ = 480;
  bool integerScale_ = false;
  uint32_t scriptTod_ = 0;
  bool scriptTodSet_ = false;
  std::string keys_;
};

host::ScreenHost& TheLazyWindow() {
  static LazyWindow* window = new LazyWindow();  // lives until the process ends, as the window does
  return *window;
}

// The sound device is the module's: opening it loads the module, and the rest goes to the
// device that opened.
const host::Backend::Sound* openedSound = nullptr;

bool OpenSound(std::string& why) {
  const host::Backend* module = LoadWindowModule(why);
  if (!module || !module->sound) {
    if (module) why = "the window module has no sound device";
    return false;
  }
  if (!module->sound->open(why)) return false;
  openedSound = module->sound;
  return true;
}
uint32_t QueuedBytes() { return openedSound ? openedSound->queuedBytes() : 0; }
void Queue(const int16_t* samples, uint32_t bytes) {
  if (openedSound) openedSound->queue(samples, bytes);
}
void Clear() {
  if (openedSound) openedSound->clear();
}
void Close() {
  if (openedSound) openedSound->close();
  openedSound = nullptr;
}

}  // namespace

std::vector<std::string> WindowModulePaths() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  if (n <= 0 || size_t(n) >= sizeof exe) return {};
  const std::string folder = std::filesystem::path(std::string(exe, size_t(n))).parent_path().string();
  return {folder + "/" + kWindowModule, folder + "/" Q7_WINDOW_MODULE_DIR "/" + kWindowModule};
}

const host::Backend* LoadWindowModule(std::string& why) {
  static const Loaded loaded = Load();
  why = loaded.why;
  return loaded.backend;
}

const host::Backend& WindowModuleBackend() {
  static const host::Backend::Capture capture{host::gif::StartCapture, host::gif::Capturing,
                                              host::gif::CapturePath, host::gif::CaptureFrame,
                                              host::gif::StopCapture};
  static const host::Backend::Sound sound{OpenSound, QueuedBytes, Queue, Clear, Close};
  static const host::Backend backend{TheLazyWindow, host::libpng::EncodePng, host::libpng::ReadPng, &capture,
                                     &sound};
  return backend;
}

}  // namespace q7
