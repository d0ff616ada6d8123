// SPDX-License-Identifier: BSD-2-Clause
// Runs velkorn-import as a process in the settings its safety rules are
// about: a umask, ignored signals, resource limits, an unprivileged user,
// a terminal of a given width.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"

struct import_setup {
  std::string cwd;                  // working directory; the caller's when empty
  int umask = -1;                   // the umask, when >= 0
  std::vector<int> ignored_signals;  // ignored when it starts
  long long file_size_limit = -1;   // RLIMIT_FSIZE in bytes, when >= 0
  long long memory_limit = -1;      // RLIMIT_AS in bytes, when >= 0
  // Run as nobody when started as root, from a copy of the program and,
  // unless cwd is set, in a folder that nobody can reach.
  bool unprivileged = false;
  int terminal_columns = 0;         // standard error on a terminal this wide, when > 0
  std::string term = "xterm";       // TERM in its environment; unset when empty
};

// A started import; its standard error is collected by finish_import.
struct started_import {
  pid_t pid = -1;
  int terminal = -1;  // the terminal's master side, when it has one
  std::shared_ptr<temp_dir> scratch;
};

// Starts program with args under setup.
started_import start_import(const std::string &program, const std::vector<std::string> &args,
                            const import_setup &setup);

// Waits for it (killing it after timeout_seconds) and collects its output;
// what it wrote to the terminal is in err.
run_result finish_import(started_import *started, int timeout_seconds = 30);

// Runs program with args under setup and waits for it.
run_result run_import(const std::string &program, const std::vector<std::string> &args,
                      const import_setup &setup);

// Waits until the process has a file open in folder (by name or deleted),
// that is, until it writes the database; false after timeout_ms.
bool wait_for_file_in(pid_t pid, const std::string &folder, int timeout_ms);
