// SPDX-License-Identifier: BSD-2-Clause
// The connection: opened read-only through the file guard, hardened
// against what the file could use against its reader, read until a read
// has seen one state of the database, and its failures put in words that
// name their remedy.
#include "connection.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "file_guard.h"
#include "memory_limit.h"
#include "query_clock.h"
#include "untrusted_database.h"

connection_state current_connection;

namespace {

// How long a run waits in all for writers that hold a lock, in
// milliseconds; the wait does not count as query time.
constexpr int kBusyTimeoutMs = 5000;

// Above this much memory in use, SQLite reuses cached pages' memory
// rather than take more.
constexpr sqlite3_int64 kPageCacheBytes = 64 * 1024;

// Busy handler: waits a little longer each time SQLite finds the file
// locked, until the run has waited kBusyTimeoutMs. Returns 1 to try again,
// 0 to give up with "database is locked".
int wait_for_writer(void *, int count) {
  static const int delays_ms[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kDelays = sizeof delays_ms / sizeof delays_ms[0];
  int delay = count < kDelays ? delays_ms[count] : 100;
  delay = std::min(delay, kBusyTimeoutMs - current_connection.lock_waited_ms);
  if (delay <= 0) return 0;
  sqlite3_sleep(delay);
  current_connection.lock_waited_ms += delay;
  add_query_time(delay);
  return 1;
}

// A run reads each page once and ends, so memory that SQLite would hold
// for reuse (lookaside slots, a bulk page cache, a cache of every page
// read) only costs page faults. A name is a path, never a URI. Takes
// effect only before SQLite starts, on the first call.
void configure_for_one_query() {
  static bool configured = false;
  if (configured) return;
  configured = true;
  use_counted_heap();
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_config(SQLITE_CONFIG_URI, 0);
  set_held_bytes(0);
  sqlite3_soft_heap_limit64(kPageCacheBytes);
}

// Turns off what a file of unknown origin could use against its reader:
// schema-borne functions and views, writes to the schema, extensions and
// memory-mapped reads (which turn I/O errors into signals). Temporary
// data stays in memory, within the run's limit, rather than in files.
void harden_connection(sqlite3 *db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_int64 no_mmap = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &no_mmap);
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  sqlite3_busy_handler(db, wait_for_writer, nullptr);
}

// Why the database could not be opened: what the guard on SQLite's files
// refused or the system said (the open reaches no other file), else
// SQLite's own words.
std::string why_open_failed(sqlite3 *db, int rc) {
  if (!current_connection.failure.why.empty()) return current_connection.failure.why;
  return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Whether the read that has just ended on the current connection may have
// mixed two states of the database. SQLite keeps a WAL database's readers
// apart from its writers through the -shm, which velkorn cannot join
// where it stands in for a missing one. But its lock on the database
// file, held until the connection closes, keeps every writer from
// removing a -wal or -shm that it made, and a writer makes both before it
// changes the file: if the files stood in for are still missing, no
// writer came; if one is there now, one may have.
bool writer_came_during_read() {
  for (const std::string &path : current_connection.stood_in)
    if (access(path.c_str(), F_OK) == 0 || errno != ENOENT) return true;
  return false;
}

// Whether path was missing and stood in for on the current connection.
bool was_stood_in(const std::string &path) {
  const std::vector<std::string> &stood_in = current_connection.stood_in;
  return std::find(stood_in.begin(), stood_in.end(), path) != stood_in.end();
}

// Opens path into *db as open_untrusted_database does, for a run that has
// waited waited_ms for writers so far.
bool open_guarded(const char *path, int waited_ms, sqlite3 **db, std::string *err) {
  configure_for_one_query();
  const char *vfs = read_only_vfs();
  if (vfs == nullptr) {
    *err = "SQLite has no unix VFS";
    return false;
  }
  current_connection = {};
  current_connection.guarded = true;
  current_connection.path = path;
  current_connection.lock_waited_ms = waited_ms;
  int rc = sqlite3_open_v2(path, db, SQLITE_OPEN_READONLY, vfs);
  if (*db == nullptr || rc != SQLITE_OK) {
    *err = why_open_failed(*db, rc);
    return false;
  }
  harden_connection(*db);
  return true;
}

}  // namespace

bool open_untrusted_database(const char *path, sqlite3 **db, std::string *err) {
  return open_guarded(path, 0, db, err);
}

bool read_one_state(sqlite3 **db, bool (*read)(sqlite3 *db, std::string *err), std::string *err) {
  int joined = 0;  // reads that a writer may have joined
  int torn = 0;    // reads that found the -shm torn
  for (;;) {
    bool done = read(*db, err);
    // SQLite finds the header of a -shm that it may only read torn while
    // another program builds it, as the first to open the database does,
    // or changes it, and cannot mend it. That takes a moment, which the
    // run waits out as it waits for a writer's lock, reading again after
    // each pause; only a -shm still torn when the wait is over is
    // reported.
    if (!done && sqlite3_extended_errcode(*db) == SQLITE_READONLY_RECOVERY) {
      if (!wait_for_writer(nullptr, torn++)) {
        *err = std::string(sqlite3_db_filename(*db, "main")) + "-shm was found torn in each of " +
               std::to_string(torn) +
               " reads; it must be rebuilt by a program that can write the file";
        return false;
      }
    } else if (writer_came_during_read()) {
      if (++joined == kReadAttempts) {
        *err = "a writer changed it during each of " + std::to_string(joined) + " reads";
        return false;
      }
    } else {
      return done;
    }
    // A fresh connection: SQLite would keep the pages it read, as its
    // stand-in -shm tells it that nothing changed. The open sets the
    // connection's state anew, so it is given a copy of the path, and the
    // run's wait for writers goes on from where it was.
    const std::string path = current_connection.path;
    const int waited_ms = current_connection.lock_waited_ms;
    close_untrusted_database(*db);
    *db = nullptr;
    if (!open_guarded(path.c_str(), waited_ms, db, err)) return false;
  }
}

std::string why_query_failed(sqlite3 *db, int rc, const char *errmsg) {
  std::string file = sqlite3_db_filename(db, "main");
  if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
    return "a write was interrupted; " + file +
           "-journal must be rolled back by a program that can write the file";
  std::string wal = file + "-wal", shm = file + "-shm";
  // A WAL database's file holds at least its header, so a -wal beside an
  // empty file belongs to none: SQLite removes it before it reads.
  const open_failure &failure = current_connection.failure;
  if (current_connection.refused_removal == wal)
    return "the file is empty, so " + wal +
           " beside it is left from an earlier one; it must be removed by a program that can "
           "write the file";
  bool log_unreadable = (rc & 0xff) == SQLITE_CANTOPEN && !failure.why.empty() &&
                        (failure.path == wal || failure.path == shm);
  if (log_unreadable && was_stood_in(wal))
    return shm + " cannot be read (" + failure.why + "); there is no " + wal +
           ", so it holds no unsaved changes and may be removed by a program that can "
           "write the file";
  if (log_unreadable)
    return wal + " may hold unsaved changes and " +
           (failure.path == wal ? "" : failure.path + " ") + "cannot be read (" + failure.why +
           "); they must be checkpointed by a program that can write the file";
  if (errmsg != nullptr) return errmsg;
  return sqlite3_errstr(rc);
}

void close_untrusted_database(sqlite3 *db) {
  sqlite3_close(db);
  current_connection.guarded = false;
}
