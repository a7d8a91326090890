#include "host/program_name.h"

namespace host {

namespace {
std::string name = "q7";
}

const char* ProgramName() { return name.c_str(); }
void SetProgramName(const std::string& n) { name = n; }

}  // namespace host
