/*
 * Runs at most one GIF capture at a time, fed with scanned-out pictures stamped in emulated
 * microseconds. Frames go to it from a successful start until a stop finishes the file or a failed
 * write drops it. With no capture running, frame calls do nothing, so callers need not check
 * first.
 */
#include "host/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/gif_capture.h"
#include "host/program_name.h"
#include "platform/vga/scanout.h"

namespace host {

namespace {

std::unique_ptr<GifCapture> capture;
std::string capturePath;

void Failed() {
  std::fprintf(stderr, "%s: could not write the capture %s: %s\n", ProgramName(), Printable(capturePath).c_str(),
               std::strerror(errno));
  NoteFailedWrite();
  capture.reset();
}

}  // namespace

bool StartCapture(const std::string& path, int outW, int outH, WriteMode mode) {
  if (capture) {
    errno = EBUSY;
    return false;
  }
  // Held locally until Start succeeds, so a failed start leaves Capturing() false.
  auto c = std::make_unique<GifCapture>();
  if (!c->Start(path, outW, outH, mode)) return false;
  capture = std::move(c);
  capturePath = path;
  return true;
}

bool Capturing() { return capture != nullptr; }
// Empty once the capture has ended, so a caller that reports the name reads it before StopCapture.
std::string CapturePath() { return capture ? capturePath : std::string(); }

void CaptureFrame(uint64_t micros) {
  if (capture) CaptureFrame(micros, platform::scanout::ScanOut());
}

void CaptureFrame(uint64_t micros, const platform::scanout::Picture& picture) {
  if (!capture) return;
  uint8_t palette[768];
  CurrentPalette(palette);
  // A picture whose index shows two colours cannot be stored one to one and is skipped; a
  // failed write ends the capture.
  if (!capture->AddFrame(picture, palette, micros) && errno != EINVAL) Failed();
}

bool StopCapture(uint64_t micros) {
  if (!capture) return true;
  if (!capture->Finish(micros)) {
    Failed();
    return false;
  }
  capture.reset();
  return true;
}

}  // namespace host
