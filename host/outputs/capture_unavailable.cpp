// Where no GIF encoder is built in (the web build), a capture cannot start: the run says so and
// does not start, as for any capture file that cannot be opened.
#include <cerrno>

#include "host/outputs/capture.h"

namespace modexkit::host {

bool StartCapture(const std::string&, int, int, WriteMode) {
  errno = ENOTSUP;
  return false;
}
bool Capturing() { return false; }
std::string CapturePath() { return {}; }
void CaptureFrame(uint64_t) {}
void CaptureFrame(uint64_t, const platform::scanout::Picture&) {}
bool StopCapture(uint64_t) { return true; }

}  // namespace modexkit::host
