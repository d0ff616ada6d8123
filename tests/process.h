// SPDX-License-Identifier: BSD-2-Clause
// Runs a built program as a separate process, as a user would, and
// collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct run_result {
  std::string out;  // what it wrote to standard output
  std::string err;  // what it wrote to standard error
  int status = -1;  // its exit status, or 128 + the signal that ended it
  bool timed_out = false;  // it ran past its time and was killed
  long max_rss_kib = 0;    // its peak resident memory
};

class temp_dir;

// A program started in the background.
struct started_program {
  pid_t pid = -1;
  std::shared_ptr<temp_dir> scratch;  // holds its captured output
  std::string out_path, err_path;
  int out_fd = -1;  // the parent's end of a pipe or terminal for standard output
};

struct run_options {
  std::string cwd;          // working directory; the caller's when empty
  long long now = -1;       // frozen clock, in seconds since the epoch; real when < 0
  std::string faketime;     // a libfaketime setting, used instead of now when not empty
  std::string tz = "UTC";   // the time zone
  // What the run sees at /etc/velkorn.db, in a private mount namespace:
  // unset leaves /etc as it is, "" hides any file there, a path puts a
  // copy of that file there.
  std::optional<std::string> etc_database;
  std::string stdout_path;  // file to send standard output to, if not empty
  bool close_stdout = false;   // start with standard output closed
  bool close_stdin = false;    // start with standard input closed
  bool stdout_to_closed_pipe = false;  // a pipe whose reader has gone
  bool stdout_to_pipe = false;         // a pipe that the caller reads
  bool stdout_to_terminal = false;     // a pseudo-terminal that the caller reads
  bool ignore_sigpipe = false;         // start with SIGPIPE ignored
  bool block_alarm = false;            // start with SIGALRM blocked
  // Run as the user nobody (the caller must be root), from a copy of the
  // program and, unless cwd is set, in a folder that nobody can reach.
  bool as_nobody = false;
  // A folder that the run sees mounted read-only, in a private mount
  // namespace; none when empty.
  std::string read_only_mount;
};

// Runs program with args (argv[0] is program itself) and waits for it.
run_result run_program(const std::string &program,
                       const std::vector<std::string> &args,
                       const run_options &options = {});

// Starts program as run_program does, without waiting.
started_program start_program(const std::string &program,
                              const std::vector<std::string> &args,
                              const run_options &options = {});

// Waits for a started program; kills it after timeout_seconds.
run_result finish_program(const started_program &started, int timeout_seconds = 60);

// Whether runs can be given their own /etc/velkorn.db and read-only
// mounts, and if not, why.
bool can_fake_etc(std::string *why);

// Gives a run as the user nobody what the build folder may keep from it
// (a checkout in /root or in a home folder that only its owner may enter):
// a copy of program in folder, a fresh one of the caller's that nobody may
// then enter, and folder as the run's working folder where *cwd is empty.
// Returns the copy's path, or "" if it could not be made.
std::string prepare_for_nobody(const std::string &program, const temp_dir &folder,
                               std::string *cwd);

// Whether runs can be made as the user nobody, and if not, why.
bool can_run_as_nobody(std::string *why);

// Whether runs can write to a pseudo-terminal, and if not, why.
bool can_open_terminal(std::string *why);

// Whether runs can be given a frozen clock, and if not, why.
bool can_fake_clock(std::string *why);
