// SPDX-License-Identifier: BSD-2-Clause
// Runs a program and tells its peak memory and processor time alone.
// Linux counts in a process's peak the pages of the process it was forked
// from, and keeps that figure across exec: a program started straight
// from a test that holds a large input is charged for the test's memory.
// Started from this small process, it is charged for its own.
//   measured_run FIGURES_FILE PROGRAM [ARG...]
// writes "PEAK_KIB CPU_SECONDS" to FIGURES_FILE and ends as PROGRAM ended.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fputs("usage: measured_run FIGURES_FILE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  if (FILE *figures = std::fopen(argv[1], "w")) {
    std::fprintf(figures, "%ld %f\n", usage.ru_maxrss,
                 usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6);
    std::fclose(figures);
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
