// SPDX-License-Identifier: BSD-2-Clause
#include "writing/descriptor_vfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const kVfsName = "velkorn-descriptor";
// The main database's name is this prefix and the descriptor's number, "velkorn-descriptor:5" for
// fd 5; vfs_open reads the number back.
const char *const kNamePrefix = "velkorn-descriptor:";

// The system's own VFS, which makes SQLite's temporary files.
sqlite3_vfs *base_vfs = nullptr;
// errno of the last failed call on a descriptor, for sqlite3_system_errno.
int last_errno = 0;

struct descriptor_file {
  // base must come first: SQLite passes a sqlite3_file pointer, and fd_of casts it to
  // descriptor_file.
  sqlite3_file base;
  int fd;
};

int fd_of(sqlite3_file *file) { return reinterpret_cast<descriptor_file *>(file)->fd; }

int failed(int code) {
  last_errno = errno;
  return code;
}

// The descriptor is the caller's, who closes it after sqlite3_close.
int file_close(sqlite3_file *) { return SQLITE_OK; }

int file_read(sqlite3_file *file, void *buf, int amount, sqlite3_int64 offset) {
  char *at = static_cast<char *>(buf);
  int done = 0;
  while (done < amount) {
    ssize_t n = pread(fd_of(file), at + done, amount - done, offset + done);
    // pread may return fewer bytes than asked or be interrupted, so it is retried from where it
    // stopped; 0 means the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(SQLITE_IOERR_READ);
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  // A read that meets the end of the file early reports SQLITE_IOERR_SHORT_READ, not a failure.
  if (done == amount) return SQLITE_OK;
  std::memset(at + done, 0, amount - done);  // SQLite wants the rest zeroed
  return SQLITE_IOERR_SHORT_READ;
}

int file_write(sqlite3_file *file, const void *buf, int amount, sqlite3_int64 offset) {
  const char *at = static_cast<const char *>(buf);
  int done = 0;
  while (done < amount) {
    ssize_t n = pwrite(fd_of(file), at + done, amount - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes makes no progress; it is taken as a full disk, so the loop cannot spin.
      if (n == 0) errno = ENOSPC;
      // A full disk or an exceeded quota becomes SQLITE_FULL rather than a plain write error.
      return failed(errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE);
    }
    done += static_cast<int>(n);
  }
  return SQLITE_OK;
}

int file_truncate(sqlite3_file *file, sqlite3_int64 size) {
  return ftruncate(fd_of(file), size) == 0 ? SQLITE_OK : failed(SQLITE_IOERR_TRUNCATE);
}

int file_sync(sqlite3_file *file, int) {
  return fsync(fd_of(file)) == 0 ? SQLITE_OK : failed(SQLITE_IOERR_FSYNC);
}

int file_size(sqlite3_file *file, sqlite3_int64 *size) {
  struct stat st;
  if (fstat(fd_of(file), &st) != 0) return failed(SQLITE_IOERR_FSTAT);
  *size = st.st_size;
  return SQLITE_OK;
}

// No other process can open a file without a name: locks are not needed.
int file_lock(sqlite3_file *, int) { return SQLITE_OK; }
int file_check_reserved_lock(sqlite3_file *, int *reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int file_control(sqlite3_file *, int, void *) { return SQLITE_NOTFOUND; }
int file_sector_size(sqlite3_file *) { return 4096; }
// 0 claims none of the write guarantees, such as atomic or ordered writes, that SQLite could
// otherwise rely on.
int file_device_characteristics(sqlite3_file *) { return 0; }

// Version 1 of the methods: the trailing null entries are later versions' shared-memory and
// memory-map methods, which SQLite does not call at version 1; lock and unlock share file_lock.
const sqlite3_io_methods kMethods = {1,
                                     file_close,
                                     file_read,
                                     file_write,
                                     file_truncate,
                                     file_sync,
                                     file_size,
                                     file_lock,
                                     file_lock,
                                     file_check_reserved_lock,
                                     file_control,
                                     file_sector_size,
                                     file_device_characteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

// The main database is the descriptor named in name; SQLite's temporary
// files are the system VFS's; a journal or log is refused, for it would
// get a name.
int vfs_open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *out_flags) {
  // With pMethods null SQLite does not call xClose after a failed open; the system VFS sets it for
  // the files it opens.
  file->pMethods = nullptr;
  // A file with no name or one deleted on close is one of SQLite's temporary files and goes to the
  // system VFS; any other named file, such as a journal, is refused.
  if (!(flags & SQLITE_OPEN_MAIN_DB))
    return name == nullptr || (flags & SQLITE_OPEN_DELETEONCLOSE)
               ? base_vfs->xOpen(base_vfs, name, file, flags, out_flags)
               : SQLITE_CANTOPEN;
  if (name == nullptr || std::strncmp(name, kNamePrefix, std::strlen(kNamePrefix)) != 0)
    return SQLITE_CANTOPEN;
  reinterpret_cast<descriptor_file *>(file)->fd = std::atoi(name + std::strlen(kNamePrefix));
  file->pMethods = &kMethods;
  if (out_flags) *out_flags = flags;
  return SQLITE_OK;
}

// Nothing of this VFS has a name to delete or to find.
int vfs_delete(sqlite3_vfs *, const char *, int) { return SQLITE_OK; }
// Answering that nothing exists means SQLite never finds a journal or log to roll back or apply.
int vfs_access(sqlite3_vfs *, const char *, int, int *result) {
  *result = 0;
  return SQLITE_OK;
}

int vfs_full_pathname(sqlite3_vfs *, const char *name, int size, char *out) {
  // Names are kept as given; no folder is put before them.
  sqlite3_snprintf(size, out, "%s", name);
  return SQLITE_OK;
}

// Extensions cannot be loaded through this VFS: opening one gives null, and vfs_dl_error gives
// this message.
void *vfs_dl_open(sqlite3_vfs *, const char *) { return nullptr; }
void vfs_dl_error(sqlite3_vfs *, int size, char *out) {
  sqlite3_snprintf(size, out, "extensions are not loaded");
}
void (*vfs_dl_sym(sqlite3_vfs *, void *, const char *))(void) { return nullptr; }
void vfs_dl_close(sqlite3_vfs *, void *) {}
// Randomness, sleeping and the time come from the system VFS.
int vfs_randomness(sqlite3_vfs *, int size, char *out) {
  return base_vfs->xRandomness(base_vfs, size, out);
}
int vfs_sleep(sqlite3_vfs *, int microseconds) { return base_vfs->xSleep(base_vfs, microseconds); }
int vfs_current_time(sqlite3_vfs *, double *now) { return base_vfs->xCurrentTime(base_vfs, now); }
int vfs_last_error(sqlite3_vfs *, int, char *) { return last_errno; }

// Registers the VFS once; false when SQLite has no system VFS.
bool register_vfs() {
  // vfs is static because SQLite keeps the pointer for as long as it is registered.
  static sqlite3_vfs vfs;
  if (base_vfs != nullptr) return true;
  if (sqlite3_initialize() != SQLITE_OK) return false;
  base_vfs = sqlite3_vfs_find(nullptr);
  if (base_vfs == nullptr) return false;
  vfs.iVersion = 1;
  // SQLite allocates szOsFile bytes for every file this VFS opens, including the temporary files
  // handed to the system VFS, so the size must fit both.
  vfs.szOsFile = std::max(base_vfs->szOsFile, static_cast<int>(sizeof(descriptor_file)));
  vfs.mxPathname = base_vfs->mxPathname;
  vfs.zName = kVfsName;
  vfs.xOpen = vfs_open;
  vfs.xDelete = vfs_delete;
  vfs.xAccess = vfs_access;
  vfs.xFullPathname = vfs_full_pathname;
  vfs.xDlOpen = vfs_dl_open;
  vfs.xDlError = vfs_dl_error;
  vfs.xDlSym = vfs_dl_sym;
  vfs.xDlClose = vfs_dl_close;
  vfs.xRandomness = vfs_randomness;
  vfs.xSleep = vfs_sleep;
  vfs.xCurrentTime = vfs_current_time;
  vfs.xGetLastError = vfs_last_error;
  // 0 registers it without making it the default, so only connections that name it use it.
  return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
}

}  // namespace

int open_database_on(int fd, sqlite3 **db) {
  *db = nullptr;
  // Resets what descriptor_errno reports, so it speaks only of this connection's file.
  last_errno = 0;
  if (!register_vfs()) return SQLITE_ERROR;
  std::string name = kNamePrefix + std::to_string(fd);
  // Naming the VFS routes the open to vfs_open; there is no SQLITE_OPEN_CREATE, since the file is
  // already open.
  return sqlite3_open_v2(name.c_str(), db, SQLITE_OPEN_READWRITE, kVfsName);
}

int descriptor_errno() { return last_errno; }
