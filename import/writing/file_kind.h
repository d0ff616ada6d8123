// SPDX-License-Identifier: BSD-2-Clause
// Judging what the importer's DATABASE and inputs are before it touches
// anything, so that swapped arguments or a device never lose a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// What stands at DATABASE now, as far as replacing it goes.
struct database_target {
  bool exists = false;    // something (a file, or a symbolic link) has the name
  bool is_link = false;   // the name is a symbolic link
  bool has_file = false;  // it is (or points to) a file that may be replaced
  dev_t dev = 0;          // that file's device and inode, to see it is still there
  ino_t ino = 0;
  mode_t mode = 0;  // its permission bits and owner, kept by a replacement
  uid_t uid = 0;
  gid_t gid = 0;
};

// Whether the import may write DATABASE at path: nothing is there (and no
// log of an earlier database of that name, which SQLite would apply to
// the new file), or, when replace is set, an SQLite database or an empty
// file, followed through a symbolic link. Fills *target; false with one
// line naming path as typed in *err.
bool check_database(const std::string &path, bool replace, database_target *target,
                    std::string *err);

// Refuses a -journal or -wal beside path where no database of its own is
// (nothing, or a symbolic link, whose database keeps its logs beside the
// file it points to): they may hold the last changes of one that was
// moved away, and SQLite would apply them to a new file at path. False
// with the reason in *err.
bool check_no_orphan_logs(const std::string &path, std::string *err);

// Whether file may be read as an input of an import into database: it is
// not database itself (a name of it, a link to it). What cannot be opened
// is left to the reader to report. False with the reason in *err.
bool check_input(const std::string &file, const std::string &database, std::string *err);

// How many bytes at a file's start tell whether it is an SQLite database.
constexpr std::size_t kSqliteHeaderSize = 16;
// Those bytes: "SQLite format 3" and a NUL.
constexpr std::string_view kSqliteHeader("SQLite format 3", kSqliteHeaderSize);

// Whether start, the first bytes of a file, are an SQLite database's
// header: "SQLite format 3" and a NUL.
bool is_sqlite_header(std::string_view start);

// What follows DATABASE's name when it is there and -f was not given.
const char *const kExists = "exists (use -f to replace it)";
