// How the window presents its frames, chosen from what the machine has before any GL context is
// made: a GL context on a software rasterizer (llvmpipe) costs 50 ms to make, a hundred
// megabytes and a dozen threads, many times what SDL's software renderer costs for a picture
// this small. A hardware renderer where the machine has a GPU, the software renderer with
// framebuffer acceleration off where it has none, SDL_RENDER_DRIVER as the user's override.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

namespace modexkit::host {

// What the choice looks at, probed cheaply: no GL library is loaded, no context made.
struct PresentFacts {
  std::string renderDriverEnv;  // SDL_RENDER_DRIVER as the user set it, "" when not
  std::string videoDriver;      // the video driver SDL started (x11, wayland, kmsdrm, ...)
  // The X server offers direct rendering (DRI3, DRI2 or NVIDIA's GLX); false off X11 and on
  // servers without it (Xvfb, Xvnc, most remote displays).
  bool directRendering = false;
  // The kernel drivers of the GPU render nodes this user can open (i915, amdgpu, nvidia, ...);
  // the software ones (vgem, vkms) are left out.
  std::vector<std::string> gpus;
};

enum class PresentPath {
  Requested,  // SDL_RENDER_DRIVER names the renderer; the kit sets nothing
  Hardware,   // an accelerated renderer
  Software,   // SDL's software renderer, framebuffer acceleration off
  Default,    // SDL's own choice, where the software path has no framebuffer (Wayland)
};

struct PresentChoice {
  PresentPath path = PresentPath::Default;
  std::string why;  // in a few words, for --stats
};

// The rule: the user's SDL_RENDER_DRIVER first; offscreen and dummy show nothing on a GPU
// (software); x11 needs a GPU render node and direct rendering on the server, wayland and
// kmsdrm a GPU render node; Wayland without one keeps SDL's choice (no software framebuffer
// there); any other video driver gets a hardware renderer.
PresentChoice ChoosePresent(const PresentFacts& facts);

// The kernel drivers of the render nodes renderD* in `devDir` that this user can read and
// write, named by `sysDir`/renderD*/device/driver, without the software ones.
std::vector<std::string> GpuRenderNodes(const std::string& devDir = "/dev/dri",
                                        const std::string& sysDir = "/sys/class/drm");

// Whether the X server of `window` offers direct rendering; false for a window not on X11.
bool XDirectRendering(SDL_Window* window);

// The facts of this machine for `window`, SDL's video started.
PresentFacts ProbePresentFacts(SDL_Window* window);

// A renderer for `window` by `choice`, falling back to any renderer SDL can make; null with
// SDL's error when none. `said` gets the line for --stats: the renderer made and why.
SDL_Renderer* CreateChosenRenderer(SDL_Window* window, const PresentChoice& choice, std::string* said);

}  // namespace modexkit::host
