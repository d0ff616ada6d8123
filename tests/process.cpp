// SPDX-License-Identifier: BSD-2-Clause
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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

// Whether the run switches to nobody: only root can.
bool switches_to_nobody(const run_options &options) { return options.as_nobody && geteuid() == 0; }

// The start of a command line that runs the rest as the user nobody.
// libfaketime shares memory between the processes it is loaded in, which
// another user may not open: it is loaded after the switch.
std::vector<std::string> switch_to_nobody(bool fake_clock) {
  return {"/usr/bin/setpriv",
          "--reuid=65534",
          "--regid=65534",
          "--clear-groups",
          "--",
          "/usr/bin/env",
          std::string("LD_PRELOAD=") + (fake_clock ? FAKETIME_LIB : "")};
}

std::vector<std::string> command_line(const std::string &program,
                                      const std::vector<std::string> &args,
                                      const run_options &options) {
  std::vector<std::string> argv;
  if (options.etc_database || !options.read_only_mount.empty())
    argv = {"/usr/bin/unshare", "--mount", "--propagation", "private",
            "/bin/sh",          "-c",      kMountWrapper,   "sh"};
  if (switches_to_nobody(options)) {
    std::vector<std::string> as_nobody = switch_to_nobody(fakes_clock(options));
    argv.insert(argv.end(), as_nobody.begin(), as_nobody.end());
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Sanitizer runtimes want to be loaded first; libfaketime comes before.
const char *const kAsanOptions = "verify_asan_link_order=0";

void set_environment(const run_options &options, const std::string &overlay) {
  setenv("TZ", options.tz.c_str(), 1);
  if (options.term.empty()) unsetenv("TERM");
  else setenv("TERM", options.term.c_str(), 1);
  setenv("ASAN_OPTIONS", kAsanOptions, 1);
  std::string preload = options.preload;
  if (fakes_clock(options) && !switches_to_nobody(options))
    preload = FAKETIME_LIB + (preload.empty() ? "" : ":" + preload);
  if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
  if (fakes_clock(options)) {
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
  if (options.locale) setenv("LC_ALL", options.locale->c_str(), 1);
  for (const std::string &variable : options.environment) {
    std::size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
}

// Makes folder the working directory, one step at a time where its path
// is too long for one call. Returns false if it cannot be entered.
bool enter_folder(const std::string &folder) {
  if (chdir(folder.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  if (folder[0] == '/' && chdir("/") != 0) return false;
  for (std::size_t start = 0; start < folder.size();) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    if (end > start && chdir(folder.substr(start, end - start).c_str()) != 0) return false;
    start = end + 1;
  }
  return true;
}

void limit(int resource, long long bytes) {
  if (bytes < 0) return;
  struct rlimit lim = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &lim);
}

// Starts every signal at its default but those options ignore or block.
void set_signals(const run_options &options) {
  for (int sig = 1; sig < NSIG; sig++) signal(sig, SIG_DFL);
  for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : options.blocked_signals) sigaddset(&blocked, sig);
  sigprocmask(SIG_SETMASK, &blocked, nullptr);
}

// The child's ends of its three streams: given by the parent (a pipe or a
// terminal), else opened in the child from a path.
struct child_streams {
  std::string in_path = "/dev/null";
  std::string out_path, err_path;
  int out = -1, err = -1;
};

// Opens path as stream target of the child, or takes the parent's end.
// Returns false if it could not be had.
bool put_stream(int given, const std::string &path, int flags, int target) {
  int fd = given >= 0 ? given : open(path.c_str(), flags, 0666);
  if (fd < 0) return false;
  if (fd != target) {
    dup2(fd, target);
    close(fd);
  }
  return true;
}

// In the child: sets up its streams, settings and environment and becomes
// the program.
[[noreturn]] void exec_child(const std::vector<std::string> &argv, const run_options &options,
                             const std::string &overlay, const child_streams &streams) {
  if (!options.cwd.empty() && !enter_folder(options.cwd)) _exit(126);
  const int write = O_WRONLY | O_CREAT | O_TRUNC;
  if (!put_stream(-1, streams.in_path, O_RDONLY, STDIN_FILENO) ||
      !put_stream(streams.out, streams.out_path, write, STDOUT_FILENO) ||
      !put_stream(streams.err, streams.err_path, write, STDERR_FILENO))
    _exit(126);
  if (options.close_stdout) close(STDOUT_FILENO);
  if (options.close_stdin) close(STDIN_FILENO);
  if (options.close_stderr) close(STDERR_FILENO);
  if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
  set_signals(options);
  limit(RLIMIT_FSIZE, options.file_size_limit);
  limit(RLIMIT_AS, options.memory_limit);
  limit(RLIMIT_CORE, 0);  // a SIGQUIT leaves no core file behind
  set_environment(options, overlay);
  if (options.inherited_alarm > 0) alarm(options.inherited_alarm);
  std::vector<char *> raw;
  for (const std::string &a : argv) raw.push_back(const_cast<char *>(a.c_str()));
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
  _exit(127);
}

// Opens a pseudo-terminal of the given width that passes bytes through
// unchanged; the master side is not inherited by later runs. Returns
// false if none could be had.
bool open_terminal(int columns, int *master, int *slave) {
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(master, slave, nullptr, nullptr, &size) != 0) return false;
  struct termios raw {};
  if (tcgetattr(*slave, &raw) != 0) {
    close(*master);
    close(*slave);
    return false;
  }
  cfmakeraw(&raw);
  tcsetattr(*slave, TCSANOW, &raw);
  fcntl(*master, F_SETFD, FD_CLOEXEC);
  return true;
}

// Sets up where the child's standard output goes when it is not a file:
// *child_end is for the child, *parent_end for the caller to read. Returns
// false if it could not be made.
bool open_output(const run_options &options, int *child_end, int *parent_end) {
  if (options.stdout_to_terminal)
    return open_terminal(options.terminal_columns, parent_end, child_end);
  if (!options.stdout_to_pipe && !options.stdout_to_closed_pipe) return true;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  fcntl(ends[1], F_SETFD, 0);
  *child_end = ends[1];
  // With no reader left before the child starts, its first write fails.
  if (options.stdout_to_closed_pipe) close(ends[0]);
  else *parent_end = ends[0];
  return true;
}

// Gives the run as the user nobody what the build folder may keep from it
// (a checkout in /root or in a home folder that only its owner may enter):
// a copy of program in folder, a fresh one of the caller's that nobody may
// then enter, and folder as the run's working folder where *cwd is empty.
// Returns the copy's path, or "" if it could not be made.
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

// A stream that the parent reads from a running program, and where its
// text goes; fd is -1 once the other end is closed.
struct stream {
  int fd;
  std::string *text;
};

bool any_open(const stream *streams, int count) {
  for (int i = 0; i < count; i++)
    if (streams[i].fd >= 0) return true;
  return false;
}

// Reads what is waiting on the open streams, waiting up to timeout_ms for
// some, and drops those whose other end is closed. Returns whether
// anything happened on them.
bool read_streams(stream *streams, int count, int timeout_ms) {
  struct pollfd polled[2];
  int at[2], open = 0;
  for (int i = 0; i < count && open < 2; i++)
    if (streams[i].fd >= 0) {
      polled[open] = {streams[i].fd, POLLIN, 0};
      at[open++] = i;
    }
  if (open == 0 || poll(polled, static_cast<nfds_t>(open), timeout_ms) <= 0) return false;
  for (int p = 0; p < open; p++) {
    if (polled[p].revents == 0) continue;
    stream &s = streams[at[p]];
    char buffer[65536];
    ssize_t n = read(s.fd, buffer, sizeof buffer);
    if (n > 0) {
      s.text->append(buffer, static_cast<std::size_t>(n));
    } else {
      close(s.fd);
      s.fd = -1;
    }
  }
  return true;
}

}  // namespace

started_program start_program(const std::string &program, const std::vector<std::string> &args,
                              const run_options &options) {
  started_program started;
  started.scratch = std::make_shared<temp_dir>();
  const temp_dir &scratch = *started.scratch;
  std::string overlay = scratch / "overlay";
  if (options.etc_database) mkdir(overlay.c_str(), 0700);
  run_options settings = options;
  // LD_PRELOAD splits its list at blanks and colons, which the path of a
  // checkout may hold: such a library is loaded from a copy beside the run.
  if (settings.preload.find_first_of(" :") != std::string::npos) {
    settings.preload = scratch / "preloaded.so";
    std::filesystem::copy_file(options.preload, settings.preload);
  }
  std::string runnable =
      switches_to_nobody(options) ? prepare_for_nobody(program, scratch, &settings.cwd) : program;
  if (runnable.empty()) return started;
  child_streams streams;
  if (!options.stdin_path.empty()) streams.in_path = options.stdin_path;
  if (!open_output(options, &streams.out, &started.out_fd)) return started;
  bool out_to_file = streams.out < 0;
  if (out_to_file && options.stdout_path.empty()) started.out_path = scratch / "out";
  streams.out_path = options.stdout_path.empty() ? scratch / "out" : options.stdout_path;
  if (options.stderr_to_terminal) {
    if (!open_terminal(options.terminal_columns, &started.err_fd, &streams.err)) return started;
  } else {
    started.err_path = streams.err_path = scratch / "err";
  }
  std::vector<std::string> argv = command_line(runnable, args, settings);
  std::fflush(nullptr);
  started.pid = fork();
  if (started.pid == 0) exec_child(argv, settings, overlay, streams);
  if (streams.out >= 0) close(streams.out);
  if (streams.err >= 0) close(streams.err);
  return started;
}

run_result finish_program(const started_program &started, int timeout_seconds) {
  run_result result;
  if (started.pid <= 0) return {"", "could not start", -1, false, 0, 0};
  stream streams[] = {{started.out_fd, &result.out}, {started.err_fd, &result.err}};
  int wstatus = 0;
  struct rusage usage {};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (wait4(started.pid, &wstatus, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(started.pid, SIGKILL);
      wait4(started.pid, &wstatus, 0, &usage);
      result.timed_out = true;
      break;
    }
    if (any_open(streams, 2)) read_streams(streams, 2, 2);
    else usleep(2000);
  }
  // The program has ended: what it wrote is there to be read up to the end
  // of each stream, which a terminal may pass on a moment later. A stream
  // that some other process holds open is given up after 100 quiet ms.
  for (int quiet = 0; any_open(streams, 2) && quiet < 50;)
    quiet = read_streams(streams, 2, 2) ? 0 : quiet + 1;
  for (const stream &s : streams)
    if (s.fd >= 0) close(s.fd);
  if (!started.out_path.empty()) result.out = read_file(started.out_path);
  if (!started.err_path.empty()) result.err = read_file(started.err_path);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.max_rss_kib = usage.ru_maxrss;
  auto seconds = [](const timeval &t) { return t.tv_sec + t.tv_usec / 1e6; };
  result.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return result;
}

run_result run_program(const std::string &program, const std::vector<std::string> &args,
                       const run_options &options) {
  return finish_program(start_program(program, args, options));
}

bool wait_for_file_in(pid_t pid, const std::string &folder, int timeout_ms) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int waited = 0; waited < timeout_ms; waited++) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(fds, ec)) {
      std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
      if (!ec && target.rfind(folder + "/", 0) == 0 &&
          (target.find("(deleted)") != std::string::npos ||
           target.find(".velkorn-import-") != std::string::npos))
        return true;
    }
    usleep(1000);
  }
  return false;
}

bool can_fake_etc(std::string *why) {
  static const bool able = [] {
    run_options options;
    options.etc_database = "";
    return run_program("/bin/true", {}, options).status == 0;
  }();
  if (!able)
    *why =
        "cannot lay an overlay on /etc in a private mount namespace "
        "(needs root, unshare and overlayfs, and no chroot)";
  return able;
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
    if (access("/usr/bin/setpriv", X_OK) != 0) return "running as the user nobody needs setpriv";
    if (status_as_nobody({"/bin/true"}) != 0)
      return "the user nobody cannot run /bin/true here (is the root folder closed to others?)";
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
  if (!open_terminal(80, &master, &slave)) {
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

bool can_inject_faults(std::string *why) {
  static const bool able =
      access(kStrace, X_OK) == 0 && run_program(kStrace, {"-qq", "-o", "/dev/null", "-e",
                                                          "inject=getpid:error=EPERM", "/bin/true"})
                                            .status == 0;
  if (!able) *why = "strace cannot trace here (Debian package strace; ptrace allowed)";
  return able;
}

std::vector<std::string> strace_arguments(const std::string &program,
                                          const std::vector<std::string> &args,
                                          const std::string &fault, const std::string &on,
                                          const std::string &log) {
  // LeakSanitizer cannot work in a traced process.
  std::vector<std::string> argv = {
      "-f", "-qq", "-o",
      log,  "-E",  std::string("ASAN_OPTIONS=") + kAsanOptions + ":detect_leaks=0"};
  if (!on.empty()) argv.insert(argv.end(), {"-P", on});
  argv.insert(argv.end(), {"-e", "inject=" + fault, "--", program});
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

pid_t only_child(pid_t pid) {
  std::string children =
      read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return children.empty() ? -1 : std::stoi(children);
}

bool stopped_by_strace(const std::string &log) {
  for (int waited = 0; waited < 60000; waited++, usleep(1000))
    if (read_file(log).find("--- stopped by SIGSTOP ---") != std::string::npos) return true;
  return false;
}
