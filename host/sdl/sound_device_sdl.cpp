#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host_internal.h"
#include "platform_internal.h"

namespace modexkit::host::sdl_sound {

namespace {

SDL_AudioDeviceID id = 0;

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// ALSA without a sound card prints a page of complaints of its own on standard error.
bool HasSoundCard() {
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator("/dev/snd", error))
    if (e.path().filename().string().rfind("pcmC", 0) == 0) return true;
  return false;
}

}  // namespace

// Only the sound servers and ALSA unless SDL_AUDIODRIVER names others: SDL's fallbacks
// ("disk" writes a file into the current folder, "dummy" plays nothing) are no sound device.
bool Open(std::string& why) {
  if (EnvText("SDL_AUDIODRIVER").empty())
    SDL_SetHint(SDL_HINT_AUDIODRIVER, HasSoundCard() ? "pipewire,pulseaudio,alsa" : "pipewire,pulseaudio");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = int(platform::speaker::kSampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) {
    why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(id, 0);
  return true;
}

uint32_t QueuedBytes() { return id ? SDL_GetQueuedAudioSize(id) : 0; }

void Queue(const int16_t* samples, uint32_t bytes) {
  if (id) SDL_QueueAudio(id, samples, bytes);
}

void Clear() {
  if (id) SDL_ClearQueuedAudio(id);
}

void Close() {
  if (!id) return;
  // The last samples are played out rather than cut off, for a moment at most.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (SDL_GetQueuedAudioSize(id) > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SDL_CloseAudioDevice(id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  id = 0;
}

}  // namespace modexkit::host::sdl_sound
