// The operating system's interrupt 21h services that the modules use.
#pragma once

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

// Installs the DOS dispatcher at vector 21h (power-on).
void InstallDos();

}  // namespace modexkit::platform
