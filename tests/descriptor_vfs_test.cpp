// SPDX-License-Identifier: BSD-2-Clause
#include "writing/descriptor_vfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "fixtures.h"

namespace {

// Runs sql on db; "" on success, else SQLite's message.
std::string exec(sqlite3 *db, const std::string &sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return "";
  return sqlite3_errmsg(db);
}

// The first column of the first row of sql on the database at path.
std::string query(const std::string &path, const std::string &sql) {
  std::vector<std::vector<std::string>> rows = read_rows(path, sql);
  return rows.empty() ? "" : rows[0][0];
}

// Creates the file at path and runs sql on a connection onto its
// descriptor; "" when the file, the statements and the close succeed,
// else what failed.
std::string build_on_new_file(const std::string &path, const std::string &sql) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return "cannot create " + path;
  sqlite3 *db = nullptr;
  std::string failed = open_database_on(fd, &db) == SQLITE_OK ? exec(db, sql) : "cannot open";
  if (sqlite3_close(db) != SQLITE_OK && failed.empty()) failed = "cannot close";
  close(fd);
  return failed;
}

TEST(DescriptorVfs, WritesTheDatabaseIntoTheDescriptorAndNothingBesideIt) {
  temp_dir dir;
  EXPECT_EQ(build_on_new_file(dir / "made.db",
                              "PRAGMA journal_mode=OFF; BEGIN; CREATE TABLE t (x TEXT);"
                              "INSERT INTO t VALUES ('first'), ('second'); COMMIT"),
            "");
  EXPECT_EQ(query(dir / "made.db", "SELECT group_concat(x) FROM t"), "first,second");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"made.db"});
}

TEST(DescriptorVfs, SortsALargeIndexThroughTemporaryFiles) {
  temp_dir dir;
  // A cache of 64 KiB makes the index's sort spill to temporary files.
  EXPECT_EQ(build_on_new_file(dir / "big.db",
                              "PRAGMA journal_mode=OFF; PRAGMA cache_size=-64; BEGIN;"
                              "CREATE TABLE t (x TEXT);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 20000) INSERT INTO t SELECT hex(randomblob(40)) FROM n;"
                              "CREATE INDEX t_x ON t (x); COMMIT"),
            "");
  EXPECT_EQ(query(dir / "big.db", "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query(dir / "big.db", "SELECT count(*) FROM t INDEXED BY t_x WHERE x > ''"), "20000");
}

TEST(DescriptorVfs, ReportsTheSystemsReasonForAFailedWrite) {
  temp_dir dir;
  write_file(dir / "read-only.db", "");
  int fd = open((dir / "read-only.db").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  sqlite3 *db = nullptr;
  ASSERT_EQ(open_database_on(fd, &db), SQLITE_OK);
  EXPECT_NE(exec(db, "PRAGMA journal_mode=OFF; CREATE TABLE t (x)"), "");
  EXPECT_EQ(descriptor_errno(), EBADF);
  sqlite3_close(db);
  close(fd);
}

}  // namespace
