// SPDX-License-Identifier: BSD-2-Clause
// velkorn reading a database that a writer holds locked, and many runs
// reading one at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// A writer in the middle of a transaction, holding the exclusive lock.
const char *const kHoldLock =
    "BEGIN EXCLUSIVE; INSERT INTO velkorn (year, month, day, text) "
    "VALUES ('2024', 3, 5, 'written meanwhile')";

class Locking : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!can_fake_clock(&why)) GTEST_SKIP() << why;
    make_database(path_, {{"1999", 3, 5, "already there"}});
    options_.now = kMarch5;
  }
  temp_dir dir_;
  std::string path_ = dir_ / "shared.db";
  run_options options_;
};

TEST_F(Locking, RunWaitsForAWriterAndPrintsTheFullAnswer) {
  writer w(path_, kHoldLock);
  started_program run = start_program(kVelkorn, {"-d", path_}, options_);
  usleep(1500 * 1000);
  w.commit();
  run_result r = finish_program(run);
  EXPECT_EQ(r.out, "1999 - already there\n2024 - written meanwhile\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Locking, RunGivesUpAfterFiveSecondsWithTheReason) {
  writer w(path_, kHoldLock);
  auto start = std::chrono::steady_clock::now();
  run_result r = finish_program(start_program(kVelkorn, {"-d", path_}, options_));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Could not read database: " + path_ + ": database is locked\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
}

// The wait for a writer is no query time: a query that only the clock
// ends gets its ten seconds once the lock is free. Counted, the three
// seconds of waiting would end it after ten in all.
TEST_F(Locking, WaitingForAWriterIsNoQueryTime) {
  std::string endless = dir_ / "endless.db";
  run_sql(endless, "CREATE TABLE written (x); CREATE VIEW velkorn AS WITH RECURSIVE n(x) AS "
                   "(SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                   "SELECT 1 AS id, 'y' AS year, 3 AS month, 5 AS day, 'z' AS text "
                   "FROM n WHERE x < 0");
  writer w(endless, "BEGIN EXCLUSIVE; INSERT INTO written VALUES (1)");
  auto start = std::chrono::steady_clock::now();
  started_program run = start_program(kVelkorn, {"-d", endless}, options_);
  usleep(3000 * 1000);
  w.commit();
  run_result r = finish_program(run);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.err, "Error: Could not read database: " + endless +
                       ": query ran longer than 10 seconds\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(took, std::chrono::milliseconds(12000));
}

TEST_F(Locking, ManyRunsAtOnceAllGiveTheFullAnswer) {
  std::vector<started_program> runs;
  for (int i = 0; i < 16; i++) runs.push_back(start_program(kVelkorn, {"-d", path_}, options_));
  for (const started_program &run : runs) {
    run_result r = finish_program(run);
    EXPECT_EQ(r.out, "1999 - already there\n");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
