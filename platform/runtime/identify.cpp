/*
 * Compares the single argument exactly, case included, and returns to the caller after writing.
 */
#include "runtime/identify.h"

#include "runtime/runtime.h"

namespace modexkit::platform {

void IdentifyUnit(std::string_view idString, bool ioChecked) {
  if (ParamCount() != 1) return;
  if (ParamStr(1) != ":IDU:") return;
  WriteLineCrLf(idString, ioChecked);
}

}  // namespace modexkit::platform
