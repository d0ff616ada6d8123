// SPDX-License-Identifier: BSD-2-Clause
#include "run_limits.h"

#include <signal.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// SQLite's share of the memory limit is lowered in steps of this size as
// the entries grow, rather than at every row.
constexpr long long kMemoryStep = 1024 * 1024;
// Kept for the program itself: its code, stack, buffers and C library, and
// what the allocator spends beside the counted bytes (a few per cent of a
// day of millions of small entries).
constexpr long long kProgramBytes = 48 * 1024 * 1024;
long long sqlite_share = kMemoryLimit - kProgramBytes;

timer_t query_timer;
bool clock_running = false;
std::string clock_message;  // written as is when the time is up
struct sigaction previous_action;

// The handler of the query clock's signal: the run may be inside any
// step of SQLite, so it ends here, with only async-signal-safe calls.
// Nothing has been written yet that could be lost, and nothing is open
// for writing.
void time_is_up(int) {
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

std::string query_time_reason() {
  return "query ran longer than " + std::to_string(kQuerySeconds) + " seconds";
}

void limit_memory() {
  sqlite_share = kMemoryLimit - kProgramBytes;
  sqlite3_hard_heap_limit64(sqlite_share);
}

bool within_memory_limit(std::size_t held) {
  long long share = kMemoryLimit - kProgramBytes - static_cast<long long>(held);
  if (share < kMemoryStep) return false;
  if (sqlite_share - share < kMemoryStep && share <= sqlite_share) return true;
  sqlite_share = share;
  sqlite3_hard_heap_limit64(share);
  return sqlite3_memory_used() <= share;
}

bool start_query_clock(const std::string &message, std::string *err) {
  std::fflush(stdout);
  clock_message = message;
  struct sigaction action {};
  action.sa_handler = time_is_up;
  sigemptyset(&action.sa_mask);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  struct sigevent event {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  struct itimerspec when {};
  when.it_value.tv_sec = kQuerySeconds;
  // A caller may have blocked the signal; the clock must still ring.
  if (sigaction(SIGALRM, &action, &previous_action) != 0 ||
      sigprocmask(SIG_UNBLOCK, &alarm, nullptr) != 0 ||
      timer_create(CLOCK_MONOTONIC, &event, &query_timer) != 0) {
    *err = std::string("cannot start the query's clock: ") + std::strerror(errno);
    return false;
  }
  clock_running = true;
  timer_settime(query_timer, 0, &when, nullptr);
  return true;
}

void add_query_time(int ms) {
  if (!clock_running) return;
  struct itimerspec when {};
  timer_gettime(query_timer, &when);
  long long ns = when.it_value.tv_nsec + ms * 1000000LL;
  when.it_value.tv_sec += ns / 1000000000;
  when.it_value.tv_nsec = ns % 1000000000;
  timer_settime(query_timer, 0, &when, nullptr);
}

void stop_query_clock() {
  if (!clock_running) return;
  timer_delete(query_timer);
  sigaction(SIGALRM, &previous_action, nullptr);
  clock_running = false;
}
