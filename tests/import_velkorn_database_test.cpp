// SPDX-License-Identifier: BSD-2-Clause
// velkorn databases as inputs of velkorn-import, as a user runs it: one's
// own dates added to a chronology that a package ships, then velkorn on
// what it made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"
#include "velkorn_table.h"

namespace {

// The lines of text, sorted.
std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ImportVelkornDatabase, AddsOwnDatesToTheShippedHistory) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  // The chronology as the package builds it, from calendar files.
  std::filesystem::create_directories(dir / "usr/share/velkorn");
  write_file(dir / "calendar.history",
             "07/20\tApollo 11 lands on the Moon, 1969\n"
             "07/20\tFirst Viking lander touches down on Mars, 1976\n"
             "07/21\tBattle of the Pyramids, 1798\n"
             "07/20\tMoon Day\n");
  const std::string shipped = dir / "usr/share/velkorn/velkorn.db";
  run_result made = run_program(kImporter, {shipped, dir / "calendar.history"});
  ASSERT_EQ(made.status, 0) << made.err;
  write_file(dir / "mine.tsv",
             "year\tmonth\tday\ttext\n"
             "1950\t7\t20\tMum born\n"
             "1969\t7\t20\tApollo 11 lands on the Moon\n"
             "2004\t7\t21\tOur wedding\n");

  run_result added = run_program(kImporter, {dir / ".velkorn.db", shipped, dir / "mine.tsv"});
  EXPECT_EQ(added.err,
            "velkorn-import: imported 5 events from 2 files; skipped 1 identical event\n");
  ASSERT_EQ(added.status, 0);
  run_result shown = velkorn_at(kJuly20, dir / ".velkorn.db");
  EXPECT_EQ(shown.out,
            "1950 - Mum born\n"
            "1969 - Apollo 11 lands on the Moon\n"
            "1976 - First Viking lander touches down on Mars\n");
  EXPECT_EQ(shown.status, 0);

  // A year later: the same again, with a date more, replaces it.
  write_file(dir / "mine.tsv", read_file(dir / "mine.tsv") + "2025\t7\t20\tAnna born\n");
  added = run_program(kImporter, {"-f", dir / ".velkorn.db", shipped, dir / "mine.tsv"});
  EXPECT_EQ(added.err,
            "velkorn-import: imported 6 events from 2 files; skipped 1 identical event\n");
  EXPECT_EQ(velkorn_at(kJuly20, dir / ".velkorn.db").out,
            "1950 - Mum born\n"
            "1969 - Apollo 11 lands on the Moon\n"
            "1976 - First Viking lander touches down on Mars\n"
            "2025 - Anna born\n");
}

// Whatever the table's columns hold, the import shows on a day what
// velkorn showed of the database itself: the same lines, now in order of
// time.
TEST(ImportVelkornDatabase, ShowsWhatVelkornShowedOfTheDatabase) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  // Three rows on 20 July, one on another day, as each table holds them.
  const std::string numbers =
      " VALUES (1, '1976', 7, 20, 'Mars'), (2, 1969, 7.0, 20, 'Moon'), (3, '44 BC', 3, 15, "
      "'Ides'), (4, x'3139303320', 7, 20.0, 'Wright')";
  struct {
    const char *name;
    std::string sql;
  } cases[] = {
      {"the importer's table", std::string(kCreateTable) + "; INSERT INTO velkorn" + numbers},
      {"columns without types",
       "CREATE TABLE velkorn (id, year, month, day, text); INSERT INTO velkorn" + numbers},
      {"the month and day as text",
       "CREATE TABLE velkorn (id, year, month TEXT, day TEXT, text); INSERT INTO velkorn "
       "VALUES (1, '1976', 7, 20, 'Mars'), (2, 1969, '7', '20', 'Moon'), (3, '44 BC', 3, 15, "
       "'Ides'), (4, x'3139303320', '7', 20, 'Wright')"},
      {"other names, and columns after",
       "CREATE TABLE Velkorn (n, y, Month, DAY, t, notes); "
       "INSERT INTO velkorn (n, y, month, day, t)" +
           numbers},
      {"UTF-16", "PRAGMA encoding = 'UTF-16be'; " + std::string(kCreateTable) +
                     "; INSERT INTO velkorn" + numbers},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(dir / "in.db");
    run_sql(dir / "in.db", c.sql);
    run_result imported = run_program(kImporter, {"-f", dir / "out.db", dir / "in.db"});
    EXPECT_EQ(imported.err, "velkorn-import: imported 4 events from 1 file\n") << c.name;
    run_result before = velkorn_at(kJuly20, dir / "in.db");
    run_result after = velkorn_at(kJuly20, dir / "out.db");
    EXPECT_EQ(sorted_lines(before.out).size(), 3u) << c.name << ": " << before.out << before.err;
    EXPECT_EQ(sorted_lines(after.out), sorted_lines(before.out)) << c.name;
  }
}

// DATABASE is never an input of its own import, by any of its names.
TEST(ImportVelkornDatabase, RefusesDatabaseAsAnInputOfItsOwn) {
  temp_dir dir;
  make_database(dir / "own.db", {{"1969", 7, 20, "Moon"}});
  write_file(dir / "more.tsv", "1976\t7\t20\tMars\n");
  symlink("own.db", (dir / "link.db").c_str());
  struct {
    const char *name;
    const char *input;
  } cases[] = {
      {"its own name", "own.db"},
      {"another path to it", "./own.db"},
      {"a link to it", "link.db"},
  };
  run_options options;
  options.cwd = dir.path();
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, {"-f", "own.db", c.input, "more.tsv"}, options);
    EXPECT_EQ(r.err, "velkorn-import: " + std::string(c.input) +
                         " is DATABASE itself, not an input; DATABASE comes first\n")
        << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(stored_rows(dir / "own.db"), "1 1969 7/20 Moon\n") << c.name;
  }
}

}  // namespace
