// The driver's part of the checking build: what drawing needs before it can show anything.
#pragma once
#include <string_view>

namespace zfmx2::detail {

// Notes drawing (`what`, the call) with no DriverInit or no mode set; changes nothing.
void CheckDrawing(std::string_view what);
// True once DriverInit has run: it sets the status port, which nothing else does.
bool DriverReady();

}  // namespace zfmx2::detail
