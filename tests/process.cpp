// SPDX-License-Identifier: BSD-2-Clause
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "fixtures.h"

namespace {

// In a private mount namespace: mounts a folder read-only, and moves /etc
// under an overlay so that the run can have its own /etc/velkorn.db
// without touching the machine's.
const char *kMountWrapper =
    "set -e\n"
    "if [ -n \"$READ_ONLY_MOUNT\" ]; then\n"
    "  mount --bind \"$READ_ONLY_MOUNT\" \"$READ_ONLY_MOUNT\"\n"
    "  mount -o remount,bind,ro \"$READ_ONLY_MOUNT\"\n"
    "fi\n"
    "if [ \"$FAKE_ETC\" = 1 ]; then\n"
    "  mount -t tmpfs tmpfs \"$OVERLAY\"\n"
    "  mkdir \"$OVERLAY/upper\" \"$OVERLAY/work\"\n"
    "  mount -t overlay overlay -o "
    "lowerdir=/etc,upperdir=\"$OVERLAY/upper\",workdir=\"$OVERLAY/work\" /etc\n"
    "  rm -f /etc/velkorn.db\n"
    "  if [ -n \"$ETC_DATABASE\" ]; then cp -p \"$ETC_DATABASE\" /etc/velkorn.db; fi\n"
    "  if [ -n \"$ETC_DATABASE\" ] && [ -e \"$ETC_DATABASE-wal\" ]; then\n"
    "    cp -p \"$ETC_DATABASE-wal\" /etc/velkorn.db-wal; fi\n"
    "fi\n"
    "exec \"$@\"\n";

bool fakes_clock(const run_options &options) {
  return options.now >= 0 || !options.faketime.empty();
}

// The start of a command line that runs the rest as the user nobody.
// libfaketime shares memory between the processes it is loaded in, which
// another user may not open: it is loaded after the switch.
std::vector<std::string> switch_to_nobody(bool fake_clock) {
  return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
          "/usr/bin/env", std::string("LD_PRELOAD=") + (fake_clock ? FAKETIME_LIB : "")};
}

std::vector<std::string> command_line(const std::string &program,
                                      const std::vector<std::string> &args,
                                      const run_options &options) {
  std::vector<std::string> argv;
  if (options.etc_database || !options.read_only_mount.empty())
    argv = {"/usr/bin/unshare", "--mount", "--propagation", "private",
            "/bin/sh", "-c", kMountWrapper, "sh"};
  if (options.as_nobody) {
    std::vector<std::string> as_nobody = switch_to_nobody(fakes_clock(options));
    argv.insert(argv.end(), as_nobody.begin(), as_nobody.end());
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void set_environment(const run_options &options, const std::string &overlay) {
  setenv("TZ", options.tz.c_str(), 1);
  // Sanitizer runtimes want to be loaded first; libfaketime comes before.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  if (fakes_clock(options)) {
    if (!options.as_nobody) setenv("LD_PRELOAD", FAKETIME_LIB, 1);
    if (options.faketime.empty()) {
      setenv("FAKETIME_FMT", "%s", 1);
      setenv("FAKETIME", std::to_string(options.now).c_str(), 1);
    } else {
      setenv("FAKETIME", options.faketime.c_str(), 1);
    }
    // Only the calendar is frozen; timeouts still need a running clock.
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  }
  if (options.etc_database) {
    setenv("FAKE_ETC", "1", 1);
    setenv("OVERLAY", overlay.c_str(), 1);
    setenv("ETC_DATABASE", options.etc_database->c_str(), 1);
  }
  setenv("READ_ONLY_MOUNT", options.read_only_mount.c_str(), 1);
}

// In the child: sets up its streams and becomes the program.
[[noreturn]] void exec_child(const std::vector<std::string> &argv,
                             const run_options &options, const std::string &overlay,
                             const std::string &out_path, const std::string &err_path,
                             int out_writer) {
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  int out = out_writer >= 0 ? out_writer
                            : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0 || err < 0) _exit(126);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  if (options.close_stdout) close(STDOUT_FILENO);
  if (options.close_stdin) close(STDIN_FILENO);
  signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  sigset_t blocked;
  sigemptyset(&blocked);
  if (options.block_alarm) sigaddset(&blocked, SIGALRM);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
  set_environment(options, overlay);
  std::vector<char *> raw;
  for (const std::string &a : argv) raw.push_back(const_cast<char *>(a.c_str()));
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
  _exit(127);
}

}  // namespace

namespace {

// Opens a pseudo-terminal that passes bytes through unchanged. Returns
// false if none could be had.
bool open_terminal(int *master, int *slave) {
  *master = posix_openpt(O_RDWR | O_NOCTTY);
  if (*master < 0) return false;
  const char *name = grantpt(*master) == 0 && unlockpt(*master) == 0 ? ptsname(*master) : nullptr;
  *slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  struct termios raw {};
  if (*slave < 0 || tcgetattr(*slave, &raw) != 0) {
    close(*master);
    if (*slave >= 0) close(*slave);
    return false;
  }
  cfmakeraw(&raw);
  tcsetattr(*slave, TCSANOW, &raw);
  return true;
}

// Sets up where the child's standard output goes when it is not a file:
// *child_end is for the child, *parent_end for the caller to read. Returns
// false if it could not be made.
bool open_output(const run_options &options, int *child_end, int *parent_end) {
  int ends[2];
  if (options.stdout_to_terminal) return open_terminal(parent_end, child_end);
  if (!options.stdout_to_pipe && !options.stdout_to_closed_pipe) return true;
  if (pipe(ends) != 0) return false;
  *child_end = ends[1];
  // With no reader left before the child starts, its first write fails.
  if (options.stdout_to_closed_pipe) close(ends[0]);
  else *parent_end = ends[0];
  return true;
}

// Reads what is waiting on fd into *out, waiting up to timeout_ms for
// some. Returns 1 if it read some, 0 if none came, -1 once the other end
// is closed.
int read_some(int fd, std::string *out, int timeout_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return 0;
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return -1;
  out->append(buffer, static_cast<std::size_t>(n));
  return 1;
}

}  // namespace

started_program start_program(const std::string &program,
                              const std::vector<std::string> &args,
                              const run_options &options) {
  started_program started;
  started.scratch = std::make_shared<temp_dir>();
  const temp_dir &scratch = *started.scratch;
  std::string overlay = scratch / "overlay";
  bool to_file = !options.stdout_to_pipe && !options.stdout_to_terminal;
  started.out_path = to_file && options.stdout_path.empty() ? scratch / "out" : "";
  started.err_path = scratch / "err";
  std::string out_path = options.stdout_path.empty() ? started.out_path : options.stdout_path;
  if (options.etc_database) mkdir(overlay.c_str(), 0700);
  run_options settings = options;
  std::string runnable =
      options.as_nobody ? prepare_for_nobody(program, scratch, &settings.cwd) : program;
  if (runnable.empty()) return started;
  int child_end = -1;
  if (!open_output(options, &child_end, &started.out_fd)) return started;
  std::vector<std::string> argv = command_line(runnable, args, settings);
  std::fflush(nullptr);
  started.pid = fork();
  if (started.pid == 0) {
    if (started.out_fd >= 0) close(started.out_fd);
    exec_child(argv, settings, overlay, out_path, started.err_path, child_end);
  }
  if (child_end >= 0) close(child_end);
  return started;
}

run_result finish_program(const started_program &started, int timeout_seconds) {
  run_result result;
  if (started.pid <= 0) return {"", "could not start", -1, false, 0};
  int wstatus = 0;
  struct rusage usage {};
  bool reading = started.out_fd >= 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (wait4(started.pid, &wstatus, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(started.pid, SIGKILL);
      wait4(started.pid, &wstatus, 0, &usage);
      result.timed_out = true;
      break;
    }
    if (reading) reading = read_some(started.out_fd, &result.out, 2) >= 0;
    else usleep(2000);
  }
  // The program has ended: what it wrote is all there to be read.
  while (reading && read_some(started.out_fd, &result.out, 0) == 1) {
  }
  if (started.out_fd >= 0) close(started.out_fd);
  if (!started.out_path.empty()) result.out = read_file(started.out_path);
  result.err = read_file(started.err_path);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.max_rss_kib = usage.ru_maxrss;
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

std::string prepare_for_nobody(const std::string &program, const temp_dir &folder,
                               std::string *cwd) {
  std::string copy = folder / std::filesystem::path(program).filename().string();
  std::error_code failed;
  std::filesystem::copy_file(program, copy, failed);
  // Nobody may run the copy but neither list nor write the folder, which
  // may hold the run's captured output.
  if (failed || chmod(copy.c_str(), 0755) != 0 || chmod(folder.path().c_str(), 0711) != 0)
    return "";
  if (cwd->empty()) *cwd = folder.path();
  return copy;
}

namespace {

// The status of command run as the user nobody as it stands, without the
// copy that runs as nobody are given.
int status_as_nobody(const std::vector<std::string> &command) {
  std::vector<std::string> argv = switch_to_nobody(false);
  argv.insert(argv.end(), command.begin(), command.end());
  return run_program(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end())).status;
}

}  // namespace

// The probe leaves out the copy, so that a fault in the copy fails the
// cases that run as nobody rather than skip them.
bool can_run_as_nobody(std::string *why) {
  static const std::string reason = []() -> std::string {
    if (geteuid() != 0) return "running as the user nobody needs root";
    if (status_as_nobody({"/bin/true"}) != 0) return "running as the user nobody needs setpriv";
    std::string temp = std::filesystem::temp_directory_path().string();
    if (status_as_nobody({"/usr/bin/test", "-x", temp}) != 0)
      return "the user nobody cannot enter the temporary folder " + temp +
             ", where its runs are given their program and files";
    return "";
  }();
  if (!reason.empty()) *why = reason;
  return reason.empty();
}

bool can_open_terminal(std::string *why) {
  int master, slave;
  if (!open_terminal(&master, &slave)) {
    *why = "no pseudo-terminal can be opened here";
    return false;
  }
  close(master);
  close(slave);
  return true;
}

bool can_fake_clock(std::string *why) {
  std::string lib = FAKETIME_LIB;
  if (lib.empty() || access(lib.c_str(), R_OK) != 0) {
    *why = "libfaketime is not installed (Debian package faketime)";
    return false;
  }
  return true;
}
