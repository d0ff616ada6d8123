// SPDX-License-Identifier: BSD-2-Clause
// Days of very many entries print whole, within velkorn's memory limit,
// also where a view sorts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

namespace {

// Runs velkorn on 5 March on the database that sql makes, with its output
// to a file, and checks that it succeeded; returns what it printed.
std::string printed_on_march_5(const temp_dir &dir, const std::string &sql) {
  run_sql(dir / "day.db", sql);
  run_options options;
  options.now = kMarch5;
  options.stdout_path = dir / "out";
  run_result r = run_program(kVelkorn, {"-d", dir / "day.db"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own memory counts as the run's
  EXPECT_LT(r.max_rss_kib, kMemoryLimit / 1024);
#endif
  return read_file(dir / "out");
}

// The memory limit leaves room for real days: a million entries of about
// a hundred bytes each are all printed.
TEST(LargeDay, AMillionEntriesPrintWhole) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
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
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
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
