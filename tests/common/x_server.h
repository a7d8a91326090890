// An X server (Xvfb) of the test's own, for the tests that open windows and type into them. The
// server picks its display number itself (-displayfd) and says it when it is ready, so two test
// runs at once never share a server, and no test ever uses the caller's DISPLAY.
//
// Runs meant to overlap name a folder in Q7_TEST_OVERLAP (and their number in
// Q7_TEST_OVERLAP_RUNS, 2 unless given): each server started then waits there until the same
// server of every other run has started too, and the test fails when two of them share a display.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "devices.h"

class XServer {
 public:
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  ~XServer() { Stop(SIGTERM); }

  // Whether Xvfb and xdotool are there at all; a test without them is skipped.
  static bool ToolsThere() {
    return std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") == 0;
  }

  // Starts the server (its default keymap from `xkbDir` where given); false when it did not come up.
  bool Start(const std::string& xkbDir = "") {
    Stop(SIGTERM);
    // The server's chatter goes to /dev/null: a regular file there would fill with it.
    if (!devices::Need(devices::kNull)) return false;
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) {
      close(ready[0]);
      close(ready[1]);
      return false;
    }
    if (pid_ == 0) {
      close(ready[0]);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
      const std::string fd = std::to_string(ready[1]);
      if (xkbDir.empty())
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               nullptr);
      else
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-xkbdir", xkbDir.c_str(), nullptr);
      _exit(127);
    }
    close(ready[1]);
    // The number comes as one line once the server takes connections; end of file means it died.
    std::string number;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{ready[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
      char c = 0;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      Stop(SIGKILL);
      return false;
    }
    display_ = ":" + number;
    Rendezvous();
    return true;
  }

  // The server killed as a crash kills it: its clients find the connection gone.
  void Kill() { Stop(SIGKILL); }

  const std::string& Display() const { return display_; }
  // "DISPLAY=:N " to put in front of a shell command.
  std::string Env() const { return "DISPLAY=" + display_ + " "; }

 private:
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    // A server asked to end takes a moment to close its clients; one that does not is killed.
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  // Waits until the matching server of every overlapping run is up, and checks that none of
  // them shares this one's display.
  void Rendezvous() {
    const char* folder = std::getenv("Q7_TEST_OVERLAP");
    if (!folder || !*folder) return;
    const char* runsText = std::getenv("Q7_TEST_OVERLAP_RUNS");
    const size_t runs = runsText && *runsText ? size_t(std::strtoul(runsText, nullptr, 10)) : 2;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string key = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside";
    for (char& c : key)
      if (c == '/') c = '_';
    key += "." + std::to_string(Started()[key]++);
    namespace fs = std::filesystem;
    const fs::path dir(folder);
    const std::string mine = key + "." + std::to_string(getpid());
    std::ofstream(dir / (mine + ".tmp")) << display_;
    std::error_code ec;
    fs::rename(dir / (mine + ".tmp"), dir / mine, ec);  // whole, or not there
    std::map<std::string, std::string> met;             // run -> display
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);;) {
      met.clear();
      for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(key + ".", 0) == 0 && e.path().extension() != ".tmp") {
          std::ifstream in(e.path());
          met[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
      }
      if (met.size() >= runs || std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (met.size() < runs)
      ADD_FAILURE() << "the other runs did not reach " << key << " (" << met.size() << " of " << runs << ")";
    std::set<std::string> displays;
    for (const auto& [run, display] : met) displays.insert(display);
    if (displays.size() != met.size()) ADD_FAILURE() << "overlapping runs share a display at " << key;
  }
  static std::map<std::string, int>& Started() {
    static std::map<std::string, int> started;
    return started;
  }

  pid_t pid_ = -1;
  std::string display_;
};
