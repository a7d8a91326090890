// Runs the real q7 executable and captures its standard output byte for byte.
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "devices.h"

struct ProgramRun {
  std::string out;
  int exitCode = -1;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `redirect` is appended to the command line as it stands (e.g. "> file"). The program's input
// is /dev/null: without that device the run does not start and the test fails saying so.
inline ProgramRun RunQ7(const std::vector<std::string>& args, const std::string& redirect = "") {
  if (!devices::Need(devices::kNull)) return {};
  std::string cmd = ShellQuote(Q7_EXE_PATH);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " " + redirect + " </dev/null";
  ProgramRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  int status = pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Waits up to `seconds` for the child `pid` to end and returns its wait status; a child that
// is still running then is killed, and the result is -1.
inline int WaitForChild(pid_t pid, int seconds) {
  int status = -1;
  for (int i = 0; i < seconds * 20; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}
