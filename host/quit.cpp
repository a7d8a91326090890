/*
 * Gathers SIGINT, SIGTERM and the program's own requests in one flag, which stays set until it is
 * reset.
 */
#include "host/quit.h"

#include <signal.h>

namespace host {

namespace {

// A type that a signal handler may write while the program reads it.
volatile sig_atomic_t quitRequested = 0;

void OnQuitSignal(int) { quitRequested = 1; }

}  // namespace

void RequestQuit() { quitRequested = 1; }
bool QuitRequested() { return quitRequested != 0; }
void ResetQuitRequest() { quitRequested = 0; }

void CatchQuitSignals() {
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;  // the second signal meets the default action
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace host
