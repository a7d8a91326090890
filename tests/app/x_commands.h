// For the tests that drive real windows: a shell command's output (xdotool and its kin), a
// bounded wait for what a test can see, and an X server of the test's own.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

inline std::string Command(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Polls `done` until it holds or `limit` has passed; the limit is generous, the poll quick.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  for (const auto end = std::chrono::steady_clock::now() + limit;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// An X server of the test's own on a free display number (to be killed under a running window,
// or with another keymap: its default one comes from `xkbDir` where given).
class PrivateX {
 public:
  ~PrivateX() { Kill(); }
  bool Start(const std::string& xkbDir = "") {
    for (int n = 140; n < 200; ++n) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (Taken(n)) continue;
      number_ = n;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ < 0) return false;
      if (pid_ == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        if (xkbDir.empty())
          execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        else
          execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-xkbdir",
                 xkbDir.c_str(), nullptr);
        _exit(127);
      }
      // Up once its socket is there; a server that ended at once lost the number to another.
      siginfo_t info{};
      auto ended = [&] { return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_; };
      if (WaitFor([&] { return std::filesystem::exists(socket) || ended(); }) && !ended()) return true;
      Kill();
    }
    return false;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // A killed server leaves its lock and socket behind; they would take the number for good.
    ::unlink(LockFile(number_).c_str());
    ::unlink(("/tmp/.X11-unix/X" + std::to_string(number_)).c_str());
  }
  const std::string& Display() const { return display_; }

 private:
  static std::string LockFile(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
  // A display number is taken while a server that runs holds its lock, or while its socket is
  // there without a lock; the lock of a server that is gone, the new server takes over.
  static bool Taken(int n) {
    if (FILE* lock = std::fopen(LockFile(n).c_str(), "r")) {
      long pid = 0;
      const bool read = std::fscanf(lock, "%ld", &pid) == 1;
      std::fclose(lock);
      return !read || pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
    }
    return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n));
  }

  pid_t pid_ = -1;
  int number_ = 0;
  std::string display_;
};
