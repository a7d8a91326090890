// The web build's services for the host core: the page's canvas and Web Audio. Its PNG files
// are the core's stored ones, and it has no animated capture.
#include <cstdint>
#include <string>

#include "host_internal.h"
#include "modexkit/program.h"

namespace modexkit {

namespace host {

ScreenHost& ThePage();

namespace web_sound {
bool Open(std::string& why);
uint32_t QueuedBytes();
void Queue(const int16_t* samples, uint32_t bytes);
void Clear();
void Close();
}  // namespace web_sound

const Backend& LinkedBackend() {
  static const Backend::Sound sound{web_sound::Open, web_sound::QueuedBytes, web_sound::Queue,
                                    web_sound::Clear, web_sound::Close};
  static const Backend backend{ThePage, nullptr, nullptr, nullptr, &sound};
  return backend;
}

}  // namespace host

int Run(int argc, char** argv, void (*program)(), const char* name) {
  host::UseBackend(host::LinkedBackend());
  return host::RunProgram(argc, argv, program, name);
}

}  // namespace modexkit
