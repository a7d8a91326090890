/*
 * Decides whether a window's picture goes through the GPU or SDL's software renderer, and creates
 * that renderer. ProbePresentFacts asks the environment, SDL, the device nodes and the X server;
 * ChoosePresent turns those facts into a path and a reason without asking the system itself.
 * CreateChosenRenderer then tries that path, falls back when it fails, and reports what came of
 * it. The window must exist before probing, since the X11 question goes through its display
 * connection.
 */
#include "present_choice.h"

// Before X11's headers, whose None macro would meet the host's enumerators.
#include "host_internal.h"

#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace modexkit::host {

namespace {

// Kernel drivers that make render nodes without a GPU behind them.
bool SoftwareDriver(const std::string& name) { return name == "vgem" || name == "vkms"; }

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

// The first rule that matches wins, so SDL_RENDER_DRIVER overrides everything that was probed.
PresentChoice ChoosePresent(const PresentFacts& f) {
  if (!f.renderDriverEnv.empty()) return {PresentPath::Requested, "SDL_RENDER_DRIVER=" + f.renderDriverEnv};
  const std::string& v = f.videoDriver;
  if (v == "offscreen" || v == "dummy") return {PresentPath::Software, "the " + v + " video driver"};
  const bool probed = v == "x11" || v == "wayland" || v == "kmsdrm";
  // ProbePresentFacts looks for GPUs under the three probed drivers only. For others an empty list
  // means nobody looked, so it must not lead to the software path.
  if (!probed) return {PresentPath::Hardware, "the " + v + " video driver"};
  if (f.gpus.empty()) {
    if (v == "wayland")
      return {PresentPath::Default, "no GPU render node; no software framebuffer on Wayland"};
    return {PresentPath::Software, "no GPU render node"};
  }
  const std::string gpu = "GPU " + Joined(f.gpus);
  if (v == "x11" && !f.directRendering)
    return {PresentPath::Software, gpu + ", but no direct rendering on the X server"};
  return {PresentPath::Hardware, gpu};
}

// Returns the kernel driver name behind each usable render node, so two GPUs with one driver give
// that name twice. A directory that cannot be opened gives an empty list, which reads as no GPU.
std::vector<std::string> GpuRenderNodes(const std::string& devDir, const std::string& sysDir) {
  std::vector<std::string> gpus;
  DIR* dir = opendir(devDir.c_str());
  if (!dir) return gpus;
  while (const dirent* e = readdir(dir)) {
    const std::string node = e->d_name;
    if (node.rfind("renderD", 0) != 0) continue;
    // A node this user may not open leaves GL on its software rasterizer all the same.
    if (access((devDir + "/" + node).c_str(), R_OK | W_OK) != 0) continue;
    // readlink adds no terminator, so one byte is kept back for it.
    char target[512];
    const std::string link = sysDir + "/" + node + "/device/driver";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    // The link's last component is the driver's name: "../../drivers/abc" gives "abc".
    const char* slash = std::strrchr(target, '/');
    const std::string driver = slash ? slash + 1 : target;
    if (!SoftwareDriver(driver)) gpus.push_back(driver);
  }
  closedir(dir);
  // readdir promises no order; sorting keeps the reason text the same from run to run.
  std::sort(gpus.begin(), gpus.end());
  return gpus;
}

bool XDirectRendering(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the version filled in beforehand.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return false;
  // The libX11 that SDL loaded for itself: the kit does not link X11 of its own.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  // With RTLD_NOLOAD the handle is null unless the library is already in the process. A successful
  // call still adds a reference, which dlclose below gives back.
  if (!x11) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
  bool direct = false;
  // Any one of these extensions is enough to count as direct rendering.
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (query && query(info.info.x11.display, name, &opcode, &event, &error)) direct = true;
  }
  dlclose(x11);
  return direct;
#else
  (void)window;
  return false;
#endif
}

// The window is used only for the X11 question; facts that were not asked for keep their defaults.
PresentFacts ProbePresentFacts(SDL_Window* window) {
  PresentFacts f;
  if (const char* r = std::getenv("SDL_RENDER_DRIVER")) f.renderDriverEnv = r;
  if (const char* v = SDL_GetCurrentVideoDriver()) f.videoDriver = v;
  // Only what the rule asks: a render node before the X server is asked.
  if (f.renderDriverEnv.empty() &&
      (f.videoDriver == "x11" || f.videoDriver == "wayland" || f.videoDriver == "kmsdrm")) {
    f.gpus = GpuRenderNodes();
    if (!f.gpus.empty() && f.videoDriver == "x11") f.directRendering = XDirectRendering(window);
  }
  return f;
}

SDL_Renderer* CreateChosenRenderer(SDL_Window* window, const PresentChoice& choice, std::string* said) {
  bool usedSoftware = false;
  auto software = [&] {
    usedSoftware = true;
    // Else SDL draws the software renderer's surface through a GL texture of its own.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  };
  std::string why = choice.why;
  SDL_Renderer* r = nullptr;
  switch (choice.path) {
    case PresentPath::Software:
      r = software();
      break;
    case PresentPath::Hardware:
      r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
      break;
    case PresentPath::Requested:
    case PresentPath::Default:
      r = SDL_CreateRenderer(window, -1, 0);
      break;
  }
  // SDL_GetError is read before the next attempt can overwrite it. Software is the first fallback
  // unless it was what just failed; the last resort leaves the choice to SDL.
  if (!r) {
    why += std::string("; that failed: ") + SDL_GetError();
    if (choice.path != PresentPath::Software) r = software();
    if (!r) r = SDL_CreateRenderer(window, -1, 0);
  }
  // usedSoftware stays true even if that attempt failed and SDL then picked another renderer, so
  // the name is checked too. Without a renderer, said is left untouched and null is returned.
  if (r && said) {
    SDL_RendererInfo info{};
    const std::string name = SDL_GetRendererInfo(r, &info) == 0 && info.name ? info.name : "unknown";
    *said = name +
            (usedSoftware && name == "software" ? " renderer, framebuffer acceleration off" : " renderer") +
            " (" + why + ")";
  }
  return r;
}

}  // namespace modexkit::host
