// Recordings: every input a host hands to the emulated PC, as an input-script action
// ("down F10", "down y=z", "mouse 10 20 left", "wheel -1").
#pragma once
#include <string>

namespace modexkit::host {

using InputRecorder = void (*)(const std::string& action);
void SetInputRecorder(InputRecorder recorder);
// Hands one action to the recorder, when there is one.
void RecordInput(const std::string& action);

}  // namespace modexkit::host
