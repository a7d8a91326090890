#include "quit.h"

#include <signal.h>

#include <initializer_list>

namespace modexkit::host {

namespace {

volatile sig_atomic_t quitRequested = 0;

void OnQuitSignal(int) { quitRequested = 1; }

}  // namespace

void RequestQuit() { quitRequested = 1; }
bool QuitRequested() { return quitRequested != 0; }
void ResetQuitRequest() { quitRequested = 0; }

void CatchQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;  // the second signal meets the default action
  // A closed terminal (SIGHUP) ends the run as Ctrl+C does, with its files complete. A signal
  // the parent set to be ignored (nohup, a background job) stays ignored.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace modexkit::host
