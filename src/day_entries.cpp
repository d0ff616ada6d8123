// SPDX-License-Identifier: BSD-2-Clause
#include "day_entries.h"

#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>

#include "terminal_safe.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

int rnd = 0;
sqlite3 *db = nullptr;
std::deque<event> events;

namespace {

// Why cb stopped the query; null while it has not.
const char *row_error = nullptr;

// The bytes that events holds, counted against the run's memory limit.
std::size_t held_bytes = 0;

// What an entry of a text of desc_length and a year of year_length
// bytes holds in memory: the record, and the heap blocks of the strings
// that do not fit in it.
std::size_t bytes_of(std::size_t desc_length, std::size_t year_length) {
  static const std::size_t kInline = std::string().capacity();
  auto heap = [](std::size_t length) { return length > kInline ? heap_block(length + 1) : 0; };
  return sizeof(event) + heap(desc_length) + heap(year_length);
}

}  // namespace

bool open_database(const char *path, std::string *err) {
  return open_untrusted_database(path, &db, err);
}

// Whether the run may hold an entry of a text of desc_length and a year of
// year_length bytes beside those held already; sets SQLite's share to
// what is left. False with row_error set if not.
bool room_for(std::size_t desc_length, std::size_t year_length) {
  set_held_bytes(held_bytes + bytes_of(desc_length, year_length));
  if (within_memory_limit()) return true;
  row_error = "out of memory";
  return false;
}

// The lengths are asked before the texts: SQLite tells the length of a
// blob without making it into text, and of a blob of zeros that it has
// not made yet, so that such a value too large for the limit is refused
// before it takes any memory. They are asked again once the texts are
// made, for a blob made into text in a UTF-16 database changes its
// length. The entry is counted before the copy is made: SQLite holds the
// row's values until cb returns, and a text of hundreds of megabytes must
// not be held twice.
int cb(sqlite3_stmt *row) {
  if (sqlite3_column_count(row) < kColumnCount) {
    row_error = "table velkorn has fewer than five columns";
    return 1;
  }
  auto length = [row](int column) {
    return static_cast<std::size_t>(sqlite3_column_bytes(row, column));
  };
  if (!room_for(length(kTextColumn), length(kYearColumn))) return 1;
  // Null for SQL NULL, which is shown as an empty text, and where SQLite
  // ran out of memory making the text.
  auto year = reinterpret_cast<const char *>(sqlite3_column_text(row, kYearColumn));
  auto desc = reinterpret_cast<const char *>(sqlite3_column_text(row, kTextColumn));
  std::size_t year_length = length(kYearColumn), desc_length = length(kTextColumn);
  if ((year == nullptr && year_length > 0) || (desc == nullptr && desc_length > 0)) {
    row_error = "out of memory";
    return 1;
  }
  if (!room_for(desc_length, year_length)) return 1;
  try {
    events.push_back({std::string(desc != nullptr ? desc : "", desc_length),
                      std::string(year != nullptr ? year : "", year_length)});
  } catch (const std::bad_alloc &) {
    row_error = "out of memory";
    return 1;
  }
  held_bytes += bytes_of(desc_length, year_length);
  return 0;
}

namespace {

// The day query's statement, for the day and month that query_day was
// given.
char day_sql[256];

// One read of today's rows from connection into events, each row handed
// to cb as SQLite steps to it. Returns false and fills *err if the query
// failed.
bool read_day(sqlite3 *connection, std::string *err) {
  events.clear();
  held_bytes = 0;
  set_held_bytes(0);
  row_error = nullptr;
  sqlite3_stmt *statement = nullptr;
  int rc = sqlite3_prepare_v2(connection, day_sql, -1, &statement, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW)
    rc = cb(statement) == 0 ? SQLITE_OK : SQLITE_ABORT;
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  if (rc != SQLITE_OK)
    *err = row_error != nullptr ? row_error
                                : why_query_failed(connection, rc, sqlite3_errmsg(connection));
  sqlite3_finalize(statement);
  return rc == SQLITE_OK;
}

}  // namespace

bool query_day(int day, int month, std::string *err) {
  std::snprintf(day_sql, sizeof day_sql, "SELECT * FROM velkorn WHERE day=%d AND month=%d", day,
                month);
  return read_one_state(&db, read_day, err);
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

// Writes text as it is stored, or made safe for a terminal written in
// the character set *shown. Returns false if the write failed.
bool write_text(FILE *out, const std::string &text, const std::optional<charset> &shown) {
  if (shown) return write_terminal_safe(out, text, *shown);
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Writes "YEAR - TEXT\n". Returns false if the write failed.
bool print_entry(FILE *out, const event &e, const std::optional<charset> &shown) {
  return write_text(out, e.year, shown) && std::fputs(" - ", out) != EOF &&
         write_text(out, e.desc, shown) && std::fputc('\n', out) != EOF;
}

// The character set in which out shows text when it is a terminal; none
// when it is not, and the text goes out as it is.
std::optional<charset> shown_as(FILE *out) {
  if (!is_terminal(out)) return std::nullopt;
  return terminal_charset();
}

}  // namespace

bool print_all(FILE *out) {
  std::optional<charset> shown = shown_as(out);
  for (const event &e : events)
    if (!print_entry(out, e, shown)) return false;
  return true;
}

std::size_t random_index(std::size_t count, unsigned seed) {
  std::srand(seed);
  return static_cast<std::size_t>(std::rand()) % count;
}

bool print_random(FILE *out) {
  if (events.empty()) return true;
  auto seed = static_cast<unsigned>(std::time(nullptr));
  return print_entry(out, events[random_index(events.size(), seed)], shown_as(out));
}

void close_database() {
  close_untrusted_database(db);
  db = nullptr;
}
