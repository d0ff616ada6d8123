// SPDX-License-Identifier: BSD-2-Clause
#include "day_entries.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <new>

#include "run_limits.h"
#include "read_only_files.h"
#include "terminal_safe.h"
#include "velkorn_table.h"

int rnd = 0;
sqlite3 *db = nullptr;
std::deque<event> events;

namespace {

// Why cb stopped the query; null while it has not.
const char *row_error = nullptr;

// The bytes that events holds, counted against the run's memory limit.
std::size_t held_bytes = 0;

// Above this much memory in use, SQLite reuses cached pages' memory
// rather than take more.
constexpr sqlite3_int64 kPageCacheBytes = 64 * 1024;

// How long a run waits in all for writers that hold a lock, in
// milliseconds; the wait does not count as query time.
constexpr int kBusyTimeoutMs = 5000;
int lock_waited_ms = 0;

// Busy handler: waits a little longer each time SQLite finds the file
// locked, until the run has waited kBusyTimeoutMs. Returns 1 to try again,
// 0 to give up with "database is locked".
int wait_for_writer(void *, int count) {
  static const int delays_ms[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kDelays = sizeof delays_ms / sizeof delays_ms[0];
  int delay = count < kDelays ? delays_ms[count] : 100;
  delay = std::min(delay, kBusyTimeoutMs - lock_waited_ms);
  if (delay <= 0) return 0;
  sqlite3_sleep(delay);
  lock_waited_ms += delay;
  add_query_time(delay);
  return 1;
}

// Turns off what a file of unknown origin could use against its reader:
// schema-borne functions and views, writes to the schema, extensions and
// memory-mapped reads (which turn I/O errors into signals). Temporary
// data stays in memory, within the run's limit, rather than in files.
void harden_connection() {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_int64 no_mmap = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &no_mmap);
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  lock_waited_ms = 0;
  sqlite3_busy_handler(db, wait_for_writer, nullptr);
}

// A run reads each page once and ends, so memory that SQLite would hold
// for reuse (lookaside slots, a bulk page cache, a cache of every page
// read) only costs page faults. A name is a path, never a URI. Takes
// effect only before SQLite starts.
void configure_for_one_query() {
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_config(SQLITE_CONFIG_URI, 0);
  limit_memory();
  sqlite3_soft_heap_limit64(kPageCacheBytes);
}

// path made absolute: SQLite resolves a relative one against a working
// directory of at most 512 bytes.
std::string absolute_path(const char *path) {
  if (path[0] == '/') return path;
  char *cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string absolute = std::string(cwd) + "/" + path;
  std::free(cwd);
  return absolute;
}

// Why the database could not be opened: what the guard on SQLite's files
// refused or the system said (the open reaches no other file), else
// SQLite's own words.
std::string open_failure_reason(int rc) {
  const open_failure &failure = last_open_failure();
  if (!failure.why.empty()) return failure.why;
  return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

}  // namespace

bool open_database(const char *path, std::string *err) {
  configure_for_one_query();
  const char *vfs = read_only_vfs();
  if (vfs == nullptr) {
    *err = "SQLite has no unix VFS";
    return false;
  }
  guard_files(true);
  std::string absolute = absolute_path(path);
  int rc = sqlite3_open_v2(absolute.c_str(), &db, SQLITE_OPEN_READONLY, vfs);
  if (db == nullptr || rc != SQLITE_OK) {
    *err = open_failure_reason(rc);
    return false;
  }
  harden_connection();
  return true;
}

int cb(void *, int argc, char **argv, char **) {
  if (argc < kColumnCount) {
    row_error = "table velkorn has fewer than five columns";
    return 1;
  }
  const char *year = argv[kYearColumn];
  const char *desc = argv[kTextColumn];
  try {
    events.push_back({desc != nullptr ? desc : "", year != nullptr ? year : ""});
  } catch (const std::bad_alloc &) {
    row_error = "out of memory";
    return 1;
  }
  // What a string holds beyond its own object, with the allocator's share.
  static const std::size_t kInline = std::string().capacity();
  auto heap = [](const std::string &s) { return s.capacity() > kInline ? s.capacity() + 17 : 0; };
  held_bytes += sizeof(event) + heap(events.back().desc) + heap(events.back().year);
  if (!within_memory_limit(held_bytes)) {
    row_error = "out of memory";
    return 1;
  }
  return 0;
}

namespace {

// Why the day query failed, naming the remedy where the file cannot be
// read as it stands.
std::string query_failure_reason(int rc, const char *errmsg) {
  if (row_error != nullptr) return row_error;
  std::string file = sqlite3_db_filename(db, "main");
  if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK)
    return "a write was interrupted; " + file +
           "-journal must be rolled back by a program that can write the file";
  const open_failure &failure = last_open_failure();
  std::string wal = file + "-wal";
  if ((rc & 0xff) == SQLITE_CANTOPEN && !failure.why.empty() &&
      (failure.path == wal || failure.path == file + "-shm"))
    return wal + " may hold unsaved changes and " +
           (failure.path == wal ? "" : failure.path + " ") + "cannot be read (" +
           failure.why + "); they must be checkpointed by a program that can write the file";
  if (errmsg != nullptr) return errmsg;
  return sqlite3_errstr(rc);
}

}  // namespace

bool query_day(int day, int month, std::string *err) {
  char sql[256];
  std::snprintf(sql, sizeof sql,
                "SELECT * FROM velkorn WHERE day=%d AND month=%d", day, month);
  events.clear();
  held_bytes = 0;
  within_memory_limit(0);
  row_error = nullptr;
  char *errmsg = nullptr;
  int rc = sqlite3_exec(db, sql, cb, nullptr, &errmsg);
  if (rc != SQLITE_OK) *err = query_failure_reason(rc, errmsg);
  sqlite3_free(errmsg);
  return rc == SQLITE_OK;
}

bool local_date(int *day, int *month) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return false;
  *day = local.tm_mday;
  *month = local.tm_mon + 1;
  return true;
}

namespace {

// Writes text as it is stored, or made safe when out is a terminal.
// Returns false if the write failed.
bool write_text(FILE *out, const std::string &text, bool terminal) {
  if (terminal) {
    std::string shown = terminal_safe(text);
    return std::fwrite(shown.data(), 1, shown.size(), out) == shown.size();
  }
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Writes "YEAR - TEXT\n". Returns false if the write failed.
bool print_entry(FILE *out, const event &e, bool terminal) {
  return write_text(out, e.year, terminal) && std::fputs(" - ", out) != EOF &&
         write_text(out, e.desc, terminal) && std::fputc('\n', out) != EOF;
}

}  // namespace

bool print_all(FILE *out) {
  bool terminal = is_terminal(out);
  for (const event &e : events)
    if (!print_entry(out, e, terminal)) return false;
  return true;
}

std::size_t random_index(std::size_t count, unsigned seed) {
  std::srand(seed);
  return static_cast<std::size_t>(std::rand()) % count;
}

bool print_random(FILE *out) {
  if (events.empty()) return true;
  auto seed = static_cast<unsigned>(std::time(nullptr));
  return print_entry(out, events[random_index(events.size(), seed)], is_terminal(out));
}

void close_database() {
  sqlite3_close(db);
  db = nullptr;
  guard_files(false);
}
