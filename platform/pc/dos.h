// The operating system's interrupt 21h services that the modules use.
#pragma once

namespace platform {

// Installs the DOS dispatcher at vector 21h (power-on).
void InstallDos();

}  // namespace platform
