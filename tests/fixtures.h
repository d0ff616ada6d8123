// SPDX-License-Identifier: BSD-2-Clause
// Small databases and temporary folders for the tests.
#pragma once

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

// Creates a database at path with the table velkorn holding rows.
void make_database(const std::string &path, const std::vector<row> &rows);

// Runs sql on a new or existing database at path.
void run_sql(const std::string &path, const std::string &sql);

// Writes bytes to a file at path, replacing it.
void write_file(const std::string &path, const std::string &bytes);

// The whole content of the file at path.
std::string read_file(const std::string &path);

// The names in folder, sorted.
std::vector<std::string> folder_names(const std::string &folder);

// Seconds since the epoch of the given UTC date and time.
long long utc_epoch(int year, int month, int day, int hour, int minute);
