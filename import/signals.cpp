// SPDX-License-Identifier: BSD-2-Clause
#include "signals.h"

#include <signal.h>

namespace {

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t ending_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  return ending;
}

// The signals blocked before hold_ending_signals, to which
// let_in_ending_signals returns: one blocked by whoever started the
// import stays blocked.
sigset_t mask_before_hold;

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
  action.sa_mask = ending_signals();
  for (int sig : kEndingSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(sig, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

void hold_ending_signals() {
  sigset_t ending = ending_signals();
  sigprocmask(SIG_BLOCK, &ending, &mask_before_hold);
}

void let_in_ending_signals() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }
