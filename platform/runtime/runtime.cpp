/*
 * Carries termination as an exception: Halt and RunError throw Terminated, RunProgram turns it
 * into an exit code and then runs the exit hooks. The hook pointer and the argument list are
 * process-wide, so they outlive a program until ResetRuntime clears them.
 */
#include "runtime/runtime.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

namespace modexkit::platform {

ExitProcedure ExitProc = nullptr;

namespace {
std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void Halt(int code) { throw Terminated{code}; }

void RunError(int code) {
  std::fprintf(stderr, "Runtime error %d\n", code);
  Halt(code);
}

int RunExitChain(int code) {
  while (ExitProc != nullptr) {
    ExitProcedure p = ExitProc;
    // Cleared before the call, so the loop ends once a hook returns or halts without putting an
    // older one back.
    ExitProc = nullptr;
    try {
      p();
    } catch (const Terminated& t) {
      code = t.code;
    }
  }
  return code;
}

int RunProgram(void (*body)()) {
  int code = 0;
  std::exception_ptr outOfMemory;
  try {
    body();
  } catch (const Terminated& t) {
    code = t.code;
  } catch (const std::bad_alloc&) {
    // The host says this one: the exit chain still runs (text mode back), then it goes on up.
    outOfMemory = std::current_exception();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Runtime error 255: %s\n", e.what());
    code = 255;
  }
  code = RunExitChain(code);
  if (outOfMemory) std::rethrow_exception(outOfMemory);
  return code;
}

void SetCommandLine(std::vector<std::string> args) { Args() = std::move(args); }

int ParamCount() { return int(Args().size()); }

std::string ParamStr(int i) {
  if (i < 1 || i > ParamCount()) return {};
  return Args()[size_t(i - 1)];
}

bool WriteStdout(std::string_view bytes) {
  std::fflush(stdout);  // keep order with anything printed through stdio
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped and
    // repeats an interrupted call.
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

void WriteLineCrLf(std::string_view text, bool checked) {
  // Text and line end are joined first so that they go out in one WriteStdout call.
  std::string line(text);
  line += "\r\n";
  if (!WriteStdout(line) && checked) RunError(101);
}

void ResetRuntime() {
  ExitProc = nullptr;
  Args().clear();
}

}  // namespace modexkit::platform
