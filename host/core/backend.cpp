/*
 * Keeps a copy of the backend given to UseBackend; until then its services are null.
 */
#include "backend.h"

namespace modexkit::host {

namespace {
Backend backend;
}  // namespace

void UseBackend(const Backend& b) { backend = b; }

const Backend& TheBackend() { return backend; }

ScreenHost* TheScreenHost() { return backend.screen ? &backend.screen() : nullptr; }

}  // namespace modexkit::host
