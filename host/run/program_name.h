// The name the host gives the running program in its messages, window title and file names.
#pragma once
#include <string>
#include <string_view>

namespace modexkit::host {

// "q7" until a program names itself.
const char* ProgramName();
void SetProgramName(const std::string& name);

// `text` (a file name, a token of a script) made safe for a one-line message on a terminal:
// control characters (C0, DEL, C1), characters that show as nothing or reorder the line (a byte
// order mark, zero-width and direction marks) and bytes that are no UTF-8 are written as \xNN
// per byte, so that no newline splits the line, no escape sequence reaches the terminal and
// nothing in a name hides.
std::string Printable(std::string_view text);

}  // namespace modexkit::host
