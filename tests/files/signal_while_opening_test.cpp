// A program that opens a FIFO through every opening of the kit, every frame, ends at the first
// SIGTERM as a headless run does: through its normal exit path, with exit code 0.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "fixture.h"

namespace {

// Waits up to `seconds` for the child to end; -1 when it has not.
int WaitStatus(pid_t pid, int seconds) {
  for (int k = 0; k < seconds * 20; ++k) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

TEST(SignalWhileOpening, OneSigtermEndsAProgramThatOpensAFifoEveryFrame) {
  file_kinds::ScratchFolder scratch;
  const std::string fifo = scratch.Path("art.mxi").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(Q7_OPEN_LOOP_PATH, "open_loop", "--headless", fifo.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The first frame's line says that every opening returned; the signal then lands in one of
  // them or between them.
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    char buf[256];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, size_t(n));
  }
  EXPECT_EQ(line, "image 1, typed file for reading 5 and writing 5, read slot 21, write slot 21\n")
      << "the openings of a FIFO returned at once, each refusing it";
  ::kill(pid, SIGTERM);
  const int status = WaitStatus(pid, 10);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(out[0]);
  ASSERT_NE(status, -1) << "one SIGTERM did not end the program";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(S_ISFIFO(file_kinds::Maker::TypeOf(fifo)));
}

}  // namespace
