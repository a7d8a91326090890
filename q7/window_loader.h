// q7's window and sound device, loaded from a module of their own the first time a run needs
// them: SDL and the libraries it brings cost a run that opens no window (--headless, --version,
// :IDU:) several times the rest of its start-up. libpng and the GIF capture stay in q7 itself.
#pragma once
#include <string>
#include <vector>

#include "host_internal.h"

namespace q7 {

// The file name of the module.
constexpr const char* kWindowModule = "q7-window.so";

// The backend q7 hands to the host core: its screen stands in for the window until the window
// is needed, then loads the module and passes everything on to it.
const modexkit::host::Backend& WindowModuleBackend();

// Where the module is looked for, in order: beside the executable (the build folder), then the
// install's lib folder, both found from /proc/self/exe; empty when that cannot be read.
std::vector<std::string> WindowModulePaths();

// The module's backend, loaded at the first call; nullptr with the reason in `why` when it
// cannot be had.
const modexkit::host::Backend* LoadWindowModule(std::string& why);

}  // namespace q7
