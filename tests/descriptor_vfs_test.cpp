// SPDX-License-Identifier: BSD-2-Clause
#include "writing/descriptor_vfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

// SQLite requires of every VFS that a read past the end of the file fill
// the rest of its buffer with zeros, and say that it was short: the
// buffer may hold what an earlier read left there.
TEST(DescriptorVfs, AReadPastTheEndFillsTheRestWithZeros) {
  temp_dir dir;
  write_file(dir / "six", "abcdef");
  int fd = open((dir / "six").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  sqlite3 *db = nullptr;
  ASSERT_EQ(open_database_on(fd, &db), SQLITE_OK);
  sqlite3_file *file = nullptr;
  ASSERT_EQ(sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file), SQLITE_OK);
  struct {
    const char *name;
    int offset, amount;
    std::string read;
    int rc;
  } cases[] = {
      {"within the file", 1, 4, "bcde", SQLITE_OK},
      {"to its end", 2, 4, "cdef", SQLITE_OK},
      {"partly past its end", 4, 6, std::string("ef\0\0\0\0", 6), SQLITE_IOERR_SHORT_READ},
      {"wholly past its end", 10, 4, std::string(4, '\0'), SQLITE_IOERR_SHORT_READ},
  };
  for (const auto &c : cases) {
    std::string buffer(c.amount, 'x');
    EXPECT_EQ(file->pMethods->xRead(file, buffer.data(), c.amount, c.offset), c.rc) << c.name;
    EXPECT_EQ(buffer, c.read) << c.name;
  }
  sqlite3_close(db);
  close(fd);
}

}  // namespace
