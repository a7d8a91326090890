// pad_play: a program of the kit's whose picture follows the keys it reads: the cursor keys move a
// square, Space and Enter change its colour. With Q7_PAD_PLAY set (and in a window) it plugs in
// SDL's virtual game controller itself and plays a fixed sequence on its d-pad, left stick and
// buttons, so that a test can replay the recording of that session headless, where no pad exists.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "modexkit/program.h"
#include "modexkit/zfbios.h"
#include "modexkit/zfmx2.h"

namespace {

// What the pad does at which frame.
enum class Do { Button, Axis };
struct Step {
  uint32_t frame;
  Do what;
  int which;  // SDL_GameControllerButton or SDL_GameControllerAxis
  int value;  // 0/1 for a button, the axis's value
};
constexpr Step kSteps[] = {
    {10, Do::Button, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1}, {14, Do::Button, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0},
    {18, Do::Button, SDL_CONTROLLER_BUTTON_A, 1},          {20, Do::Button, SDL_CONTROLLER_BUTTON_A, 0},
    {24, Do::Axis, SDL_CONTROLLER_AXIS_LEFTY, 30000},      {27, Do::Axis, SDL_CONTROLLER_AXIS_LEFTY, 12000},
    {30, Do::Axis, SDL_CONTROLLER_AXIS_LEFTY, 0},          {34, Do::Button, SDL_CONTROLLER_BUTTON_START, 1},
    {36, Do::Button, SDL_CONTROLLER_BUTTON_START, 0},      {40, Do::Axis, SDL_CONTROLLER_AXIS_LEFTX, 32767},
    {42, Do::Axis, SDL_CONTROLLER_AXIS_LEFTX, 0},          {46, Do::Button, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
    {48, Do::Button, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0},  {52, Do::Button, SDL_CONTROLLER_BUTTON_A, 1},
    {54, Do::Button, SDL_CONTROLLER_BUTTON_A, 0},
};

SDL_Joystick* pad = nullptr;

void Play(uint32_t frame) {
  if (frame == 2) {
    // The window has started SDL's controllers with its first frame.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!pad) {
      std::fprintf(stderr, "pad_play: no virtual controller: %s\n", SDL_GetError());
      std::exit(9);
    }
  }
  if (!pad) return;
  for (const Step& s : kSteps) {
    if (s.frame != frame) continue;
    if (s.what == Do::Button)
      SDL_JoystickSetVirtualButton(pad, s.which, uint8_t(s.value));
    else
      SDL_JoystickSetVirtualAxis(pad, s.which, int16_t(s.value));
  }
}

void Game() {
  const bool playing = std::getenv("Q7_PAD_PLAY") != nullptr;
  // No window manager gives the test's window the focus; the pad is read all the same.
  if (playing) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  zfmx2::DriverInit();
  zfbios::InputInit();
  zfmx2::SetModeBySize(320, 200, 1);
  int x = 100, y = 80;
  uint8_t colour = 4;
  for (uint32_t frame = 0;; ++frame) {
    zfmx2::ClearPage(0, 0);
    zfmx2::FillRect(int16_t(x), int16_t(y), int16_t(x + 19), int16_t(y + 19), colour);
    zfmx2::ShowPage(0);
    zfmx2::WaitRetrace();
    if (modexkit::FrameDone()) break;
    if (playing) Play(frame);
    for (uint8_t key; (key = zfbios::ReadInput()) != 0;) {
      namespace k = zfbios::keycode;
      if (key == k::kRight) x += 16;
      if (key == k::kLeft) x -= 16;
      if (key == k::kDown) y += 16;
      if (key == k::kUp) y -= 16;
      if (key == k::kSpace) colour = uint8_t(colour + 1);
      if (key == k::kEnter) colour = uint8_t(colour + 5);
    }
  }
  modexkit::EndOfRun();
}

}  // namespace

int main(int argc, char** argv) { return modexkit::Run(argc, argv, Game, "pad_play"); }
