// SPDX-License-Identifier: BSD-2-Clause
// Small databases and files in temporary folders for the tests, and
// reading databases back.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

// A row of the table velkorn; a null year or text is stored as SQL NULL.
struct row {
  const char *year;
  int month;
  int day;
  const char *text;
};

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A fresh folder on a file system of its own of a given size (a tmpfs),
// mounted in a mount namespace that the test process takes for itself, so
// that no other process sees it; unmounted and removed with the object.
// Needs root.
class small_file_system {
 public:
  explicit small_file_system(long long bytes);
  ~small_file_system();
  small_file_system(const small_file_system &) = delete;
  small_file_system &operator=(const small_file_system &) = delete;
  // Whether it could be mounted, and if not, why.
  bool mounted(std::string *why) const;
  const std::string &path() const { return folder_.path(); }
  std::string operator/(const std::string &name) const { return folder_ / name; }

 private:
  temp_dir folder_;
  std::string why_not_;
};

// Creates a database at path with the table velkorn holding rows.
void make_database(const std::string &path, const std::vector<row> &rows);

// Runs sql on a new or existing database at path.
void run_sql(const std::string &path, const std::string &sql);

// The rows that sql gives on the database at path, opened read-only as
// velkorn opens it (SQLite applies any log beside it), each row a list of
// its columns with NULL as "NULL". A database that cannot be read fails
// the test, with SQLite's reason. With for_writing it is opened as a
// program that writes it opens it, which rolls back a hot journal first.
std::vector<std::vector<std::string>> read_rows(const std::string &path, const std::string &sql,
                                                bool for_writing = false);

// The table velkorn at path in the order stored, one "id year month/day
// text" line per row.
std::string stored_rows(const std::string &path);

// A connection to the database at path that has run sql and stays open
// while it lives: a writer that holds its lock or keeps its changes in
// the log.
struct writer {
  sqlite3 *handle = nullptr;
  writer(const std::string &path, const char *sql);
  writer(const writer &) = delete;
  writer &operator=(const writer &) = delete;
  void commit();
  ~writer();
};

// Writes a TSV file of count events on days all through the year, enough
// to keep an import busy.
void write_events(const std::string &path, int count);

// Writes bytes to a file at path, replacing it.
void write_file(const std::string &path, const std::string &bytes);

// The whole content of the file at path.
std::string read_file(const std::string &path);

// The names in folder, sorted.
std::vector<std::string> folder_names(const std::string &folder);

// Seconds since the epoch of the given UTC date and time.
long long utc_epoch(int year, int month, int day, int hour, int minute);
