// The run's animated capture: both hosts hand it every frame they show, at the emulated time
// from which it is shown (the page flip).
#pragma once
#include <cstdint>
#include <string>

#include "png.h"
#include "platform_internal.h"

namespace modexkit::host {

// Starts capturing into `path` at outW x outH; false with errno set when it cannot.
bool StartCapture(const std::string& path, int outW, int outH, WriteMode mode = WriteMode::Replace);
bool Capturing();
std::string CapturePath();
// The picture the emulated VGA scans out now is shown from `micros` on; a caller that has
// scanned it out already hands it over.
void CaptureFrame(uint64_t micros);
void CaptureFrame(uint64_t micros, const platform::scanout::Picture& picture);
// Ends the capture: the last frame lasts until `micros`. False when the file could not be
// written; the reason is said on standard error and the exit code tells (as for a screenshot).
bool StopCapture(uint64_t micros);

}  // namespace modexkit::host
