// Hands script events to the emulated keyboard and mouse, and writes screenshots.
#pragma once
#include <string>

#include "png.h"
#include "script.h"

namespace modexkit::host {

void DeliverEvent(const ScriptEvent& event);
// PNG of what the emulated VGA scans out now, at its native size; a failure is counted for the
// exit code.
bool WriteCountedScreenshot(const std::string& path, host::WriteMode mode);

}  // namespace modexkit::host
