// SPDX-License-Identifier: BSD-2-Clause
// Loaded into velkorn-import by its cases (LD_PRELOAD). Where the
// environment names a file in FILE_CALLS_LOG, it records there the calls
// by which a file reaches the disk, gets a name and is let go, one line
// each: "fsync FD PATH", "link FROM TO", "rename FROM TO", "close FD
// PATH", with PATH what the descriptor stands for as the call is made.
// With FILE_CALLS_NO_TMPFILE set it refuses files without a name
// (O_TMPFILE), as a file system that cannot make them does. With
// FILE_CALLS_RENAME_FROM and FILE_CALLS_RENAME_TO set, the first fsync
// first renames the one to the other, as another program that puts a
// file in place while the import writes its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

template <typename Function>
Function real(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using open_call = int (*)(const char *, int, ...);
using close_call = int (*)(int);

// What fd stands for: "3 /folder/name".
std::string descriptor(int fd) {
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target);
  return std::to_string(fd) + " " + (n > 0 ? std::string(target, n) : "?");
}

// Appends line to the log, if one is named; errno stays as it was.
void record(const std::string &line) {
  const char *log = std::getenv("FILE_CALLS_LOG");
  if (log == nullptr) return;
  int saved = errno;
  static const open_call open_log = real<open_call>("open");
  static const close_call close_log = real<close_call>("close");
  int fd = open_log(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
    close_log(fd);
  }
  errno = saved;
}

bool refused_as_nameless(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || std::getenv("FILE_CALLS_NO_TMPFILE") == nullptr)
    return false;
  errno = EOPNOTSUPP;
  return true;
}

// The mode that open(2) takes after flags, when they need one.
mode_t mode_after(int flags, va_list arguments) {
  bool has_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return has_mode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// At the first call, renames FILE_CALLS_RENAME_FROM to
// FILE_CALLS_RENAME_TO where both are set.
void rename_once() {
  static bool done = false;
  const char *from = std::getenv("FILE_CALLS_RENAME_FROM");
  const char *to = std::getenv("FILE_CALLS_RENAME_TO");
  if (done || from == nullptr || to == nullptr) return;
  done = true;
  int saved = errno;
  static const auto next = real<int (*)(const char *, const char *)>("rename");
  next(from, to);
  errno = saved;
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_after(flags, arguments);
  va_end(arguments);
  if (refused_as_nameless(flags)) return -1;
  static const open_call next = real<open_call>("open");
  return next(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_after(flags, arguments);
  va_end(arguments);
  if (refused_as_nameless(flags)) return -1;
  static const open_call next = real<open_call>("open64");
  return next(path, flags, mode);
}

int fsync(int fd) {
  rename_once();
  record("fsync " + descriptor(fd));
  static const auto next = real<int (*)(int)>("fsync");
  return next(fd);
}

int fdatasync(int fd) {
  record("fsync " + descriptor(fd));
  static const auto next = real<int (*)(int)>("fdatasync");
  return next(fd);
}

int link(const char *from, const char *to) {
  static const auto next = real<int (*)(const char *, const char *)>("link");
  int done = next(from, to);
  if (done == 0) record(std::string("link ") + from + " " + to);
  return done;
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags) {
  static const auto next = real<int (*)(int, const char *, int, const char *, int)>("linkat");
  int done = next(from_dir, from, to_dir, to, flags);
  if (done == 0) record(std::string("link ") + from + " " + to);
  return done;
}

int rename(const char *from, const char *to) {
  static const auto next = real<int (*)(const char *, const char *)>("rename");
  int done = next(from, to);
  if (done == 0) record(std::string("rename ") + from + " " + to);
  return done;
}

int close(int fd) {
  record("close " + descriptor(fd));
  static const close_call next = real<close_call>("close");
  return next(fd);
}

}  // extern "C"
