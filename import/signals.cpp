// SPDX-License-Identifier: BSD-2-Clause
#include "signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

// Called before the process ends by a signal.
void (*cleanup_on_signal)() = nullptr;

void on_signal(int sig) {
  if (cleanup_on_signal != nullptr) cleanup_on_signal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void handle_signals(void (*cleanup)()) {
  cleanup_on_signal = cleanup;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&action.sa_mask, sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(sig, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}
