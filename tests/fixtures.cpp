// SPDX-License-Identifier: BSD-2-Clause
#include "fixtures.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "velkorn_table.h"

// mkdtemp fills in the trailing XXXXXX in place and creates the folder with owner-only
// permissions, so pattern must be a writable buffer. Failure throws, so a temp_dir never exists
// without its folder.
temp_dir::temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkorn-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

// The error_code overload never throws from the destructor; a folder already gone or partly
// unremovable is left as it is.
temp_dir::~temp_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

small_file_system::small_file_system(long long bytes) {
  // Being static, the unshare and the private remount run once per process, and their result is
  // reused by every later object. Making / recursively private keeps the tmpfs mount from
  // propagating out of the new namespace.
  static const std::string own_namespace = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot take a mount namespace of its own (needs root): ") +
             std::strerror(errno);
    return "";
  }();
  why_not_ = own_namespace;
  std::string size = "size=" + std::to_string(bytes);
  // Mounts over the temp_dir's own folder with an option such as "size=1048576" for 1048576 bytes.
  // A failure keeps the errno text, so callers can skip instead of failing.
  if (why_not_.empty() &&
      mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0)
    why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

// A detached unmount succeeds even while a file inside is still open. Members are destroyed after
// this body, so folder_'s remove_all then finds the underlying empty folder.
small_file_system::~small_file_system() {
  if (why_not_.empty()) umount2(folder_.path().c_str(), MNT_DETACH);
}

// why is written only on failure, so it must point to a string.
bool small_file_system::mounted(std::string *why) const {
  if (!why_not_.empty()) *why = why_not_;
  return why_not_.empty();
}

// sqlite3_exec runs every statement in sql in turn. Its message is copied before sqlite3_free
// releases it, and the handle is closed before the last assertion can return.
void run_sql(const std::string &path, const std::string &sql) {
  sqlite3 *handle = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK) << path;
  char *err = nullptr;
  int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &err);
  std::string reason = err != nullptr ? err : "";
  sqlite3_free(err);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << reason;
}

void make_database(const std::string &path, const std::vector<row> &rows) {
  std::ostringstream sql;
  // One transaction, not one per row, each waiting for the disk.
  sql << "BEGIN;\n" << kCreateTable << ";\n";
  for (const row &r : rows) {
    // Makes an SQL literal by doubling each single quote, so it's becomes 'it''s'; a null pointer
    // becomes an unquoted NULL. Month and day are streamed as plain numbers.
    auto quote = [](const char *s) {
      if (s == nullptr) return std::string("NULL");
      std::string q = "'";
      for (const char *p = s; *p != '\0'; ++p) q += *p == '\'' ? "''" : std::string(1, *p);
      return q + "'";
    };
    sql << "INSERT INTO velkorn (year, month, day, text) VALUES (" << quote(r.year) << ", "
        << r.month << ", " << r.day << ", " << quote(r.text) << ");\n";
  }
  sql << "COMMIT;\n";
  run_sql(path, sql.str());
}

// Without SQLITE_OPEN_CREATE a missing file fails instead of being created.
std::vector<std::vector<std::string>> read_rows(const std::string &path, const std::string &sql,
                                                bool for_writing) {
  std::vector<std::vector<std::string>> rows;
  sqlite3 *handle = nullptr;
  char *err = nullptr;
  sqlite3_open_v2(path.c_str(), &handle, for_writing ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                  nullptr);
  int rc = sqlite3_exec(
      handle, sql.c_str(),
      [](void *out, int count, char **values, char **) {
        std::vector<std::string> columns;
        // A NULL column comes back as a null pointer and is stored as "NULL"; returning 0 lets
        // exec go on to the next row.
        for (int i = 0; i < count; i++) columns.push_back(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::vector<std::string>> *>(out)->push_back(columns);
        return 0;
      },
      &rows, &err);
  // When exec leaves no message, the handle's last error supplies the reason. ADD_FAILURE is not
  // fatal, so the rows read before the error are still returned.
  std::string reason = err != nullptr ? err : sqlite3_errmsg(handle);
  sqlite3_free(err);
  sqlite3_close(handle);
  if (rc != SQLITE_OK) ADD_FAILURE() << path << ": " << sql << ": " << reason;
  return rows;
}

// Month and day are joined in SQL, so a row with id 1, year "2000", month 3 and day 5 gives the
// line "1 2000 3/5 today".
std::string stored_rows(const std::string &path) {
  std::string lines;
  for (const auto &r : read_rows(path,
                                 "SELECT id, year, month || '/' || day, text "
                                 "FROM velkorn ORDER BY rowid"))
    lines += r[0] + " " + r[1] + " " + r[2] + " " + r[3] + "\n";
  return lines;
}

// A writer that did not take its lock or write its rows would let a case
// pass without what it tests.
writer::writer(const std::string &path, const char *sql) {
  if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK ||
      sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    ADD_FAILURE() << path << ": " << sql << ": " << sqlite3_errmsg(handle);
}

// Ends the transaction that the constructor's sql began; a failure is recorded without stopping
// the test.
void writer::commit() {
  if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    ADD_FAILURE() << "COMMIT: " << sqlite3_errmsg(handle);
}

// Closing a connection whose transaction was never committed lets SQLite roll it back.
writer::~writer() { sqlite3_close(handle); }

// Years cycle through 1000–1999, months 1–12 and days 1–28, so every day is valid in every month;
// i = 13 gives 1013, 2, 14.
void write_events(const std::string &path, int count) {
  std::ofstream out(path);
  for (int i = 0; i < count; i++)
    out << 1000 + i % 1000 << '\t' << 1 + i % 12 << '\t' << 1 + i % 28 << "\tEvent number " << i
        << " of a long import\n";
}

// Binary mode writes the bytes, NULs included, exactly as given, and trunc drops any longer old
// content.
void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Binary mode returns the bytes unchanged; the whole file is read through its stream buffer.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// directory_iterator gives no fixed order, so the names are sorted before tests compare them. A
// missing folder throws.
std::vector<std::string> folder_names(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// tm_year counts from 1900 and tm_mon from 0. timegm reads the fields as UTC whatever the local
// time zone.
long long utc_epoch(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return static_cast<long long>(timegm(&t));
}
