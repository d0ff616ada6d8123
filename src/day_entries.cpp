// SPDX-License-Identifier: BSD-2-Clause
#include "day_entries.h"

#include <cstdlib>
#include <ctime>
#include <new>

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

// What an entry holds in memory: the record, and what each string holds
// beyond its own object, with the allocator's share.
std::size_t bytes_of(const event &e) {
  static const std::size_t kInline = std::string().capacity();
  auto heap = [](const std::string &s) { return s.capacity() > kInline ? s.capacity() + 17 : 0; };
  return sizeof(event) + heap(e.desc) + heap(e.year);
}

}  // namespace

bool open_database(const char *path, std::string *err) {
  return open_untrusted_database(path, &db, err);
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
  held_bytes += bytes_of(events.back());
  if (!within_memory_limit(held_bytes)) {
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
  held_bytes = 0;
  within_memory_limit(0);
  row_error = nullptr;
  char *errmsg = nullptr;
  int rc = sqlite3_exec(db, sql, cb, nullptr, &errmsg);
  if (rc != SQLITE_OK) *err = row_error != nullptr ? row_error : why_query_failed(db, rc, errmsg);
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
  close_untrusted_database(db);
  db = nullptr;
}
