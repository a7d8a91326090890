/*
 * Passes each input action to one settable callback, and drops it while none is set.
 */
#include "input_record.h"

namespace modexkit::host {

namespace {
InputRecorder recorder = nullptr;
}  // namespace

void SetInputRecorder(InputRecorder r) { recorder = r; }

void RecordInput(const std::string& action) {
  if (recorder) recorder(action);
}

}  // namespace modexkit::host
