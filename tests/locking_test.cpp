// SPDX-License-Identifier: BSD-2-Clause
// velkorn reading a database that a writer holds locked, many runs
// reading one at once, and writers that change a WAL database while runs
// read it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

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

// Whether the process pid has ended, without reaping it.
bool ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The writer lets go after nine seconds, which a run that gives up after
// five seconds of waiting has not seen, however busy the machine; a run
// that waited longer would print the rows.
TEST_F(Locking, RunGivesUpAfterFiveSecondsWithTheReason) {
  writer w(path_, kHoldLock);
  auto start = std::chrono::steady_clock::now();
  started_program run = start_program(kVelkorn, {"-d", path_}, options_);
  while (!ended(run.pid) && std::chrono::steady_clock::now() - start < std::chrono::seconds(9))
    usleep(10 * 1000);
  auto waited = std::chrono::steady_clock::now() - start;
  w.commit();
  run_result r = finish_program(run);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Could not read database: " + path_ + ": database is locked\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
}

// The wait for a writer is no query time: a query that only the clock
// ends gets its ten seconds, less what it ran before the wait, once the
// lock is free. Counted, the three seconds of waiting would leave it
// seven. Only a lower bound is measured, which a busy machine cannot
// break; the writer lets go two seconds before the run would give up.
TEST_F(Locking, WaitingForAWriterIsNoQueryTime) {
  std::string endless = dir_ / "endless.db";
  run_sql(endless,
          "CREATE TABLE written (x); CREATE VIEW velkorn AS WITH RECURSIVE n(x) AS "
          "(SELECT 1 UNION ALL SELECT x + 1 FROM n) "
          "SELECT 1 AS id, 'y' AS year, 3 AS month, 5 AS day, 'z' AS text "
          "FROM n WHERE x < 0");
  writer w(endless, "BEGIN EXCLUSIVE; INSERT INTO written VALUES (1)");
  started_program run = start_program(kVelkorn, {"-d", endless}, options_);
  usleep(3000 * 1000);
  w.commit();
  auto freed = std::chrono::steady_clock::now();
  run_result r = finish_program(run);
  auto after_the_wait = std::chrono::steady_clock::now() - freed;
  EXPECT_EQ(r.err,
            "Error: Could not read database: " + endless + ": query ran longer than 10 seconds\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_GE(after_the_wait, std::chrono::seconds(8));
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

// A read that a writer joined is done again on a fresh connection, which
// reads the writer's -wal through its -shm: the run answers with the
// writer's row. Done again on the connection of the first read, the read
// would see the state it had seen, as SQLite keeps the pages it read; with
// the first read's stand-ins in mind, every read would look joined, and
// the run would give up. The run is stopped by strace once its missing
// -wal and -shm are stood in for, before it reads a row, and the writer
// writes meanwhile.
TEST(Consistency, AReadThatAWriterJoinedIsDoneAgainAfresh) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_inject_faults(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string path = dir / "joined.db";
  make_database(path, {{"1999", 3, 5, "before"}});
  run_sql(path, "PRAGMA journal_mode = WAL");
  ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
  run_options options;
  options.now = kMarch5;
  temp_dir side;
  started_program run =
      start_program(kStrace,
                    strace_arguments(kVelkorn, {"-d", path}, "memfd_create:signal=SIGSTOP:when=2",
                                     "", side / "strace.log"),
                    options);
  ASSERT_TRUE(stopped_by_strace(side / "strace.log"));
  writer w(path, "INSERT INTO velkorn (year, month, day, text) VALUES ('2024', 3, 5, 'after')");
  kill(only_child(run.pid), SIGCONT);
  run_result r = finish_program(run);
  EXPECT_EQ(r.out, "1999 - before\n2024 - after\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The rows of today in a WAL database that a writer keeps changing: twenty
// thousand, whose years are their ids, always one run of consecutive
// numbers.
constexpr int kStateRows = 20000;

// One commit of the writer: the oldest thousand rows make way for a
// thousand new ones.
const char *const kReplaceOldest =
    "BEGIN IMMEDIATE; DELETE FROM velkorn WHERE id IN "
    "(SELECT id FROM velkorn ORDER BY id LIMIT 1000); "
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
    "INSERT INTO velkorn (id, year, month, day, text) "
    "SELECT m + i, m + i, 3, 5, printf('a row of one state %0100d', m + i) "
    "FROM n, (SELECT max(id) AS m FROM velkorn); COMMIT";

// A process that commits and checkpoints on the database at path, each
// time on a connection of its own and after a pause of up to 2 ms, so
// that the -wal and -shm come and go, until it is killed with the object.
struct wal_writer {
  pid_t pid;
  explicit wal_writer(const std::string &path) : pid(fork()) {
    if (pid != 0) return;
    for (;;) {
      sqlite3 *handle = nullptr;
      sqlite3_open(path.c_str(), &handle);
      sqlite3_busy_timeout(handle, 5000);
      sqlite3_exec(handle, kReplaceOldest, nullptr, nullptr, nullptr);
      sqlite3_exec(handle, "PRAGMA wal_checkpoint", nullptr, nullptr, nullptr);
      sqlite3_close(handle);
      usleep(static_cast<useconds_t>(std::rand() % 2000));
    }
  }
  ~wal_writer() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// Whether out lists the rows of one state of the table: kStateRows of
// them, numbered without a gap or a repeat.
bool one_state(const std::string &out) {
  std::set<long> years;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < out.size(); lines++) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) return false;
    years.insert(std::atol(out.c_str() + at));
    at = end + 1;
  }
  return lines == kStateRows && years.size() == lines &&
         *years.rbegin() - *years.begin() + 1 == kStateRows;
}

// A WAL database without a -wal is read with stand-ins for the -wal and
// -shm, outside the shared memory through which SQLite keeps readers and
// writers apart; a writer that comes meanwhile and checkpoints changes
// pages under the read. Each run prints one state of the table, or says
// that writers kept changing it: never a mix of states.
TEST(Consistency, WriterThatCommitsAndCheckpointsNeverShowsAMix) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string path = dir / "busy.db";
  run_sql(path, "PRAGMA journal_mode = WAL; " + std::string(kCreateTable) +
                    "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < 20000) INSERT INTO velkorn (id, year, month, day, text) "
                    "SELECT i, i, 3, 5, printf('a row of one state %0100d', i) FROM n");
  ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
  const std::string kept_changing = "Error: Could not read database: " + path +
                                    ": a writer changed it during each of " +
                                    std::to_string(kReadAttempts) + " reads\n";
  constexpr int kRuns = 200;
  int read = 0, mixed = 0, refused = 0;
  {
    wal_writer writer(path);
    ASSERT_GT(writer.pid, 0);
    for (int run = 0; run < kRuns; run++) {
      run_result r = velkorn_at(kMarch5, path);
      if (r.status == 0) {
        read++;
        if (!one_state(r.out)) mixed++;
      } else {
        refused++;
        EXPECT_EQ(r.err, kept_changing);
        EXPECT_EQ(r.status, 1);
      }
    }
  }
  std::printf("%d runs beside a writer: %d read one state, %d a mix, %d refused\n", kRuns,
              read - mixed, mixed, refused);
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
