// SPDX-License-Identifier: BSD-2-Clause
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "fixtures.h"

namespace {

// Moves /etc under an overlay in a private mount namespace, so that the
// run can have its own /etc/velkorn.db without touching the machine's.
const char *kEtcWrapper =
    "set -e\n"
    "mount -t tmpfs tmpfs \"$OVERLAY\"\n"
    "mkdir \"$OVERLAY/upper\" \"$OVERLAY/work\"\n"
    "mount -t overlay overlay -o "
    "lowerdir=/etc,upperdir=\"$OVERLAY/upper\",workdir=\"$OVERLAY/work\" /etc\n"
    "rm -f /etc/velkorn.db\n"
    "if [ -n \"$ETC_DATABASE\" ]; then cp \"$ETC_DATABASE\" /etc/velkorn.db; fi\n"
    "exec \"$@\"\n";

std::vector<std::string> command_line(const std::string &program,
                                      const std::vector<std::string> &args,
                                      const run_options &options) {
  std::vector<std::string> argv;
  if (options.etc_database)
    argv = {"/usr/bin/unshare", "--mount", "--propagation", "private",
            "/bin/sh", "-c", kEtcWrapper, "sh"};
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void set_environment(const run_options &options, const std::string &overlay) {
  setenv("TZ", options.tz.c_str(), 1);
  // Sanitizer runtimes want to be loaded first; libfaketime comes before.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  if (options.now >= 0) {
    setenv("LD_PRELOAD", FAKETIME_LIB, 1);
    setenv("FAKETIME_FMT", "%s", 1);
    setenv("FAKETIME", std::to_string(options.now).c_str(), 1);
    // Only the calendar is frozen; timeouts still need a running clock.
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  }
  if (options.etc_database) {
    setenv("OVERLAY", overlay.c_str(), 1);
    setenv("ETC_DATABASE", options.etc_database->c_str(), 1);
  }
}

// In the child: sets up its streams and becomes the program.
[[noreturn]] void exec_child(const std::vector<std::string> &argv,
                             const run_options &options, const std::string &overlay,
                             const std::string &out_path, const std::string &err_path,
                             int closed_pipe_writer) {
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  int out = closed_pipe_writer >= 0 ? closed_pipe_writer
                                    : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0) _exit(126);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (options.close_stdout) close(STDOUT_FILENO);
  signal(SIGPIPE, SIG_DFL);
  set_environment(options, overlay);
  std::vector<char *> raw;
  for (const std::string &a : argv) raw.push_back(const_cast<char *>(a.c_str()));
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
  _exit(127);
}

}  // namespace

started_program start_program(const std::string &program,
                              const std::vector<std::string> &args,
                              const run_options &options) {
  started_program started;
  started.scratch = std::make_shared<temp_dir>();
  const temp_dir &scratch = *started.scratch;
  std::string overlay = scratch / "overlay";
  started.out_path = options.stdout_path.empty() ? scratch / "out" : "";
  started.err_path = scratch / "err";
  std::string out_path = options.stdout_path.empty() ? started.out_path : options.stdout_path;
  if (options.etc_database) mkdir(overlay.c_str(), 0700);
  int pipe_ends[2] = {-1, -1};
  if (options.stdout_to_closed_pipe && pipe(pipe_ends) != 0) return started;
  std::vector<std::string> argv = command_line(program, args, options);
  std::fflush(nullptr);
  started.pid = fork();
  if (started.pid == 0) {
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    exec_child(argv, options, overlay, out_path, started.err_path, pipe_ends[1]);
  }
  if (pipe_ends[0] >= 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  return started;
}

run_result finish_program(const started_program &started, int timeout_seconds) {
  run_result result;
  if (started.pid <= 0) return {"", "could not start", -1, false};
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (waitpid(started.pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &wstatus, 0);
      result.timed_out = true;
      break;
    }
    usleep(2000);
  }
  result.out = started.out_path.empty() ? "" : read_file(started.out_path);
  result.err = read_file(started.err_path);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

run_result run_program(const std::string &program,
                       const std::vector<std::string> &args,
                       const run_options &options) {
  return finish_program(start_program(program, args, options));
}

bool can_fake_etc(std::string *why) {
  static const bool able = [] {
    run_options options;
    options.etc_database = "";
    return run_program("/bin/true", {}, options).status == 0;
  }();
  if (!able)
    *why = "cannot lay an overlay on /etc in a private mount namespace "
           "(needs root, unshare and overlayfs, and no chroot)";
  return able;
}

bool can_fake_clock(std::string *why) {
  std::string lib = FAKETIME_LIB;
  if (lib.empty() || access(lib.c_str(), R_OK) != 0) {
    *why = "libfaketime is not installed (Debian package faketime)";
    return false;
  }
  return true;
}
