// The animated capture through the backend's encoder; where it has none (the web build, a
// headless program on the core alone), a capture cannot start: the run says so and does not
// start, as for any capture file that cannot be opened.
#include "capture.h"

#include <cerrno>

#include "backend.h"

namespace modexkit::host {

bool StartCapture(const std::string& path, int outW, int outH, WriteMode mode) {
  if (const Backend::Capture* c = TheBackend().capture) return c->start(path, outW, outH, mode);
  errno = ENOTSUP;
  return false;
}
bool Capturing() {
  const Backend::Capture* c = TheBackend().capture;
  return c && c->capturing();
}
std::string CapturePath() {
  const Backend::Capture* c = TheBackend().capture;
  return c ? c->path() : std::string();
}
void CaptureFrame(uint64_t micros) {
  if (!Capturing()) return;
  // Kept from frame to frame: a headless capture scans out every frame.
  static platform::scanout::Picture picture;
  platform::scanout::ScanOut(picture);
  CaptureFrame(micros, picture);
}
void CaptureFrame(uint64_t micros, const platform::scanout::Picture& picture) {
  if (const Backend::Capture* c = TheBackend().capture) c->frame(micros, picture);
}
bool StopCapture(uint64_t micros) {
  const Backend::Capture* c = TheBackend().capture;
  return c ? c->stop(micros) : true;
}

}  // namespace modexkit::host
