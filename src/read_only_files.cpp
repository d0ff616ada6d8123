// SPDX-License-Identifier: BSD-2-Clause
#include "read_only_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool guarded = false;  // whether the replacements below refuse and record
open_failure failure;  // the last open that failed while guarded

void record_failure(const char *path, const char *why) {
  failure.path = path;
  failure.why = why;
}

bool ends_with(const char *s, const char *suffix) {
  std::size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::memcmp(s + n - m, suffix, m) == 0;
}

// An empty file in memory, readable and writable, that no other process
// sees. Returns -1 if none could be made.
int empty_memory_file() { return memfd_create("velkorn", MFD_CLOEXEC); }

// SQLite asks to create or write a file: the -wal and -shm beside a WAL
// database, which it reads through even when only reading. One that
// exists is refused with EACCES, so that SQLite opens it again read-only;
// one that is missing holds nothing and is stood in for by an empty file
// in memory. Anything else is refused.
int open_for_writing(const char *path) {
  bool beside_database = ends_with(path, "-wal") || ends_with(path, "-shm");
  if (beside_database && access(path, F_OK) != 0 && errno == ENOENT) {
    int fd = empty_memory_file();
    if (fd >= 0) return fd;
  }
  errno = EACCES;
  return -1;
}

// Replaces open(2) for SQLite: read-only opens only, without blocking on
// a FIFO or a device, of regular files only. Returns the descriptor, or -1
// with errno set.
int open_read_only(const char *path, int flags, int mode) {
  if (!guarded) return open(path, flags, mode);
  // SQLite puts /dev/null on a closed standard descriptor (0 to 2) before
  // it opens a file of its own, lest a write to that descriptor reach it.
  // As a database, /dev/null is refused as any device is.
  if (std::strcmp(path, "/dev/null") == 0) {
    int fd = open(path, flags, mode);
    if (fd <= STDERR_FILENO) return fd;
    close(fd);
  }
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0)
    return open_for_writing(path);
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    int error = errno;
    record_failure(path, std::strerror(error));
    errno = error;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    bool directory = S_ISDIR(st.st_mode);
    record_failure(path, directory ? "is a directory" : "not a regular file");
    close(fd);
    errno = directory ? EISDIR : EACCES;
    return -1;
  }
  // Reads of a regular file never wait for a writer; the flag is only
  // dropped so that SQLite's reads behave as on any file it opened.
  fcntl(fd, F_SETFL, flags);
  return fd;
}

// Replaces unlink(2) for SQLite, which removes a -wal beside an empty
// database even on a read-only connection.
int refuse_unlink(const char *path) {
  if (!guarded) return unlink(path);
  errno = EACCES;
  return -1;
}

// Replaces fchown(2) for SQLite, which as root gives a -wal it opens the
// owner of the database.
int refuse_fchown(int fd, uid_t owner, gid_t group) {
  if (!guarded) return fchown(fd, owner, group);
  errno = EPERM;
  return -1;
}

// SQLite's unix VFS under another name, with room for the longest path
// the system takes (its own stops at 512 bytes).
sqlite3_vfs long_path_vfs;

}  // namespace

const char *read_only_vfs() {
  if (long_path_vfs.zName != nullptr) return long_path_vfs.zName;
  sqlite3_vfs *unix_vfs = sqlite3_vfs_find("unix");
  if (unix_vfs == nullptr || unix_vfs->iVersion < 3) return nullptr;
  unix_vfs->xSetSystemCall(unix_vfs, "open",
                           reinterpret_cast<sqlite3_syscall_ptr>(open_read_only));
  unix_vfs->xSetSystemCall(unix_vfs, "unlink",
                           reinterpret_cast<sqlite3_syscall_ptr>(refuse_unlink));
  unix_vfs->xSetSystemCall(unix_vfs, "fchown",
                           reinterpret_cast<sqlite3_syscall_ptr>(refuse_fchown));
  long_path_vfs = *unix_vfs;
  long_path_vfs.pNext = nullptr;
  long_path_vfs.zName = "velkorn";
  long_path_vfs.mxPathname = PATH_MAX;
  if (sqlite3_vfs_register(&long_path_vfs, 0) != SQLITE_OK) {
    long_path_vfs.zName = nullptr;
    return nullptr;
  }
  return long_path_vfs.zName;
}

void guard_files(bool on) {
  guarded = on;
  if (on) failure = {};
}

const open_failure &last_open_failure() { return failure; }
