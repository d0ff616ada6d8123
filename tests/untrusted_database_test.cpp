// SPDX-License-Identifier: BSD-2-Clause
// The parts of reading a database of unknown origin that a run cannot
// show alone: the arithmetic of the query's clock (a lock wait moves its
// end later, and the timer refuses an end whose nanoseconds reach a
// second, which would leave the wait counted as query time), how SQLite's
// blocks count against the memory limit, and how often a read is done
// again.
#include "untrusted_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "fixtures.h"
#include "in_process.h"

namespace {

TEST(LaterBy, CarriesNanosecondsIntoSeconds) {
  struct later_case {
    const char *name;
    timespec from;
    int ms;
    timespec to;
  };
  const later_case cases[] = {
      {"within a second", {3, 100000000}, 250, {3, 350000000}},
      {"to the second exactly", {3, 900000000}, 100, {4, 0}},
      {"over the second", {3, 999999999}, 1, {4, 999999}},
      {"several seconds", {0, 500000000}, 2750, {3, 250000000}},
      {"no wait", {7, 123}, 0, {7, 123}},
  };
  for (const later_case &c : cases) {
    timespec got = later_by(c.from, c.ms);
    EXPECT_EQ(got.tv_sec, c.to.tv_sec) << c.name;
    EXPECT_EQ(got.tv_nsec, c.to.tv_nsec) << c.name;
  }
}

// What SQLite's blocks count against the memory limit: each as long as it
// is held, a block that realloc grows or moves counting as the old one
// given back and the new one taken. Blocks asked for again and again
// while little is held never reach the limit; what would pass it is
// refused, and a refused realloc leaves the old block as it was. The
// blocks are never written, so that the cases cost no memory.
TEST(MemoryLimit, SqliteBlocksCountWhileTheyAreHeld) {
  count_sqlite_memory();
  set_held_bytes(0);
  constexpr sqlite3_uint64 kMiB = 1 << 20;
  struct {
    const char *name;
    bool (*given)();  // whether every block it asked for was given
    bool expected;
  } cases[] = {
      {"blocks taken and given back many times",
       [] {
         for (int i = 0; i < 100; i++) {
           void *block = sqlite3_malloc64(64 * kMiB);
           if (block == nullptr) return false;
           sqlite3_free(block);
         }
         return true;
       },
       true},
      {"a block grown by realloc many times",
       [] {
         for (int round = 0; round < 10; round++) {
           void *block = sqlite3_malloc64(1);
           for (sqlite3_uint64 size = kMiB; block != nullptr && size <= 64 * kMiB; size += kMiB) {
             void *grown = sqlite3_realloc64(block, size);
             if (grown == nullptr) sqlite3_free(block);
             block = grown;
           }
           if (block == nullptr) return false;
           sqlite3_free(block);
         }
         return true;
       },
       true},
      {"a block grown by realloc, then shrunk, beside a new one",
       [] {
         void *block = sqlite3_realloc64(sqlite3_malloc64(1), 400 * kMiB);
         void *shrunk = block != nullptr ? sqlite3_realloc64(block, 1) : nullptr;
         void *beside = shrunk != nullptr ? sqlite3_malloc64(400 * kMiB) : nullptr;
         sqlite3_free(beside);
         sqlite3_free(shrunk != nullptr ? shrunk : block);
         return beside != nullptr;
       },
       true},
      {"a block past the limit",
       [] {
         void *block = sqlite3_malloc64(600 * kMiB);
         sqlite3_free(block);
         return block != nullptr;
       },
       false},
      {"a block grown by realloc past the limit",
       [] {
         void *block = sqlite3_malloc64(kMiB);
         void *grown = sqlite3_realloc64(block, 600 * kMiB);
         sqlite3_free(grown != nullptr ? grown : block);
         return grown != nullptr;
       },
       false},
      {"a block beside what the caller holds",
       [] {
         set_held_bytes(400 * kMiB);
         void *block = sqlite3_malloc64(100 * kMiB);
         sqlite3_free(block);
         set_held_bytes(0);
         return block != nullptr;
       },
       false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.given(), c.expected) << c.name;
    EXPECT_TRUE(within_memory_limit()) << c.name << ": blocks given back still count";
  }
}

// A read of a WAL database that a writer joins: it finds no -wal, and
// leaves one behind, as a writer that comes meanwhile does.
std::string joined_wal;
int joined_reads = 0;
bool read_that_a_writer_joins(sqlite3 *db, std::string *err) {
  joined_reads++;
  std::remove(joined_wal.c_str());
  bool done =
      sqlite3_exec(db, "SELECT count(*) FROM velkorn", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!done) *err = sqlite3_errmsg(db);
  write_file(joined_wal, "");
  return done;
}

// A read that a writer may have joined is done again, up to
// kReadAttempts reads in all: as many as the message says.
TEST(ReadOneState, ReadsAsOftenAsItSaysWhenWritersKeepJoining) {
  temp_dir dir;
  std::string path = dir / "joined.db";
  make_database(path, {{"1999", 3, 5, "an entry"}});
  run_sql(path, "PRAGMA journal_mode = WAL");
  joined_wal = path + "-wal";
  joined_reads = 0;
  sqlite3 *db = nullptr;
  std::string err;
  ASSERT_TRUE(open_untrusted_database(path.c_str(), &db, &err)) << err;
  EXPECT_FALSE(read_one_state(&db, read_that_a_writer_joins, &err));
  close_untrusted_database(db);
  EXPECT_EQ(joined_reads, kReadAttempts);
  EXPECT_EQ(err, "a writer changed it during each of " + std::to_string(joined_reads) + " reads");
}

}  // namespace
