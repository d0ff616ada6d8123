// SPDX-License-Identifier: BSD-2-Clause
#include "readers/velkorn_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"
#include "velkorn_table.h"

namespace {

// The bytes of a database that sql makes, as a file holds them.
std::string database_bytes(const std::string &sql) {
  temp_dir dir;
  run_sql(dir / "made.db", sql);
  return read_file(dir / "made.db");
}

// The table as the importer makes it, holding the rows that values gives
// ("('1969', 7, 20, 'Moon'), ...").
std::string velkorn_table(const std::string &values) {
  return std::string(kCreateTable) + "; INSERT INTO velkorn (year, month, day, text) VALUES " +
         values + ";";
}

// The rows of the table velkorn as read_velkorn_database reads bytes,
// named name.
read_result read_database(const std::string &bytes, const std::string &name = "in.db") {
  return read_as(read_velkorn_database, bytes, name);
}

TEST(ReadVelkornDatabase, ReadsTheRowsAsVelkornShowsThem) {
  struct {
    const char *name;
    std::string sql;
    std::string shown;
  } cases[] = {
      {"a table the importer made",
       velkorn_table("('1969', 7, 20, 'Apollo 11 lands on the Moon'), ('44 BC', 3, 15, 'Ides'), "
                     "('c. 1500', 2, 29, '')"),
       "7/20 1969 [Apollo 11 lands on the Moon]\n3/15 44 BC [Ides]\n2/29 c. 1500 []\n"},
      {"years as numbers, as text is made of them",
       velkorn_table("(1969, 7, 20, 'Moon'), (1969.5, 7, 20, 'Half'), (x'3139', 7, 20, 'Blob')"),
       "7/20 1969 [Moon]\n7/20 1969.5 [Half]\n7/20 19 [Blob]\n"},
      {"line breaks in a text become blanks, as in every format",
       velkorn_table("('1969', 7, 20, 'Apollo 11' || char(13, 10) || '  lands' || char(10))"),
       "7/20 1969 [Apollo 11 lands]\n"},
      {"a month and day as text, compared as text",
       "CREATE TABLE velkorn (id, year, month TEXT, day TEXT, text); "
       "INSERT INTO velkorn VALUES (1, '1969', '7', '20', 'Moon')",
       "7/20 1969 [Moon]\n"},
      {"a month and day as real numbers",
       "CREATE TABLE velkorn (id, year, month REAL, day, text); "
       "INSERT INTO velkorn VALUES (1, '1969', 7.0, 20.0, 'Moon')",
       "7/20 1969 [Moon]\n"},
      {"columns by position and by name, in any case",
       "CREATE TABLE VELKORN (a, b, MONTH, Day, e, f); "
       "INSERT INTO velkorn VALUES ('x', '1969', 7, 20, 'Moon', 'y')",
       "7/20 1969 [Moon]\n"},
      {"a stored generated column",
       "CREATE TABLE velkorn (id, year, month, day, text AS ('The ' || year) STORED); "
       "INSERT INTO velkorn (id, year, month, day) VALUES (1, '1969', 7, 20)",
       "7/20 1969 [The 1969]\n"},
      {"a table without rowid",
       "CREATE TABLE velkorn (id INTEGER PRIMARY KEY, year, month, day, text) WITHOUT ROWID; "
       "INSERT INTO velkorn VALUES (1, '1969', 7, 20, 'Moon')",
       "7/20 1969 [Moon]\n"},
      {"UTF-16 text",
       "PRAGMA encoding = 'UTF-16le'; " + velkorn_table("('1969', 7, 20, 'Mond über Köln')"),
       "7/20 1969 [Mond über Köln]\n"},
      {"a database in WAL mode, its log checkpointed",
       "PRAGMA journal_mode = WAL; " + velkorn_table("('1969', 7, 20, 'Moon')"),
       "7/20 1969 [Moon]\n"},
      {"an empty table", kCreateTable, ""},
  };
  for (const auto &c : cases) {
    read_result r = read_database(database_bytes(c.sql));
    EXPECT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.shown) << c.name;
  }
}

// The page size of the databases that the cases damage or craft, and
// where a page and its header start in the file.
constexpr std::size_t kPage = 512;
std::size_t page_start(std::size_t page) { return (page - 1) * kPage; }
std::size_t header_start(std::size_t page) { return page_start(page) + (page == 1 ? 100 : 0); }

// Writes n into bytes at at, in size bytes, the highest first.
void put_number(std::string *bytes, std::size_t at, std::uint64_t n, int size) {
  for (int i = 0; i < size; i++) (*bytes)[at + i] = static_cast<char>(n >> (8 * (size - 1 - i)));
}

std::size_t number_at(const std::string &bytes, std::size_t at, int size) {
  std::size_t n = 0;
  for (int i = 0; i < size; i++) n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
  return n;
}

// n as SQLite's variable-length integer, for numbers below 2^56.
std::string varint(std::uint64_t n) {
  std::string bytes(1, static_cast<char>(n & 0x7f));
  for (n >>= 7; n != 0; n >>= 7) bytes.insert(0, 1, static_cast<char>(0x80 | (n & 0x7f)));
  return bytes;
}

// A table's interior pages point on to other pages: a damaged or crafted
// file whose interior pages all point to the same page reads as millions
// of rows from a few hundred pages. A chain of five such pages, made of a
// table of three levels, down to one leaf.
std::string database_of_shared_pages() {
  std::string bytes = database_bytes(
      "PRAGMA page_size = 512; " + std::string(kCreateTable) +
      "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO velkorn (year, month, day, text) SELECT i, 7, 20, 'Moon' FROM n");
  auto point_all_to = [&bytes](std::size_t page, std::size_t child) {
    std::size_t head = header_start(page);
    put_number(&bytes, head + 8, child, 4);  // the right-most child
    for (std::size_t i = 0; i < number_at(bytes, head + 3, 2); i++)
      put_number(&bytes, page_start(page) + number_at(bytes, head + 12 + 2 * i, 2), child, 4);
  };
  std::vector<std::size_t> interior;
  std::size_t leaf = 0;
  for (std::size_t page = 2; page <= bytes.size() / kPage; page++) {
    if (bytes[header_start(page)] == 0x05) interior.push_back(page);
    if (bytes[header_start(page)] == 0x0d && leaf == 0) leaf = page;
  }
  if (interior.size() < 5) ADD_FAILURE() << "the table is too shallow to chain";
  interior.resize(5);
  interior.push_back(leaf);
  for (std::size_t i = 0; i + 1 < interior.size(); i++) point_all_to(interior[i], interior[i + 1]);
  return bytes;
}

// A row's payload may go on in a chain of overflow pages: a crafted file
// whose rows each hold a blob of 60000 bytes before their year, all in
// the same chain of 118 pages, makes each row's read walk the whole
// chain. Its rows read as "xxxx" on 1 January.
std::string database_of_shared_overflow_pages() {
  const std::size_t kLeaves = 60, kRowsPerLeaf = 5, kBlob = 60000;
  // A leaf's cells: a record of the blob, a year of four bytes, the month
  // and day 1 (SQLite's constant 1, held in no byte) and a text of four
  // bytes; the part of it the page holds; the first overflow page.
  std::string header = varint(2 * kBlob + 12) + "\x15\x09\x09\x15";
  header.insert(0, 1, static_cast<char>(header.size() + 1));
  std::size_t payload = header.size() + kBlob + 4 + 4;
  const std::size_t kLeast = (kPage - 12) * 32 / 255 - 23;  // SQLite's minLocal
  std::size_t local = kLeast + (payload - kLeast) % (kPage - 4);
  std::size_t chain = (payload - local) / (kPage - 4);
  const std::size_t first_overflow = 3 + kLeaves;  // after the schema, the root and the leaves
  std::string bytes =
      database_bytes("PRAGMA page_size = 512; CREATE TABLE velkorn (blob, year, month, day, text)");
  bytes.resize(kPage * (first_overflow - 1 + chain), 'x');
  put_number(&bytes, 28, first_overflow - 1 + chain, 4);  // the pages the file holds
  for (std::size_t i = 0; i < chain; i++)
    put_number(&bytes, page_start(first_overflow + i), i + 1 < chain ? first_overflow + i + 1 : 0,
               4);
  // The root: an interior page, whose cells' children are all the leaves
  // but the last, its right-most child.
  std::string root(kPage, '\0');
  root[0] = 0x05;
  put_number(&root, 3, kLeaves - 1, 2);
  put_number(&root, 8, 2 + kLeaves, 4);
  std::size_t end = kPage;
  for (std::size_t i = 0; i + 1 < kLeaves; i++) {
    std::string cell = std::string(4, '\0') + varint((i + 1) * kRowsPerLeaf);
    put_number(&cell, 0, 3 + i, 4);
    end -= cell.size();
    root.replace(end, cell.size(), cell);
    put_number(&root, 12 + 2 * i, end, 2);
  }
  put_number(&root, 5, end, 2);
  bytes.replace(page_start(2), kPage, root);
  for (std::size_t leaf = 0; leaf < kLeaves; leaf++) {
    std::string page(kPage, '\0');
    page[0] = 0x0d;
    put_number(&page, 3, kRowsPerLeaf, 2);
    for (std::size_t i = 0; i < kRowsPerLeaf; i++) {
      std::string cell = varint(payload) + varint(leaf * kRowsPerLeaf + i + 1) + header;
      cell.resize(cell.size() - header.size() + local, 'x');
      cell += std::string(4, '\0');
      put_number(&cell, cell.size() - 4, first_overflow, 4);
      std::size_t at = kPage - (i + 1) * cell.size();
      page.replace(at, cell.size(), cell);
      put_number(&page, 8 + 2 * i, at, 2);
      put_number(&page, 5, at, 2);
    }
    bytes.replace(page_start(3 + leaf), kPage, page);
  }
  return bytes;
}

TEST(ReadVelkornDatabase, HostileDatabasesEndInTheReason) {
  // A row of a text longer than the file: a table of one row, its file
  // cut after the row's first page, and its header saying so.
  std::string long_text = database_bytes("PRAGMA page_size = 512; " +
                                         velkorn_table("('1969', 7, 20, zeroblob(100000))"));
  long_text.resize(2 * 512);
  std::string cut_short = long_text;
  put_number(&long_text, 28, 2, 4);  // the pages the file holds
  struct {
    const char *name;
    std::string bytes;
    std::string err;
  } cases[] = {
      {"no table", database_bytes("CREATE TABLE events (year, month, day, text)"),
       "no table velkorn"},
      {"an empty file", "", "no table velkorn"},
      {"not a database", "1969\t7\t20\tMoon\n", "file is not a database"},
      {"a view",
       database_bytes("CREATE TABLE t (id, year, month, day, text); "
                      "CREATE VIEW velkorn AS SELECT * FROM t"),
       "velkorn is a view, not a plain table"},
      {"a virtual table",
       database_bytes("CREATE VIRTUAL TABLE velkorn USING fts5(id, year, month, day, text)"),
       "velkorn is a virtual table, not a plain table"},
      {"a column computed as it is read",
       database_bytes("CREATE TABLE velkorn (id, year, month, day, text AS (year || year))"),
       "column text of table velkorn is computed as it is read (GENERATED ... VIRTUAL)"},
      {"fewer columns", database_bytes("CREATE TABLE velkorn (id, year, month, text)"),
       "table velkorn has fewer than five columns"},
      {"no column day", database_bytes("CREATE TABLE velkorn (id, year, month, date, text)"),
       "no such column: day"},
      {"a NULL year", database_bytes(velkorn_table("('1969', 7, 20, 'Moon'), (NULL, 7, 20, 'x')")),
       "row 2: year is NULL"},
      {"a NULL text", database_bytes(velkorn_table("('1969', 7, 20, NULL)")),
       "row 1: text is NULL"},
      {"a NULL month", database_bytes(velkorn_table("('1969', NULL, 20, 'x')")),
       "row 1: month NULL is not 1 to 12"},
      {"a NULL day", database_bytes(velkorn_table("('1969', 7, NULL, 'x')")),
       "row 1: day NULL is not a day of month 7"},
      {"month 13", database_bytes(velkorn_table("('1969', 13, 20, 'x')")),
       "row 1: month '13' is not 1 to 12"},
      {"a month in words, cut short",
       database_bytes(velkorn_table("('1969', 'July' || char(10) || 'x', 20, 'x')")),
       "row 1: month 'July...' is not 1 to 12"},
      {"a month as text that velkorn never finds",
       database_bytes("CREATE TABLE velkorn (id, year, month TEXT, day, text); "
                      "INSERT INTO velkorn VALUES (1, '1969', '07', 20, 'x')"),
       "row 1: month '07' is not 1 to 12"},
      {"30 February", database_bytes(velkorn_table("('1969', 2, 30, 'x')")),
       "row 1: day '30' is not a day of month 2"},
      {"a NUL byte in a text",
       database_bytes(velkorn_table("('1969', 7, 20, CAST(x'4d00' AS TEXT))")),
       "row 1: text contains a NUL byte"},
      {"a text longer than the file", long_text, "string or blob too big"},
      {"a file cut short", cut_short, "database disk image is malformed"},
      {"pages shared over and over", database_of_shared_pages(),
       "the database is damaged: it reads as more than its size can hold"},
      {"overflow pages shared by every row", database_of_shared_overflow_pages(),
       "the database is damaged: it reads as more than its size can hold"},
  };
  for (const auto &c : cases) {
    read_result r = read_database(c.bytes, "hostile.db");
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.err, "hostile.db: " + c.err) << c.name;
  }
}

// A database's file alone is not all of it while a log beside it holds a
// write: such a file is refused, and a log that holds none is no bar.
TEST(ReadVelkornDatabase, ReadsNoFileWhoseLogHoldsAWrite) {
  temp_dir dir;
  std::string bytes = database_bytes(velkorn_table("('1969', 7, 20, 'Moon')"));
  const std::string name = dir / "in.db";
  const std::string journal_header("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
  struct {
    const char *name;
    const char *log;
    std::string held;
    std::string err;
  } cases[] = {
      {"a -wal that holds changes", "-wal", "changes",
       name + "-wal may hold changes that are not in it; they must be checkpointed by a program "
              "that can write the file"},
      {"a -journal of an unfinished write", "-journal", journal_header + std::string(504, '\0'),
       name + "-journal holds an unfinished write; it must be rolled back by a program that can "
              "write the file"},
      {"an empty -wal", "-wal", "", ""},
      {"a -journal whose write is done", "-journal", std::string(512, '\0'), ""},
  };
  for (const auto &c : cases) {
    write_file(name + c.log, c.held);
    read_result r = read_database(bytes, name);
    EXPECT_EQ(r.ok, c.err.empty()) << c.name;
    EXPECT_EQ(r.err, c.err.empty() ? "" : name + ": " + c.err) << c.name;
    std::remove((name + c.log).c_str());
  }
}

// A database of count rows, those that the SELECT rows gives for each i
// of 1 to count.
std::string database_of(int count, const std::string &rows) {
  return database_bytes(std::string(kCreateTable) +
                        "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                        "i < " +
                        std::to_string(count) + ") INSERT INTO velkorn (year, month, day, text) " +
                        rows + " FROM n");
}

// Ten times the database costs no more than about ten times as much, in
// whatever shape it comes.
TEST(ReadVelkornDatabase, TimeAndMemoryGrowLinearlyWithTheInput) {
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"short events",
       [](int times) {
         return database_of(20000 * times,
                            "SELECT 1000 + i % 2000, 1 + i % 12, 1 + i % 28, 'Event ' || i");
       }},
      {"one long text",
       [](int times) {
         return database_of(
             1, "SELECT '1969', 7, 20, hex(zeroblob(" + std::to_string(500000 * times) + "))");
       }},
      {"identical events",
       [](int times) { return database_of(20000 * times, "SELECT '1969', 7, 20, 'Moon'"); }},
  };
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("in.db", s.make)) << s.shape;
}

}  // namespace
