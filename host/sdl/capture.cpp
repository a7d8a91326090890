#include "sdl_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "gif_capture.h"
#include "messages_internal.h"
#include "host_internal.h"
#include "platform_internal.h"

namespace modexkit::host::gif {

namespace {

std::unique_ptr<GifCapture> capture;
std::string capturePath;

// Processor time of the program's own thread spent handing frames over, for --stats.
struct CallerTime {
  long frames = 0;
  double seconds = 0;
};
CallerTime callerTime;

void Report(const GifCapture& c) {
  if (StatsWanted() && callerTime.frames > 0)
    Stats().CaptureEnded(callerTime.frames, callerTime.seconds, c.EncoderSeconds());
}

// A failed capture is said once, counted for the exit code, and over; what the file kept of it
// is said too.
void Failed(const GifCapture& c, int error) {
  std::string kept;
  if (c.KeptFrames() > 0) kept = "; it ends after frame " + std::to_string(c.KeptFrames());
  std::fprintf(stderr, "%s: could not write the capture %s: %s%s\n", ProgramName(),
               Printable(capturePath).c_str(), WriteErrorText(error).c_str(), kept.c_str());
  NoteFailedWrite();
}

void End() {
  Report(*capture);
  capture.reset();
  callerTime = {};
}

}  // namespace

bool StartCapture(const std::string& path, int outW, int outH, WriteMode mode) {
  if (capture) {
    errno = EBUSY;
    return false;
  }
  try {
    auto c = std::make_unique<GifCapture>();
    if (!c->Start(path, outW, outH, mode)) return false;
    capture = std::move(c);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  capturePath = path;
  callerTime = {};
  return true;
}

bool Capturing() { return capture != nullptr; }
std::string CapturePath() { return capture ? capturePath : std::string(); }

void CaptureFrame(uint64_t micros, const platform::scanout::Picture& picture) {
  if (!capture) return;
  const bool timed = StatsWanted();
  const double from = timed ? ThreadProcessorSeconds() : 0;
  uint8_t palette[768];
  CurrentPalette(palette);
  const bool ok = capture->AddFrame(picture, palette, micros);
  const int error = errno;
  if (timed) {
    callerTime.seconds += ThreadProcessorSeconds() - from;
    ++callerTime.frames;
  }
  // A picture of no size is not captured; anything else that fails ends the capture.
  if (!ok && error != EINVAL) {
    Failed(*capture, error);
    End();
  }
}

bool StopCapture(uint64_t micros) {
  if (!capture) return true;
  const bool ok = capture->Finish(micros);
  if (!ok) Failed(*capture, errno);
  End();
  return ok;
}

}  // namespace modexkit::host::gif
