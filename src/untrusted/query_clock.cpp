// SPDX-License-Identifier: BSD-2-Clause
// The query's clock. A POSIX timer rather than alarm(): its signal says
// that it came from this timer, and an alarm set by whoever started the
// run, or a SIGALRM sent by another process, is told apart and ignored.
#include "query_clock.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "untrusted_database.h"

namespace {

timer_t query_timer;
volatile std::sig_atomic_t clock_running = 0;
std::string clock_message;  // written as is when the time is up

// The handler of SIGALRM: when it comes from the query's clock, the run
// may be inside any step of SQLite, so it ends here, with only
// async-signal-safe calls. Nothing has been written yet that could be
// lost, and nothing is open for writing.
void time_is_up(int, siginfo_t *info, void *) {
  bool ours = info != nullptr && info->si_code == SI_TIMER &&
              info->si_value.sival_ptr == &query_timer && clock_running;
  if (!ours) return;
  const char *p = clock_message.data();
  std::size_t left = clock_message.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  _exit(1);
}

}  // namespace

void add_query_time(int ms) {
  if (!clock_running) return;
  struct itimerspec when {};
  timer_gettime(query_timer, &when);
  when.it_value = later_by(when.it_value, ms);
  timer_settime(query_timer, 0, &when, nullptr);
}

timespec later_by(timespec t, int ms) {
  long long ns = t.tv_nsec + ms * 1000000LL;
  t.tv_sec += ns / 1000000000;
  t.tv_nsec = ns % 1000000000;
  return t;
}

std::string query_time_reason() {
  return "query ran longer than " + std::to_string(kQuerySeconds) + " seconds";
}

void hold_back_alarms() {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_BLOCK, &alarm, nullptr);
}

bool start_query_clock(const std::string &message, std::string *err) {
  std::fflush(stdout);
  clock_message = message;
  struct sigaction action {};
  action.sa_sigaction = time_is_up;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  event.sigev_value.sival_ptr = &query_timer;
  struct itimerspec when {};
  when.it_value.tv_sec = kQuerySeconds;
  // The handler goes in before the signal is let through, so that an
  // alarm held back or blocked by the caller is ignored, not fatal.
  if (sigaction(SIGALRM, &action, nullptr) != 0 ||
      timer_create(CLOCK_MONOTONIC, &event, &query_timer) != 0) {
    *err = std::string("cannot start the query's clock: ") + std::strerror(errno);
    return false;
  }
  clock_running = 1;
  timer_settime(query_timer, 0, &when, nullptr);
  sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
  return true;
}

void stop_query_clock() {
  if (!clock_running) return;
  clock_running = 0;
  timer_delete(query_timer);
}
