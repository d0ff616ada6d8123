// SPDX-License-Identifier: BSD-2-Clause
#include "day_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "in_process.h"
#include "location.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

namespace {

class DayEntriesTest : public ::testing::Test {
 protected:
  void TearDown() override { close_database(); }

  // Opens a database holding rows and runs the day query on it.
  bool query(const std::vector<row> &rows, int day, int month) {
    make_database(path_, rows);
    std::string err;
    EXPECT_TRUE(open_database(path_.c_str(), &err)) << err;
    return query_day(day, month, &reason_);
  }

  // Opens the database that sql makes and runs the day query on it.
  bool query_sql(const std::string &sql) {
    run_sql(path_, sql);
    std::string err;
    EXPECT_TRUE(open_database(path_.c_str(), &err)) << err;
    return query_day(5, 3, &reason_);
  }

  std::string printed() {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_TRUE(print_all(out));
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
  }

  temp_dir dir_;
  std::string path_ = dir_ / "test.db";
  std::string reason_;
};

TEST_F(DayEntriesTest, SelectsTheDayAndMonthInRowOrder) {
  ASSERT_TRUE(query({{"1901", 3, 5, "first"},
                     {"1902", 5, 3, "day and month swapped"},
                     {"1903", 3, 15, "other day"},
                     {"1904", 3, 5, "second"},
                     {"1905", 4, 5, "other month"}},
                    5, 3));
  EXPECT_EQ(printed(), "1901 - first\n1904 - second\n");
}

TEST_F(DayEntriesTest, LeapDayRowsShowOnTheLeapDayOnly) {
  std::vector<row> rows = {{"1504", 2, 29, "leap"}, {"1600", 2, 28, "eve"}};
  ASSERT_TRUE(query(rows, 29, 2));
  EXPECT_EQ(printed(), "1504 - leap\n");
  ASSERT_TRUE(query_day(1, 3, &reason_));
  EXPECT_EQ(printed(), "");
}

TEST_F(DayEntriesTest, NoRowForTheDayPrintsNothing) {
  ASSERT_TRUE(query({{"1901", 1, 1, "new year"}}, 5, 3));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(printed(), "");
}

TEST_F(DayEntriesTest, KeepsEveryRowAndEveryByteOfLongValues) {
  std::string long_text(5000, 'x');
  std::vector<row> rows;
  for (int i = 0; i < 25; i++) rows.push_back({"1999", 3, 5, "many"});
  rows.push_back({"12345", 3, 5, long_text.c_str()});
  rows.push_back({"44", 3, 5, "short year"});
  ASSERT_TRUE(query(rows, 5, 3));
  ASSERT_EQ(events.size(), 27u);
  EXPECT_EQ(events[25].year, "12345");
  EXPECT_EQ(events[25].desc, long_text);
  EXPECT_EQ(events[26].year, "44");
}

// The year and the text are held as SQLite gives them as UTF-8, every
// byte of them: a NUL byte does not end them, a blob is taken as its
// bytes, a number as its text, and a database kept in UTF-16 gives the
// same bytes as one in UTF-8.
TEST_F(DayEntriesTest, KeepsEveryByteOfYearAndTextWhateverTheirType) {
  struct {
    const char *name;
    std::string encoding, year, text;  // SQL
    std::string held_year, held_text;
  } cases[] = {
      {"NUL bytes", "UTF-8", "'19' || char(0) || '99'", "'abc' || char(0) || 'def'",
       std::string("19\0"
                   "99",
                   5),
       std::string("abc\0def", 7)},
      {"a NUL byte last", "UTF-8", "'1999'", "'abc' || char(0)", "1999", std::string("abc\0", 4)},
      {"blobs", "UTF-8", "x'00'", "x'00ff41'", std::string(1, '\0'),
       std::string("\0\xff"
                   "A",
                   3)},
      {"numbers", "UTF-8", "1999", "42.5", "1999", "42.5"},
      {"UTF-16", "UTF-16le", "'1999'", "'caf\xc3\xa9 ' || char(0) || ' \xe2\x82\xac'", "1999",
       std::string("caf\xc3\xa9 \0 \xe2\x82\xac", 11)},
      // Made into text, a blob of a UTF-16 database is read as UTF-16: its
      // 4 bytes are 2 characters, which take 6 bytes in UTF-8.
      {"a blob in UTF-16", "UTF-16be", "x'31393033'", "'x'", "\xe3\x84\xb9\xe3\x80\xb3", "x"},
  };
  for (const auto &c : cases) {
    std::remove(path_.c_str());
    ASSERT_TRUE(query_sql("PRAGMA encoding = '" + c.encoding + "'; " + kCreateTable +
                          "; INSERT INTO velkorn (year, month, day, text) VALUES (" + c.year +
                          ", 3, 5, " + c.text + ")"))
        << c.name << ": " << reason_;
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].year, c.held_year) << c.name;
    EXPECT_EQ(events[0].desc, c.held_text) << c.name;
    close_database();
  }
}

TEST_F(DayEntriesTest, NullYearOrTextIsPrintedEmpty) {
  ASSERT_TRUE(query({{nullptr, 3, 5, "no year"}, {"1999", 3, 5, nullptr}}, 5, 3));
  EXPECT_EQ(printed(), " - no year\n1999 - \n");
}

TEST_F(DayEntriesTest, FailedQueriesSayWhy) {
  struct {
    const char *sql;
    const char *reason;
  } cases[] = {
      {"CREATE TABLE other (x)", "no such table: velkorn"},
      {"CREATE TABLE velkorn (id, year, day, month)", "table velkorn has fewer than five columns"},
      {"CREATE TABLE velkorn (id, year, month, text)", "no such column: day"},
      {"CREATE VIEW velkorn AS SELECT * FROM missing", "no such table: main.missing"},
  };
  for (const auto &c : cases) {
    std::remove(path_.c_str());
    std::string sql = c.sql;
    if (sql.find("(id, year, day, month)") != std::string::npos)
      sql += "; INSERT INTO velkorn VALUES (1, '1999', 5, 3)";
    EXPECT_FALSE(query_sql(sql)) << c.sql;
    EXPECT_EQ(reason_, c.reason) << c.sql;
    close_database();
  }
}

// The day's entries count against the memory limit beside what SQLite
// holds: rows without end, 10 MB each, fill the memory up to the limit
// and no further, and SQLite gets only what the entries leave of it (300
// MB, which it would get alone, are refused beside 200 MB of entries).
// The rows are read in this process, where no clock runs, so that only
// the limit can end the query, however busy the machine.
TEST_F(DayEntriesTest, EntriesCountAgainstTheMemoryLimit) {
  struct {
    const char *name;
    const char *text;  // of the rows of a view over the numbers x from 1
    // The entries held when the limit ends the query, at least and at
    // most: 48 fill the limit, and SQLite's copy of a row, which it may
    // keep for the next, takes its share too.
    std::size_t least, most;
  } cases[] = {
      {"many rows", "zeroblob(10000000) FROM n LIMIT 100", 40, 48},
      {"many rows, then a hungry one",
       "CASE WHEN x <= 20 THEN zeroblob(10000000) "
       "ELSE length(printf('%*s', 300000000, '')) END FROM n LIMIT 21",
       20, 20},
  };
  for (const auto &c : cases) {
    std::remove(path_.c_str());
    run_sql(path_, std::string("CREATE VIEW velkorn AS WITH RECURSIVE n(x) AS "
                               "(SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                               "SELECT x AS id, 'y' AS year, 3 AS month, 5 AS day, ") +
                       c.text);
    count_sqlite_memory();
    std::string err;
    ASSERT_TRUE(open_database(path_.c_str(), &err)) << c.name << ": " << err;
    EXPECT_FALSE(query_day(5, 3, &reason_)) << c.name;
    EXPECT_EQ(reason_, "out of memory") << c.name;
    EXPECT_GE(events.size(), c.least) << c.name;
    EXPECT_LE(events.size(), c.most) << c.name;
    close_database();
    forget_entries();
  }
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own memory counts as the process's
  EXPECT_LT(peak_rss_kib(), kMemoryLimit / 1024);
#endif
}

TEST_F(DayEntriesTest, FileThatIsNoDatabaseFailsTheQuery) {
  write_file(path_, std::string(4096, 'v'));
  std::string err;
  ASSERT_TRUE(open_database(path_.c_str(), &err)) << err;
  EXPECT_FALSE(query_day(5, 3, &reason_));
  EXPECT_EQ(reason_, "file is not a database");
}

TEST_F(DayEntriesTest, OpenNeverCreatesAMissingFile) {
  std::string err;
  EXPECT_FALSE(open_database(path_.c_str(), &err));
  EXPECT_EQ(err, "No such file or directory");
  EXPECT_EQ(file_exists(path_.c_str()), 0);
}

// A file of unknown origin cannot have its views read what the process
// holds: the virtual tables that show the running statements or the
// schema's inner workings are refused, as are extensions; nor does the
// connection write.
TEST_F(DayEntriesTest, OpenIsHardenedForFilesOfUnknownOrigin) {
  const std::string columns = "1 AS id, '1' AS year, 3 AS month, 5 AS day, ";
  struct {
    const char *name;
    std::string view, reason;
  } cases[] = {
      {"running statements", columns + "sql AS text FROM sqlite_stmt",
       "unsafe use of virtual table \"sqlite_stmt\""},
      {"a pragma as a table", columns + "name AS text FROM pragma_table_info('velkorn')",
       "unsafe use of virtual table \"pragma_table_info\""},
      {"an extension", columns + "load_extension('/no/such/library') AS text",
       "unsafe use of load_extension()"},
  };
  for (const auto &c : cases) {
    std::remove(path_.c_str());
    EXPECT_FALSE(query_sql("CREATE VIEW velkorn AS SELECT " + c.view)) << c.name;
    EXPECT_EQ(reason_, c.reason) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
    EXPECT_NE(sqlite3_exec(db, "CREATE TABLE written (x)", nullptr, nullptr, nullptr), SQLITE_OK)
        << c.name;
    close_database();
  }
}

// The pick is the same for the same second, one of the entries, and over
// seconds each of them.
TEST_F(DayEntriesTest, RandomPickFollowsTheStandardGenerator) {
  for (std::size_t count : {1u, 2u, 3u, 10u}) {
    std::vector<bool> picked(count, false);
    for (unsigned seed = 1709164800u; seed < 1709164800u + 200; seed++) {
      std::size_t index = random_index(count, seed);
      ASSERT_LT(index, count) << seed;
      EXPECT_EQ(random_index(count, seed), index) << "same seed, same pick: " << seed;
      picked[index] = true;
    }
    EXPECT_EQ(std::count(picked.begin(), picked.end(), true), static_cast<long>(count))
        << "200 seconds should pick each of " << count << " entries";
  }
}

TEST_F(DayEntriesTest, RandomPickOfNothingPrintsNothing) {
  events.clear();
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  EXPECT_TRUE(print_random(out));
  std::fclose(out);
  EXPECT_EQ(size, 0u);
  std::free(text);
}

}  // namespace
