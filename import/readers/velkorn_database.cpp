// SPDX-License-Identifier: BSD-2-Clause
// A velkorn database may come from anywhere, so it is read as hostile.
// Its bytes are read into memory like any input's and opened there,
// read-only: SQLite opens, locks and writes no file for it, so no log or
// device beside it can stall or change anything. The connection is
// defensive, trusts no function that the schema names, runs no view or
// trigger and loads no extension. Only a plain table is read, and none of
// its columns is computed as it is read; no value may be longer than the
// file. A damaged or crafted file can still share its pages, so that a
// read walks the same pages or yields the same rows over and over (SQLite
// itself finds pages linked in a loop): the read stops once SQLite has
// fetched kFetchesPerPage times as many pages as the file holds, or the
// rows or their text outgrow what its bytes can hold. So its time and
// memory stay linear in its size.
#include "readers/velkorn_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "dates.h"
#include "failure.h"
#include "sqlite_settings.h"
#include "text_rules.h"
#include "velkorn_table.h"

namespace {

struct closer {
  void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct finalizer {
  void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using connection = std::unique_ptr<sqlite3, closer>;
using statement = std::unique_ptr<sqlite3_stmt, finalizer>;

// The smallest page SQLite makes, and the largest.
constexpr std::int64_t kSmallestPage = 512, kLargestPage = 65536;
// How often a read may fetch each page of the file: a plain read of the
// table fetches each page about once.
constexpr std::int64_t kFetchesPerPage = 4;
// Fetches allowed besides, for the schema and a file of a page or two.
constexpr std::int64_t kFetchesBesides = 100;
// The fewest bytes of the file a row takes: its cell's pointer, sizes and
// rowid, and a record header of five columns.
constexpr std::int64_t kSmallestRow = 8;
// How many bytes of year and text a byte of the file may give: a year
// stored as a number (1969 in two bytes) reads as more.
constexpr std::int64_t kTextPerByte = 3;
// The longest value any file may hold, however small: room for the
// statements of this reader.
constexpr std::int64_t kLongestValueBesides = 64 * 1024;
// The most of a value that a message quotes.
constexpr std::size_t kQuoted = 40;

const char *const kDamaged = "the database is damaged: it reads as more than its size can hold";

// The header of a rollback journal that holds a write: once the write is
// done, the journal is removed, emptied or its header zeroed.
constexpr std::string_view kJournalHeader("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

// Whether the regular file at path begins with head. Opened without
// waiting, so that a FIFO cannot stall the import.
bool file_begins_with(const std::string &path, std::string_view head) {
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  std::string start(head.size(), '\0');
  bool begins = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                pread(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
                start == head;
  close(fd);
  return begins;
}

// Whether the file named name is the whole database: SQLite keeps the
// changes of a write that is under way or was cut short in a -journal or
// a -wal beside it, which only a program that writes the file may settle.
// False with the reason in *why.
bool is_whole_database(const std::string &name, std::string *why) {
  if (name == "-") return true;
  struct stat st;
  std::string wal = name + "-wal", journal = name + "-journal";
  if (stat(wal.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    return fail(why, wal +
                         " may hold changes that are not in it; they must be checkpointed by a "
                         "program that can write the file");
  if (file_begins_with(journal, kJournalHeader))
    return fail(why, journal +
                         " holds an unfinished write; it must be rolled back by a program "
                         "that can write the file");
  return true;
}

// Lets SQLite read a database that was in WAL mode from its file alone,
// as is_whole_database allowed: the header's read and write versions say
// 2 for WAL, which a database in memory cannot use.
void read_without_wal(std::string *bytes) {
  for (std::size_t at : {18, 19})
    if (bytes->size() > at && (*bytes)[at] == 2) (*bytes)[at] = 1;
}

// Turns off what a file of unknown origin could use against its reader,
// and bounds its values by its size.
void harden(sqlite3 *db, std::int64_t size) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  std::int64_t longest = std::max(size, kLongestValueBesides);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH,
                static_cast<int>(std::min<std::int64_t>(longest, INT32_MAX)));
  sqlite3_exec(db, "PRAGMA temp_store = MEMORY; PRAGMA cell_size_check = ON", nullptr, nullptr,
               nullptr);
}

// Opens the database whose file bytes holds, read-only, into *db; bytes
// must outlive it. False with SQLite's reason in *why.
bool open_image(std::string *bytes, connection *db, std::string *why) {
  configure_sqlite_for_one_thread();
  sqlite3 *opened = nullptr;
  int rc = sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE, nullptr);
  db->reset(opened);
  if (rc != SQLITE_OK) return fail(why, opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc));
  auto size = static_cast<std::int64_t>(bytes->size());
  harden(opened, size);
  rc = sqlite3_deserialize(opened, "main", reinterpret_cast<unsigned char *>(bytes->data()), size,
                           size, SQLITE_DESERIALIZE_READONLY);
  return rc == SQLITE_OK || fail(why, sqlite3_errmsg(opened));
}

// Why the last call on db failed: SQLite's reason, or kDamaged where the
// read was stopped for fetching too many pages.
std::string reason_of(sqlite3 *db) {
  return sqlite3_errcode(db) == SQLITE_INTERRUPT ? kDamaged : sqlite3_errmsg(db);
}

// Prepares sql on db into *st; false with the reason in *why.
bool prepare(sqlite3 *db, const std::string &sql, statement *st, std::string *why) {
  sqlite3_stmt *prepared = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &prepared, nullptr);
  st->reset(prepared);
  return rc == SQLITE_OK || fail(why, reason_of(db));
}

// The text of column i of st's row ("" for NULL).
std::string_view text_of(sqlite3_stmt *st, int i) {
  const unsigned char *text = sqlite3_column_text(st, i);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char *>(text),
          static_cast<std::size_t>(sqlite3_column_bytes(st, i))};
}

// Whether velkorn finds velkorn as a plain table, not a view or a virtual
// table; false with the reason in *why.
bool is_plain_table(sqlite3 *db, std::string *why) {
  statement st;
  if (!prepare(db,
               "SELECT type FROM pragma_table_list "
               "WHERE schema = 'main' AND name = 'velkorn' COLLATE NOCASE",
               &st, why))
    return false;
  int rc = sqlite3_step(st.get());
  if (rc == SQLITE_DONE) return fail(why, "no table velkorn");
  if (rc != SQLITE_ROW) return fail(why, reason_of(db));
  std::string type(text_of(st.get(), 0));
  if (type == "table") return true;
  return fail(why, "velkorn is " + std::string(type == "view" ? "a view" : "a " + type + " table") +
                       ", not a plain table");
}

// The names of the table's columns, in the order SELECT * gives them;
// false with the reason in *why when a column is computed as it is read.
bool column_names(sqlite3 *db, std::vector<std::string> *names, std::string *why) {
  statement st;
  if (!prepare(db, "SELECT name, hidden FROM pragma_table_xinfo('velkorn', 'main')", &st, why))
    return false;
  constexpr int kGeneratedVirtual = 2;  // table_xinfo's hidden for a column computed when read
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    names->emplace_back(text_of(st.get(), 0));
    if (sqlite3_column_int(st.get(), 1) == kGeneratedVirtual)
      return fail(why, "column " + names->back() +
                           " of table velkorn is computed as it is read (GENERATED ... VIRTUAL)");
  }
  if (rc != SQLITE_DONE) return fail(why, reason_of(db));
  if (names->size() < static_cast<std::size_t>(kColumnCount))
    return fail(why, "table velkorn has fewer than five columns");
  return true;
}

// name as an SQL identifier.
std::string quoted_name(const std::string &name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// An expression giving which of 1 to last the column named column equals
// as velkorn's day query compares it ("month=7"), or 0 for none.
std::string matched_number(const char *column, int last) {
  std::string sql = "CASE";
  for (int n = 1; n <= last; n++)
    sql += " WHEN " + std::string(column) + "=" + std::to_string(n) + " THEN " + std::to_string(n);
  return sql + " ELSE 0 END";
}

// The query of every row: the year, the text, the month and day as
// stored and the month and day that velkorn shows the row on.
std::string rows_query(const std::vector<std::string> &names) {
  return "SELECT " + quoted_name(names[kYearColumn]) + ", " + quoted_name(names[kTextColumn]) +
         ", month, day, " + matched_number("month", 12) + ", " + matched_number("day", 31) +
         " FROM main.velkorn";
}

enum column { kYear, kText, kMonth, kDay, kMonthMatched, kDayMatched };

// A value for a message: "'13'", or "NULL"; cut short at a line break
// or a NUL, and after kQuoted bytes.
std::string shown_value(sqlite3_stmt *st, int i) {
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return "NULL";
  std::string_view text = text_of(st, i);
  std::size_t end = std::min(text.find_first_of(std::string_view("\r\n\0", 3)), kQuoted);
  return "'" + std::string(text.substr(0, end)) + (end < text.size() ? "...'" : "'");
}

// Checks the year and the text of st's row: neither NULL nor holding a
// NUL byte, which would end it early in velkorn; false with the reason.
bool check_texts(sqlite3_stmt *st, std::string *why) {
  for (auto [i, what] : {std::pair{kYear, "year"}, std::pair{kText, "text"}}) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return fail(why, std::string(what) + " is NULL");
    if (text_of(st, i).find('\0') != std::string_view::npos)
      return fail(why, std::string(what) + " contains a NUL byte");
  }
  return true;
}

// Appends the event of st's row; false with the reason in *why when the
// row is not one velkorn shows on a day.
bool add_row(sqlite3_stmt *st, event_list *events, std::string *why) {
  if (!check_texts(st, why)) return false;
  int month = sqlite3_column_int(st, kMonthMatched);
  if (month == 0) return fail(why, "month " + shown_value(st, kMonth) + " is not 1 to 12");
  int day = sqlite3_column_int(st, kDayMatched);
  if (!valid_date(month, day))
    return fail(why,
                "day " + shown_value(st, kDay) + " is not a day of month " + std::to_string(month));
  events->add(one_line(text_of(st, kYear)), month, day, one_line(text_of(st, kText)));
  return true;
}

// The pages of the database file bytes, by the page size its header
// gives; SQLite refuses a file whose page size is none it makes.
std::int64_t pages_of(const std::string &bytes) {
  constexpr std::size_t kPageSizeAt = 16;
  std::int64_t page = kSmallestPage;
  if (bytes.size() >= kPageSizeAt + 2) {
    auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::int64_t given = byte(kPageSizeAt) << 8 | byte(kPageSizeAt + 1);
    page = given == 1 ? kLargestPage : std::max(given, kSmallestPage);
  }
  return static_cast<std::int64_t>(bytes.size()) / page + 1;
}

// What a read may cost, for a file of size bytes.
struct read_budget {
  sqlite3 *db;
  std::int64_t fetches, rows, text;
};

// The progress handler: 1 to stop the read once SQLite has fetched more
// pages than the budget allows.
int fetched_too_much(void *budget) {
  auto *b = static_cast<read_budget *>(budget);
  int hits = 0, misses = 0, highest = 0;
  sqlite3_db_status(b->db, SQLITE_DBSTATUS_CACHE_HIT, &hits, &highest, 0);
  sqlite3_db_status(b->db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
  return static_cast<std::int64_t>(hits) + misses > b->fetches;
}

// Reads every row of the table into found; false with "row N: reason" or
// the reason for the whole file in *why.
bool read_rows(sqlite3 *db, const std::string &query, read_budget *budget, found_events *found,
               std::string *why) {
  statement st;
  if (!prepare(db, query, &st, why)) return false;
  std::size_t first_byte = found->events.bytes.size();
  std::int64_t rows = 0;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    rows++;
    std::string reason;
    if (!add_row(st.get(), &found->events, &reason))
      return fail(why, "row " + std::to_string(rows) + ": " + reason);
    auto text = static_cast<std::int64_t>(found->events.bytes.size() - first_byte);
    if (rows > budget->rows || text > budget->text) return fail(why, kDamaged);
  }
  return rc == SQLITE_DONE || fail(why, reason_of(db));
}

// Reads the table velkorn from the database whose file bytes holds.
bool read_table(std::string *bytes, found_events *found, std::string *why) {
  read_without_wal(bytes);
  connection db;
  if (!open_image(bytes, &db, why)) return false;
  auto size = static_cast<std::int64_t>(bytes->size());
  read_budget budget{db.get(), kFetchesPerPage * pages_of(*bytes) + kFetchesBesides,
                     size / kSmallestRow, kTextPerByte * size};
  sqlite3_progress_handler(db.get(), 100, fetched_too_much, &budget);
  std::vector<std::string> names;
  if (!is_plain_table(db.get(), why) || !column_names(db.get(), &names, why)) return false;
  return read_rows(db.get(), rows_query(names), &budget, found, why);
}

}  // namespace

bool read_velkorn_database(const input &input, found_events *found, std::string *err) {
  std::string why;
  if (!is_whole_database(input.name, &why)) return fail_at(err, input.name, 0, why);
  std::string bytes = read_whole(input.in);
  if (!read_table(&bytes, found, &why)) return fail_at(err, input.name, 0, why);
  return true;
}
