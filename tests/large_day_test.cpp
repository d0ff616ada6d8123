// SPDX-License-Identifier: BSD-2-Clause
// Days of very many entries print whole, within velkorn's memory limit,
// also where a view sorts them. They are read in the test's own process,
// where no clock runs: a busy machine makes them slower, never wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "day_entries.h"
#include "fixtures.h"
#include "in_process.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

namespace {

// Reads 5 March from the database that sql makes, as velkorn's run reads
// it, and checks that it succeeded within the memory limit; returns what
// the run would print, as written to a file.
std::string printed_on_march_5(const temp_dir &dir, const std::string &sql) {
  run_sql(dir / "day.db", sql);
  count_sqlite_memory();
  std::string err;
  EXPECT_TRUE(open_database((dir / "day.db").c_str(), &err)) << err;
  EXPECT_TRUE(query_day(5, 3, &err)) << err;
  close_database();
  FILE *out = std::fopen((dir / "out").c_str(), "w");
  EXPECT_TRUE(out != nullptr && print_all(out));
  if (out != nullptr) std::fclose(out);
  forget_entries();
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own memory counts as the process's
  EXPECT_LT(peak_rss_kib(), kMemoryLimit / 1024);
#endif
  return read_file(dir / "out");
}

// The memory limit leaves room for real days: a million entries of about
// a hundred bytes each are all printed.
TEST(LargeDay, AMillionEntriesPrintWhole) {
  temp_dir dir;
  std::string out = printed_on_march_5(
      dir, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; " + std::string(kCreateTable) +
               "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
               "WHERE i < 1000000) INSERT INTO velkorn (year, month, day, text) "
               "SELECT 1000 + i % 1000, 3, 5, printf('entry %07d %.*c', i, 80, '.') FROM n");
  const std::string dots(80, '.');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1000000);
  const std::string first = "1001 - entry 0000001 " + dots + "\n";
  const std::string last = "1000 - entry 1000000 " + dots + "\n";
  EXPECT_EQ(out.size(), 1000000 * first.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

// A view that sorts its rows as they are read, more of them than SQLite's
// page cache holds: the sort's temporary data stays in memory (the guard
// on SQLite's files refuses temporary files), and the day prints whole.
TEST(LargeDay, AViewThatSortsMoreThanTheCacheHoldsPrintsWhole) {
  temp_dir dir;
  std::string out = printed_on_march_5(
      dir,
      "CREATE VIEW velkorn AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
      "FROM n WHERE i < 200000) SELECT i AS id, 200001 - i AS year, 3 AS month, 5 AS day, "
      "printf('entry %.*c', 60, '.') AS text FROM n ORDER BY year");
  const std::string entry = " - entry " + std::string(60, '.') + "\n";
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 200000);
  EXPECT_EQ(out.substr(0, 2 * entry.size() + 2), "1" + entry + "2" + entry);
  const std::string last = "200000" + entry;
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), last.size())), last);
}

}  // namespace
