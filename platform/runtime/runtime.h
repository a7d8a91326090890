// The language runtime that the modules take for granted: exit-hook chain, termination,
// command line and the standard output text stream.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modexkit/platform/old_name.h"

namespace modexkit::platform {

using ExitProcedure = void (*)();

// The program-wide exit hook. Each unit saves it, installs its own procedure, and that
// procedure first puts the saved value back: the runtime calls the hook until it is nil,
// clearing it before each call, so hooks run newest first.
extern ExitProcedure ExitProc;

// Thrown by Halt to unwind to RunProgram; nothing else should catch it.
struct Terminated {
  int code;
};

// Ends the program with `code`; the exit hooks run in RunProgram.
[[noreturn]] void Halt(int code);

// Run-time error: a message on standard error and termination with the error's code.
[[noreturn]] void RunError(int code);

// Runs `body` as the program: a body that returns ends with code 0; then the exit-hook
// chain runs (a hook that halts again changes the exit code, the chain goes on).
// std::bad_alloc runs the exit chain too, then leaves RunProgram for the host to say.
int RunProgram(void (*body)());

// Runs the exit chain now (RunProgram does this itself; tests call it directly).
int RunExitChain(int code);

// The program's own command line (host options already taken away).
void SetCommandLine(std::vector<std::string> args);
int ParamCount();
std::string ParamStr(int i);  // 1-based; "" outside the range

// Standard output as a text file: each call opens, writes and closes the stream.
// Returns false when the bytes could not all be written.
bool WriteStdout(std::string_view bytes);

// Writes a line ended by CR LF. With `checked`, a failed write is run-time error 101
// (the runtime's input/output checking); otherwise failures are ignored.
void WriteLineCrLf(std::string_view text, bool checked);

// Brings the runtime back to its start state (tests run several programs in one process).
void ResetRuntime();

}  // namespace modexkit::platform
