// SPDX-License-Identifier: BSD-2-Clause
// Runs a built program (velkorn, velkorn-import or a tool) as a separate
// process, as a user would, in the settings that a case names, and
// collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct run_result {
  std::string out;         // what it wrote to standard output
  std::string err;         // what it wrote to standard error
  int status = -1;         // its exit status, or 128 + the signal that ended it
  bool timed_out = false;  // it ran past its time and was killed
  long max_rss_kib = 0;    // its peak resident memory
  double cpu_seconds = 0;  // the processor time it took, its own and the system's for it
};

class temp_dir;

// A program started in the background.
struct started_program {
  pid_t pid = -1;
  std::shared_ptr<temp_dir> scratch;  // holds its captured output
  std::string out_path, err_path;     // its output captured in files, if so
  int out_fd = -1;                    // the parent's end of a pipe or terminal for standard output
  int err_fd = -1;                    // the parent's end of a terminal for standard error
};

// The settings a program runs in. The defaults are a plain run: the
// caller's user and folder, the real clock in UTC, TERM=xterm, every
// signal at its default, no limit but on core files, standard input
// from /dev/null and both outputs captured in files.
struct run_options {
  // Where, and as whom.
  std::string cwd;  // working directory, of any depth; the caller's when empty
  // Run as the user nobody when started as root, from a copy of the
  // program and, unless cwd is set, in a folder that nobody can reach; a
  // caller that is not root runs it as itself, already without root's
  // rights.
  bool as_nobody = false;
  // What the run sees at /etc/velkorn.db, in a private mount namespace:
  // unset leaves /etc as it is, "" hides any file there, a path puts a
  // copy of that file there.
  std::optional<std::string> etc_database;
  // A folder that the run sees mounted read-only, in a private mount
  // namespace; none when empty.
  std::string read_only_mount;

  // Its clock and environment.
  long long now = -1;                 // frozen clock, in seconds since the epoch; real when < 0
  std::string faketime;               // a libfaketime setting, used instead of now when not empty
  std::string tz = "UTC";             // the time zone
  std::string term = "xterm";         // TERM; unset when empty
  std::optional<std::string> locale;  // LC_ALL; the caller's locale when unset
  int umask = -1;                     // the umask, when >= 0
  // A library loaded into it before its own (LD_PRELOAD, after libfaketime
  // where the clock is frozen), and more variables, each "NAME=value".
  std::string preload;
  std::vector<std::string> environment;

  // Its signals and limits.
  std::vector<int> ignored_signals;  // ignored when it starts
  std::vector<int> blocked_signals;  // blocked when it starts
  unsigned inherited_alarm = 0;      // seconds of an alarm(2) set before the exec; none if 0
  long long file_size_limit = -1;    // RLIMIT_FSIZE in bytes, when >= 0
  long long memory_limit = -1;       // RLIMIT_AS in bytes, when >= 0

  // Its streams.
  std::string stdin_path;              // file to read standard input from; /dev/null when empty
  bool close_stdin = false;            // start with standard input closed
  bool close_stderr = false;           // start with standard error closed
  std::string stdout_path;             // file to send standard output to, if not empty
  bool close_stdout = false;           // start with standard output closed
  bool stdout_to_closed_pipe = false;  // a pipe whose reader has gone
  bool stdout_to_pipe = false;         // a pipe that the caller reads
  bool stdout_to_terminal = false;     // a pseudo-terminal that the caller reads
  bool stderr_to_terminal = false;     // a pseudo-terminal that the caller reads
  int terminal_columns = 80;           // the width of those terminals
};

// Runs program with args (argv[0] is program itself) and waits for it.
run_result run_program(const std::string &program, const std::vector<std::string> &args,
                       const run_options &options = {});

// Starts program as run_program does, without waiting.
started_program start_program(const std::string &program, const std::vector<std::string> &args,
                              const run_options &options = {});

// Waits for a started program; kills it after timeout_seconds.
run_result finish_program(const started_program &started, int timeout_seconds = 60);

// Waits until the process has a file open in folder (by name or deleted),
// that is, until velkorn-import writes its database there; false after
// timeout_ms.
bool wait_for_file_in(pid_t pid, const std::string &folder, int timeout_ms);

// Whether runs can be given their own /etc/velkorn.db and read-only
// mounts, and if not, why.
bool can_fake_etc(std::string *why);

// Whether runs can be made as the user nobody, and if not, why.
bool can_run_as_nobody(std::string *why);

// Whether runs can write to a pseudo-terminal, and if not, why.
bool can_open_terminal(std::string *why);

// Whether runs can be given a frozen clock, and if not, why.
bool can_fake_clock(std::string *why);

// Runs under strace(1), which makes a program's calls fail, or stops it
// at one, as a case asks.

constexpr const char *kStrace = "/usr/bin/strace";

// Whether strace can trace here and make calls fail or signals land on
// them, and if not, why.
bool can_inject_faults(std::string *why);

// The arguments of strace that run program with args and do to the calls
// that fault names ("rename:error=EBUSY", "fcntl:signal=SIGSTOP") what it
// says; on a file's calls only, when on is not empty. strace notes what it
// saw in the file log.
std::vector<std::string> strace_arguments(const std::string &program,
                                          const std::vector<std::string> &args,
                                          const std::string &fault, const std::string &on,
                                          const std::string &log = "/dev/null");

// The one process that the process pid started: the program that strace
// runs, when pid is strace.
pid_t only_child(pid_t pid);

// Waits until the program that strace traces into log has stopped by a
// SIGSTOP injected into it: strace notes it in log once it has seen the
// stop, so that a SIGCONT sent after cannot come before it. False after
// 60 s.
bool stopped_by_strace(const std::string &log);
