// SPDX-License-Identifier: BSD-2-Clause
#include "day_entries.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>

#include "velkorn_table.h"

int rnd = 0;
sqlite3 *db = nullptr;
std::deque<event> events;

namespace {

// Why cb stopped the query; null while it has not.
const char *row_error = nullptr;

// Above this much memory in use, SQLite reuses cached pages' memory
// rather than take more.
constexpr sqlite3_int64 kPageCacheBytes = 64 * 1024;

// How long a run waits for a writer that holds a lock, in milliseconds.
constexpr int kBusyTimeoutMs = 5000;

// How long the day query may run. A file can hold a view whose rows never
// end; a real chronology of millions of rows is read in well under a second.
constexpr auto kQueryTimeLimit = std::chrono::seconds(10);
std::chrono::steady_clock::time_point query_deadline;

// Progress handler: stops the query once it has run past its deadline.
int past_deadline(void *) { return std::chrono::steady_clock::now() > query_deadline; }

// Turns off what a file of unknown origin could use against its reader:
// schema-borne functions and views, writes to the schema, extensions and
// memory-mapped reads (which turn I/O errors into signals).
void harden_connection() {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_int64 no_mmap = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &no_mmap);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_progress_handler(db, 100000, past_deadline, nullptr);
}

// A run reads each page once and ends, so memory that SQLite would hold
// for reuse (lookaside slots, a bulk page cache, a cache of every page
// read) only costs page faults. Takes effect only before SQLite starts.
void configure_for_one_query() {
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_soft_heap_limit64(kPageCacheBytes);
}

}  // namespace

bool open_database(const char *path, std::string *err) {
  // SQLite would wait forever on a FIFO, and reports a directory as an
  // I/O error; neither can hold a database.
  struct stat st;
  if (stat(path, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    *err = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    return false;
  }
  configure_for_one_query();
  int rc = sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
  if (db == nullptr || rc != SQLITE_OK) {
    *err = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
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
  return 0;
}

bool query_day(int day, int month, std::string *err) {
  char sql[256];
  std::snprintf(sql, sizeof sql,
                "SELECT * FROM velkorn WHERE day=%d AND month=%d", day, month);
  events.clear();
  row_error = nullptr;
  char *errmsg = nullptr;
  query_deadline = std::chrono::steady_clock::now() + kQueryTimeLimit;
  int rc = sqlite3_exec(db, sql, cb, nullptr, &errmsg);
  if (rc != SQLITE_OK) {
    if (row_error != nullptr)
      *err = row_error;
    else if (rc == SQLITE_INTERRUPT)
      *err = "query ran longer than " + std::to_string(kQueryTimeLimit.count()) + " seconds";
    else if (errmsg != nullptr)
      *err = errmsg;
    else
      *err = sqlite3_errstr(rc);
  }
  sqlite3_free(errmsg);
  return rc == SQLITE_OK;
}

bool query_today(std::string *err) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    *err = "cannot read the local date";
    return false;
  }
  return query_day(local.tm_mday, local.tm_mon + 1, err);
}

namespace {

// Writes "YEAR - TEXT\n". Returns false if the write failed.
bool print_entry(FILE *out, const event &e) {
  return std::fwrite(e.year.data(), 1, e.year.size(), out) == e.year.size() &&
         std::fputs(" - ", out) != EOF &&
         std::fwrite(e.desc.data(), 1, e.desc.size(), out) == e.desc.size() &&
         std::fputc('\n', out) != EOF;
}

}  // namespace

bool print_all(FILE *out) {
  for (const event &e : events)
    if (!print_entry(out, e)) return false;
  return true;
}

std::size_t random_index(std::size_t count, unsigned seed) {
  std::srand(seed);
  return static_cast<std::size_t>(std::rand()) % count;
}

bool print_random(FILE *out) {
  if (events.empty()) return true;
  auto seed = static_cast<unsigned>(std::time(nullptr));
  return print_entry(out, events[random_index(events.size(), seed)]);
}

void close_database() {
  sqlite3_close(db);
  db = nullptr;
}
