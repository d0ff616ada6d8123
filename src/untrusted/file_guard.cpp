// SPDX-License-Identifier: BSD-2-Clause
// The guard on the files that SQLite opens. Through the system calls of
// SQLite's unix VFS, each is opened without blocking and only for reading,
// and refused unless it is a regular file; nothing is created, removed or
// given another owner. A missing -wal or -shm beside a WAL database holds
// no unsaved changes, so an empty file in memory stands in for it.
#include "file_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "connection.h"

namespace {

// Records that SQLite could not open path while guarded, and why.
void record_failure(const char *path, const char *why) {
  current_connection.failure.path = path;
  current_connection.failure.why = why;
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
    if (fd >= 0) {
      current_connection.stood_in.push_back(path);
      return fd;
    }
  }
  errno = EACCES;
  return -1;
}

// Replaces open(2) for SQLite: read-only opens only, without blocking on
// a FIFO or a device, of regular files only. Returns the descriptor, or -1
// with errno set.
int open_read_only(const char *path, int flags, int mode) {
  if (!current_connection.guarded) return open(path, flags, mode);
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
  if (!current_connection.guarded) return unlink(path);
  current_connection.refused_removal = path;
  errno = EACCES;
  return -1;
}

// Replaces fchown(2) for SQLite, which as root gives a -wal it opens the
// owner of the database.
int refuse_fchown(int fd, uid_t owner, gid_t group) {
  if (!current_connection.guarded) return fchown(fd, owner, group);
  errno = EPERM;
  return -1;
}

// How many symbolic links a name may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

// Replaces SQLite's full path name of a database: the name as it was
// given, relative names staying relative, so that a file opens in a
// working folder deeper than PATH_MAX, where SQLite's own (which prefixes
// the working folder, up to 512 bytes of it) fails. A symbolic link at the
// end of the name is followed, so that the -wal and -journal are looked
// for beside the file itself, as SQLite does. Returns SQLITE_CANTOPEN if
// the name does not fit in size bytes or the links do not end.
int name_as_given(sqlite3_vfs *, const char *name, int size, char *out) {
  std::string path = name;
  for (int links = 0;; links++) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (links == kMaxLinks || n <= 0 || static_cast<std::size_t>(n) == target.size())
      return SQLITE_CANTOPEN;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
  }
  if (path.size() >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return SQLITE_OK;
}

// SQLite's unix VFS under another name, with room for the longest path
// the system takes (its own stops at 512 bytes).
sqlite3_vfs long_path_vfs;

}  // namespace

const char *read_only_vfs() {
  if (long_path_vfs.zName != nullptr) return long_path_vfs.zName;
  sqlite3_vfs *unix_vfs = sqlite3_vfs_find("unix");
  if (unix_vfs == nullptr || unix_vfs->iVersion < 3) return nullptr;
  unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(open_read_only));
  unix_vfs->xSetSystemCall(unix_vfs, "unlink",
                           reinterpret_cast<sqlite3_syscall_ptr>(refuse_unlink));
  unix_vfs->xSetSystemCall(unix_vfs, "fchown",
                           reinterpret_cast<sqlite3_syscall_ptr>(refuse_fchown));
  long_path_vfs = *unix_vfs;
  long_path_vfs.pNext = nullptr;
  long_path_vfs.zName = "velkorn";
  long_path_vfs.mxPathname = PATH_MAX;
  long_path_vfs.xFullPathname = name_as_given;
  if (sqlite3_vfs_register(&long_path_vfs, 0) != SQLITE_OK) {
    long_path_vfs.zName = nullptr;
    return nullptr;
  }
  return long_path_vfs.zName;
}
