// The name the host gives the running program in its messages, window title and file names.
#pragma once
#include <string>

namespace host {

// "q7" until a program names itself.
const char* ProgramName();
void SetProgramName(const std::string& name);

}  // namespace host
