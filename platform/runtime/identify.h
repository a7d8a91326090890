// The identification check that every unit runs at start-up.
#pragma once
#include <string_view>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

// When the command line is exactly ":IDU:", writes `idString` and CR LF to standard output.
// With `ioChecked`, a failed write is a run-time error; otherwise it is ignored.
void IdentifyUnit(std::string_view idString, bool ioChecked = false);

}  // namespace modexkit::platform
