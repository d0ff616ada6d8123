// SPDX-License-Identifier: BSD-2-Clause
#include "import_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// The uid and gid used for nobody.
const uid_t kNobody = 65534;

// Whether the run is made as nobody: only root can switch to it.
bool switches_to_nobody(const import_setup &setup) {
  // Only root can switch users, so an unprivileged request made as any other user runs as the
  // caller.
  return setup.unprivileged && geteuid() == 0;
}

// A negative size leaves the limit alone. Otherwise the soft and hard limits are both set, so the
// program cannot raise the soft limit again. setrlimit's result is not checked.
void limit(int resource, long long bytes) {
  if (bytes < 0) return;
  struct rlimit lim = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &lim);
}

// In the child: applies setup and becomes the program.
[[noreturn]] void exec_child(const std::vector<std::string> &argv, const import_setup &setup,
                             const std::string &out_path, const std::string &err_path,
                             int terminal) {
  // 126 marks a failure while setting up, and 127 a failed exec; finish_import reports either as
  // the status.
  if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
  int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // With a terminal, standard error goes to the pty's slave side; standard output always goes to
  // the scratch file.
  int err = terminal >= 0 ? terminal : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0 || err < 0) _exit(126);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // Standard input is /dev/null so the program never waits on the tester's input.
  int in = open("/dev/null", O_RDONLY);
  dup2(in, STDIN_FILENO);
  if (setup.term.empty())
    unsetenv("TERM");
  else
    setenv("TERM", setup.term.c_str(), 1);
  if (setup.umask >= 0) umask(static_cast<mode_t>(setup.umask));
  // Every disposition is reset first and the requested ones are ignored after, so only those stay
  // ignored across exec. The signal mask is cleared as well, since it also survives exec.
  for (int sig = 1; sig < NSIG; sig++) signal(sig, SIG_DFL);
  for (int sig : setup.ignored_signals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  limit(RLIMIT_FSIZE, setup.file_size_limit);
  limit(RLIMIT_AS, setup.memory_limit);
  limit(RLIMIT_CORE, 0);  // a SIGQUIT leaves no core file behind
  // setgroups and setgid must come before setuid, because once the uid is nobody the group lists
  // can no longer be changed.
  if (switches_to_nobody(setup) &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
    _exit(126);
  std::vector<char *> raw;
  for (const std::string &a : argv) raw.push_back(const_cast<char *>(a.c_str()));
  raw.push_back(nullptr);
  // execv does no PATH search, so argv[0] must be a path.
  execv(raw[0], raw.data());
  _exit(127);
}

// Reads what is waiting on the terminal's master side into text.
void drain(int terminal, std::string *text) {
  char buf[4096];
  while (true) {
    struct pollfd p = {terminal, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    ssize_t n = read(terminal, buf, sizeof buf);
    if (n <= 0) return;
    text->append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

// scratch holds the out and err files and is shared, so it lives as long as any copy of the
// result. settings is a copy, so prepare_for_nobody can set cwd without changing the caller's
// setup. An empty program path leaves pid at -1.
started_import start_import(const std::string &program, const std::vector<std::string> &args,
                            const import_setup &setup) {
  started_import started;
  started.scratch = std::make_shared<temp_dir>();
  import_setup settings = setup;
  std::string runnable = switches_to_nobody(setup)
                             ? prepare_for_nobody(program, *started.scratch, &settings.cwd)
                             : program;
  if (runnable.empty()) return started;
  std::vector<std::string> argv = {runnable};
  argv.insert(argv.end(), args.begin(), args.end());
  int slave = -1;
  if (setup.terminal_columns > 0) {
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(setup.terminal_columns);
    // The pty is 24 rows and terminal_columns wide.
    if (openpty(&started.terminal, &slave, nullptr, nullptr, &size) != 0) return started;
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // what the program writes arrives unchanged
    tcsetattr(slave, TCSANOW, &raw);
  }
  // Flushes stdio first, so buffered output is not written twice by both processes.
  std::fflush(nullptr);
  started.pid = fork();
  if (started.pid == 0) {
    if (started.terminal >= 0) close(started.terminal);
    exec_child(argv, settings, *started.scratch / "out", *started.scratch / "err", slave);
  }
  // The parent keeps only the master side.
  if (slave >= 0) close(slave);
  return started;
}

run_result finish_import(started_import *started, int timeout_seconds) {
  run_result result;
  // A pid of 0 or less means nothing was started, and that is reported as status -1.
  if (started->pid <= 0) return {"", "could not start", -1, false};
  std::string terminal_text;
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // Polls every millisecond and drains the pty while waiting, so a child that writes more than the
  // pty buffer holds is not left blocked. Past the deadline the child is killed and reaped.
  while (waitpid(started->pid, &wstatus, WNOHANG) == 0) {
    if (started->terminal >= 0) drain(started->terminal, &terminal_text);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(started->pid, SIGKILL);
      waitpid(started->pid, &wstatus, 0);
      result.timed_out = true;
      break;
    }
    usleep(1000);
  }
  result.out = read_file(*started->scratch / "out");
  if (started->terminal >= 0) {
    drain(started->terminal, &terminal_text);
    close(started->terminal);
    started->terminal = -1;
    result.err = terminal_text;
  } else {
    result.err = read_file(*started->scratch / "err");
  }
  // An exit gives its own code; death by a signal gives 128 plus its number, so SIGKILL (9) gives
  // 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

run_result run_import(const std::string &program, const std::vector<std::string> &args,
                      const import_setup &setup) {
  started_import started = start_import(program, args, setup);
  return finish_import(&started);
}

// Checks /proc/PID/fd about once a millisecond, timeout_ms times. It looks for a link target under
// folder that is either marked "(deleted)" or has ".velkorn-import-" in its name. Once the process
// is gone, the directory can no longer be read and the call times out.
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
