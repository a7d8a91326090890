// A piece of a test run in a child process of its own, for what must not touch the test
// program itself: a file size limit, a signal disposition. Its standard error is collected.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct ChildResult {
  int exitCode = -1;  // -1: it did not exit by itself
  std::string err;
};

// Runs `body` in a child whose writes past `fileLimit` bytes fail as on a full disk (SIGXFSZ
// ignored, so the write returns EFBIG); the child exits with what `body` returns.
inline ChildResult RunInChild(const std::function<int()>& body, rlim_t fileLimit = RLIM_INFINITY) {
  ChildResult result;
  int errPipe[2];
  if (pipe(errPipe) != 0) return result;  // a file for standard error would meet the limit too
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::close(errPipe[0]);
    if (dup2(errPipe[1], 2) < 0) _exit(127);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{fileLimit, fileLimit};
    if (fileLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(127);
    _exit(body());
  }
  ::close(errPipe[1]);
  char buf[4096];
  for (ssize_t n; (n = read(errPipe[0], buf, sizeof buf)) > 0;) result.err.append(buf, size_t(n));
  ::close(errPipe[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}
