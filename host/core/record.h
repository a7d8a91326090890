// Writes the input that a run receives as an input script that replays it: the same frames,
// the same pictures, the same end. Each line is written out as it happens, so a recording that
// is cut off (the program killed) still replays up to where it stops.
#pragma once
#include <cstdint>
#include <string>

#include "script.h"

namespace modexkit::host {

// Creates (or replaces) `path`; false with the reason in `error`.
bool StartRecording(const std::string& path, std::string& error);
bool Recording();
// The start the replay must share: the random seed, the time of day in hundredths of a
// second since midnight, and the keyboard layout whose key caps the key lines name.
void RecordStart(uint32_t seed, uint32_t clockCentis, Layout layout = Layout::German);
// One event as it acted, at emulated time `micros`.
void RecordEvent(const ScriptEvent& event, uint64_t micros);
// An action in script words ("down F10", "mouse 3 4 left") at emulated time `micros`.
void RecordAction(const std::string& action, uint64_t micros);
// The run ends here: the replay ends at the same moment.
void RecordEnd(uint64_t micros);
// Closes the file; false when any line could not be written (said once on standard error).
bool FinishRecording();

// The script line of an event, with its time in milliseconds (three decimals where needed).
std::string ScriptLine(const ScriptEvent& event, uint64_t micros);

}  // namespace modexkit::host
