// SPDX-License-Identifier: BSD-2-Clause
#include "writing/replaced_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"

namespace {

std::string in_use(const std::string &path) {
  return path + " is in use by another program; it is not replaced";
}

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Whether the journal at path holds a write left unfinished, as SQLite
// judges it: it is not empty, its header is not zeroed, and the database
// it belongs to is not empty. False with errno set when it cannot be read
// (then nothing is known of it).
bool holds_unfinished_write(const std::string &journal, const std::string &database, bool *holds) {
  int fd = open(journal.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? (*holds = false, true) : false;
  char first = 0;
  ssize_t n = pread(fd, &first, 1, 0);
  int error = errno;
  close(fd);
  errno = error;
  if (n < 0) return false;
  struct stat st;
  *holds = n == 1 && first != 0 && stat(database.c_str(), &st) == 0 && st.st_size > 0;
  return true;
}

}  // namespace

bool settle_logs(const std::string &path, std::string *err) {
  std::string wal = path + "-wal", journal = path + "-journal";
  struct stat st;
  bool has_wal = exists(wal);
  if (!has_wal && (lstat(journal.c_str(), &st) != 0 || st.st_size == 0)) return true;
  sqlite3 *db = nullptr;
  // A database from anywhere: nothing in it is run, and its schema is
  // not even read.
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Reading the header starts a read, which rolls back a hot journal.
    rc = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK && has_wal)
    rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  // The last connection to close removes the -wal and the -shm; whether
  // it was the last, clear_logs sees.
  if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR;
  if (rc == SQLITE_OK) return true;
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return fail(err, in_use(path));
  return fail(err, "cannot replace " + path + ": SQLite cannot " +
                       (has_wal ? "apply " + wal + " to it: "
                                : "roll back the write left unfinished in " + journal + ": ") +
                       reason);
}

bool lock_database(const std::string &path, const database_target &target, int *lock,
                   std::string *err) {
  bool writable = true;
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    writable = false;
    fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  }
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != target.dev || st.st_ino != target.ino) {
    if (fd >= 0) close(fd);
    return fail(err, path + " changed during the import; it is not replaced");
  }
  struct flock bytes = {};
  bytes.l_type = F_WRLCK;
  bytes.l_whence = SEEK_SET;
  bytes.l_start = 0x40000000;  // SQLite's pending, reserved and shared bytes
  bytes.l_len = 512;
  bool free = writable ? fcntl(fd, F_SETLK, &bytes) == 0
                       : fcntl(fd, F_GETLK, &bytes) == 0 && bytes.l_type == F_UNLCK;
  if (!free) {
    close(fd);
    return fail(err, in_use(path));
  }
  *lock = fd;
  return true;
}

bool clear_logs(const std::string &path, bool own_logs, std::string *err) {
  if (!own_logs && !check_no_orphan_logs(path, err)) return false;
  std::string journal = path + "-journal";
  bool unfinished = false;
  if (!holds_unfinished_write(journal, path, &unfinished))
    return fail(
        err, "cannot replace " + path + ": cannot read " + journal + ": " + std::strerror(errno));
  if (unfinished || exists(path + "-wal")) return fail(err, in_use(path));
  for (const char *suffix : {"-journal", "-shm"}) {
    std::string log = path + suffix;
    if (unlink(log.c_str()) != 0 && errno != ENOENT)
      return fail(err, "cannot remove " + log + ": " + std::strerror(errno));
  }
  return true;
}
