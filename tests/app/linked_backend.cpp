// These tests call the host's outputs directly, as a run would after its backend was chosen:
// the build's backend (libpng, the GIF capture, the window) before any test starts.
#include "host_internal.h"

namespace {
const bool kBackendChosen = (modexkit::host::UseBackend(modexkit::host::LinkedBackend()), true);
}  // namespace
