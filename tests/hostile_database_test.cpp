// SPDX-License-Identifier: BSD-2-Clause
// Databases of any origin: damaged, truncated, of the wrong shape or
// hostile, and a name that switches to a FIFO under the run. Every run
// ends in one clear outcome, leaves the file as it was, and neither
// crashes nor runs on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "day_entries.h"
#include "fixtures.h"
#include "in_process.h"
#include "process.h"
#include "shared_names.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

namespace {

struct variant {
  std::string name;
  std::string bytes;
};

// A database of a few pages of table and index, with rows on 5 March.
std::string seed_database(const temp_dir &dir) {
  std::vector<row> rows;
  std::vector<std::string> texts;
  for (int i = 0; i < 300; i++)
    texts.push_back("event number " + std::to_string(i) + std::string(i % 50, '.'));
  for (int i = 0; i < 300; i++) rows.push_back({"1900", 1 + i % 12, 1 + i % 28, texts[i].c_str()});
  for (int i = 0; i < 5; i++) rows.push_back({"2000", 3, 5, "today"});
  make_database(dir / "seed.db", rows);
  run_sql(dir / "seed.db", "CREATE INDEX velkorn_month_day ON velkorn (month, day)");
  return read_file(dir / "seed.db");
}

// Damaged copies of a good database, made from a fixed seed so that a
// failure can be repeated.
std::vector<variant> damaged_variants(const std::string &good) {
  std::vector<variant> variants;
  std::mt19937 random(20261212);
  const size_t page = 4096;
  for (size_t length = 0; length < good.size(); length += 512)
    variants.push_back({"truncated to " + std::to_string(length), good.substr(0, length)});
  for (int i = 0; i < 20; i++) {
    size_t length = random() % good.size();
    variants.push_back({"truncated to " + std::to_string(length), good.substr(0, length)});
  }
  for (size_t at = 0; at < good.size(); at += page) {
    for (char fill : {'\0', '\xff'}) {
      std::string bytes = good;
      std::fill(bytes.begin() + at, bytes.begin() + std::min(at + page, bytes.size()), fill);
      variants.push_back({"page at " + std::to_string(at) + " filled", bytes});
    }
  }
  for (int flips : {1, 4, 16, 64}) {
    for (int i = 0; i < 40; i++) {
      std::string bytes = good;
      size_t span = i % 4 == 0 ? 100 : bytes.size();  // the header, or anywhere
      for (int f = 0; f < flips; f++)
        bytes[random() % span] ^= static_cast<char>(1 + random() % 255);
      variants.push_back({std::to_string(flips) + " flips, try " + std::to_string(i), bytes});
    }
  }
  return variants;
}

// Files that are whole but of the wrong shape or made to trip the reader.
std::vector<std::pair<std::string, std::string>> shaped_schemas() {
  const std::string columns =
      "(id INTEGER PRIMARY KEY, year TEXT, month INTEGER, day INTEGER, text TEXT)";
  return {
      {"no table", "CREATE TABLE other (x)"},
      {"too few columns",
       "CREATE TABLE velkorn (id, year, day, month);"
       "INSERT INTO velkorn VALUES (1, '1', 5, 3)"},
      {"no day column", "CREATE TABLE velkorn (id, year, month, date, text)"},
      {"failing view", "CREATE VIEW velkorn AS SELECT * FROM nowhere"},
      {"view that fails while running",
       "CREATE VIEW velkorn AS SELECT 1 AS id, '1' AS year, 3 AS month, 5 AS day, "
       "abs(-9223372036854775807 - 1) AS text"},
      {"view with an untrusted function", "CREATE TABLE t " + columns +
                                              "; INSERT INTO t VALUES (1, '1', 3, 5, 'x');"
                                              "CREATE VIEW velkorn AS SELECT id, year, month, day, "
                                              "load_extension('x') AS text FROM t"},
      {"blob and number values",
       "CREATE TABLE velkorn " + columns +
           ";"
           "INSERT INTO velkorn VALUES (1, x'00ff41', 3, 5, 42.5), (2, 1999, 3, 5, x'')"},
      {"wrong types in day and month",
       "CREATE TABLE velkorn " + columns +
           "; INSERT INTO velkorn VALUES (1, '1', '3', 'five', 'x')"},
  };
}

// Runs velkorn on the file at path and checks that the run ended in one
// clear outcome and left the file as it was. Returns the exit status.
int expect_one_clear_outcome(const std::string &path, const std::string &name) {
  std::string before = read_file(path);
  run_options options;
  options.now = kMarch5;
  run_result r = finish_program(start_program(kVelkorn, {"-d", path}, options), 30);
  EXPECT_FALSE(r.timed_out) << name;
  if (r.timed_out) return -1;
  if (r.status == 0) {
    EXPECT_EQ(r.err, "") << name;
  } else {
    EXPECT_EQ(r.status, 1) << name << ": " << r.err;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << name << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << name << ": " << r.err;
  }
  EXPECT_EQ(read_file(path), before) << name << ": the file changed";
  return r.status;
}

TEST(HostileDatabase, DamagedFilesEndInOneClearOutcome) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string good = seed_database(dir);
  std::vector<variant> variants = damaged_variants(good);
  int failed = 0;
  for (const variant &v : variants) {
    write_file(dir / "damaged.db", v.bytes);
    failed += expect_one_clear_outcome(dir / "damaged.db", v.name) != 0;
  }
  std::printf("%zu damaged variants: %zu read, %d refused with an error\n", variants.size(),
              variants.size() - failed, failed);
  EXPECT_GT(failed, 0) << "damage that no run noticed is no test of damage";
}

TEST(HostileDatabase, FilesOfTheWrongShapeEndInOneClearOutcome) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  for (const auto &[name, sql] : shaped_schemas()) {
    std::string path = dir / "shaped.db";
    std::remove(path.c_str());
    run_sql(path, sql);
    expect_one_clear_outcome(path, name);
  }
  mkdir((dir / "folder.db").c_str(), 0700);
  expect_one_clear_outcome(dir / "folder.db", "a directory");
  write_file(dir / "empty.db", "");
  expect_one_clear_outcome(dir / "empty.db", "an empty file");
  write_file(dir / "text.db", "SQLite format 3 but not really\n");
  expect_one_clear_outcome(dir / "text.db", "text that starts like a database");
}

// A view of one row of today's whose text is text (SQL), or of the rows
// that text names with FROM, over the numbers n from 1 without end.
std::string hostile_view(const char *text) {
  return std::string(
             "CREATE VIEW velkorn AS WITH RECURSIVE n(x) AS "
             "(SELECT 1 UNION ALL SELECT x + 1 FROM n) "
             "SELECT 1 AS id, 'y' AS year, 3 AS month, 5 AS day, ") +
         text + (std::strstr(text, "FROM") ? "" : " FROM n LIMIT 1");
}

// Whether the process pid runs program, its exec done; false after 10 s.
bool runs_program(pid_t pid, const std::string &program) {
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  std::filesystem::path wanted = std::filesystem::canonical(program);
  for (int waited = 0; waited < 10000; waited++, usleep(1000)) {
    std::error_code ec;
    if (std::filesystem::read_symlink(exe, ec) == wanted) return true;
  }
  return false;
}

// Views whose query would run for minutes or take gigabytes: each run
// ends within the limits with the reason. Each view can reach one limit
// only, so that the outcome never depends on the machine's speed: the
// slow ones hold nothing, and the hungry ones ask for more than the limit
// at a stroke, which is refused before the memory is touched (the views
// that must first fill the memory with entries, which takes real work,
// are read where no clock runs: DayEntriesTest.EntriesCountAgainstTheMemoryLimit).
TEST(HostileDatabase, SlowAndMemoryHungryViewsEndWithinTheLimits) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  struct view {
    const char *name;
    const char *text;  // the view's text column, on a single row
    const char *reason;
    bool alarm_blocked = false;    // started with the clock's signal blocked
    bool alarm_ignored = false;    // started with the clock's signal ignored
    unsigned inherited_alarm = 0;  // an alarm(2) of this many seconds set before the exec
    bool stray_alarms = false;     // SIGALRM sent by another process while it runs
  };
  const view hungry[] = {
      // A text of 600 MB, refused as SQLite asks for it.
      {"hungry", "zeroblob(600000000)", "out of memory"},
      // A text that grows to 700 MB: a short piece, then the padding that
      // SQLite asks to have its block reallocated to.
      {"grown", "printf('%s%*s', printf('%.*c', 100, 'x'), 700000000, '')", "out of memory"},
  };
  const view slow[] = {
      // Rows without end, none of them today's: only the clock ends it.
      {"endless", "'again' FROM n WHERE x < 0", "query ran longer than 10 seconds"},
      // A caller's blocked signal does not stop the clock.
      {"blocked alarm", "'again' FROM n WHERE x < 0", "query ran longer than 10 seconds", true},
      // Only velkorn's own clock ends the query: not an alarm that the
      // process that started it left behind, nor another's SIGALRM; and
      // the clock rings although the signal was ignored at the start (one
      // run for the three, as each run that spins takes a core).
      {"ignored, inherited and stray alarms", "'again' FROM n WHERE x < 0",
       "query ran longer than 10 seconds", false, true, 2, true},
      // A single step of SQLite: one call of instr() compares for minutes.
      {"long step", "instr(printf('%.*c', 3000000, 'a'), printf('%.*c', 1000000, 'a') || 'b')",
       "query ran longer than 10 seconds"},
  };
  temp_dir dir;
  // Runs the views side by side and checks how each ended.
  auto run_side_by_side = [&dir](const view *views, std::size_t count) {
    run_options options;
    options.now = kMarch5;
    for (std::size_t i = 0; i < count; i++)
      run_sql(dir / (std::string(views[i].name) + ".db"), hostile_view(views[i].text));
    std::vector<started_program> runs;
    std::vector<std::chrono::steady_clock::time_point> started(count);
    for (std::size_t i = 0; i < count; i++) {
      const view &v = views[i];
      started[i] = std::chrono::steady_clock::now();
      options.blocked_signals = v.alarm_blocked ? std::vector<int>{SIGALRM} : std::vector<int>{};
      options.ignored_signals = v.alarm_ignored ? std::vector<int>{SIGALRM} : std::vector<int>{};
      options.inherited_alarm = v.inherited_alarm;
      runs.push_back(start_program(kVelkorn, {"-d", dir / (std::string(v.name) + ".db")}, options));
    }
    // Each run is waited for on its own, so that each one's end is known.
    std::vector<run_result> results(count);
    std::vector<std::chrono::steady_clock::duration> took(count);
    std::vector<std::thread> waiters;
    for (std::size_t i = 0; i < count; i++)
      waiters.emplace_back([&, i] {
        results[i] = finish_program(runs[i], 60);
        took[i] = std::chrono::steady_clock::now() - started[i];
      });
    // Another process's SIGALRMs, from the start of velkorn on (before
    // its exec, SIGALRM would end the runner's child).
    for (std::size_t k = 0; k < count; k++) {
      if (views[k].stray_alarms) {
        EXPECT_TRUE(runs_program(runs[k].pid, kVelkorn)) << views[k].name;
      }
    }
    for (int i = 0; i < 20; i++) {
      for (std::size_t k = 0; k < count; k++)
        if (views[k].stray_alarms) kill(runs[k].pid, SIGALRM);
      usleep(100 * 1000);
    }
    for (std::thread &waiter : waiters) waiter.join();
    for (std::size_t i = 0; i < count; i++) {
      const run_result &r = results[i];
      const char *name = views[i].name;
      ASSERT_FALSE(r.timed_out) << name;
      EXPECT_TRUE(r.out.empty()) << name << ": printed " << r.out.size() << " bytes";
      EXPECT_EQ(r.err, "Error: Could not read database: " + dir / (std::string(name) + ".db") +
                           ": " + views[i].reason + "\n");
      EXPECT_EQ(r.status, 1) << name;
      // Twice the clock's time: a run that the clock did not end.
      EXPECT_LT(took[i], std::chrono::seconds(2 * kQuerySeconds)) << name;
      // The clock's ten seconds cannot have passed sooner, however fast the
      // machine: a run ended earlier was ended by another SIGALRM.
      if (std::strstr(views[i].reason, "query ran longer") != nullptr) {
        EXPECT_GE(took[i], std::chrono::seconds(kQuerySeconds)) << name;
      }
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own memory counts as the run's
      EXPECT_LT(r.max_rss_kib, kMemoryLimit / 1024) << name;
#endif
    }
  };
  run_side_by_side(hungry, std::size(hungry));
  run_side_by_side(slow, std::size(slow));
}

struct peak_case {
  const char *name;
  std::string sql;  // makes the database
};

std::string peak_case_name(const ::testing::TestParamInfo<peak_case> &info) {
  return info.param.name;
}

void PrintTo(const peak_case &c, std::ostream *os) { *os << c.name; }

class PeakMemory : public ::testing::TestWithParam<peak_case> {};

// kMemoryLimit is the process's peak, whatever SQLite holds beside the
// entries: a value that SQLite can hold but not also copy, and a sort
// whose millions of short records take more of the heap than SQLite
// counts for them. Each is read in this process, where no clock runs, so
// that only the limit can end the query however busy the machine; ctest
// runs each case in a process of its own, so the peak is the case's.
TEST_P(PeakMemory, StaysUnderTheLimit) {
  const peak_case &c = GetParam();
  temp_dir dir;
  std::string path = dir / "big.db";
  run_sql(path, "PRAGMA journal_mode = OFF; " + c.sql);
  count_sqlite_memory();
  std::string err;
  ASSERT_TRUE(open_database(path.c_str(), &err)) << err;
  EXPECT_FALSE(query_day(5, 3, &err));
  EXPECT_EQ(err, "out of memory");
  close_database();
  forget_entries();
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own memory counts as the process's
  EXPECT_LT(peak_rss_kib(), kMemoryLimit / 1024);
#endif
  std::printf("%s: peak of %ld KiB\n", c.name, peak_rss_kib());
}

INSTANTIATE_TEST_SUITE_P(
    HostileDatabase, PeakMemory,
    ::testing::Values(
        // Made as zeros, which SQLite stores without holding them.
        peak_case{"HugeValue", std::string(kCreateTable) +
                                   "; INSERT INTO velkorn (year, month, day, text) "
                                   "VALUES ('1', 3, 5, zeroblob(300000000))"},
        peak_case{"SortingView",
                  "CREATE VIEW velkorn AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                  "FROM n LIMIT 5000000) SELECT x AS id, 'y' AS year, 3 AS month, 5 AS day, "
                  "printf('%.*c', 60, 'a') AS text FROM n ORDER BY x % 1000"}),
    peak_case_name);

// The name is switched between a database and a FIFO while runs go on:
// whatever a run finds when, it never waits for a FIFO's writer.
TEST(PathSwap, RunsNeverHangWhileTheNameSwitchesToAFifo) {
  temp_dir dir;
  make_database(dir / "real.db", {{"1999", 3, 5, "an entry"}});
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string name = dir / "current";
  ASSERT_EQ(symlink("real.db", name.c_str()), 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    for (int i = 0; !done; i++) {
      std::string next = dir / "next";
      std::remove(next.c_str());
      if (symlink(i % 2 ? "real.db" : "fifo", next.c_str()) == 0)
        rename(next.c_str(), name.c_str());
      usleep(200);
    }
  });
  const std::string refused = "Error: Could not open database: " + name + ": not a regular file\n";
  int hung = 0, read = 0;
  for (int batch = 0; batch < 20; batch++) {
    std::vector<started_program> runs;
    for (int i = 0; i < 6; i++) runs.push_back(start_program(kVelkorn, {"-d", name}));
    for (const started_program &run : runs) {
      run_result r = finish_program(run, 10);
      hung += r.timed_out;
      read += r.status == 0;
      if (!r.timed_out && r.status != 0) {
        EXPECT_EQ(r.err, refused);
      }
    }
  }
  done = true;
  swapper.join();
  EXPECT_EQ(hung, 0) << "runs that waited for a FIFO's writer";
  std::printf("120 runs: %d read the database, %d refused the FIFO\n", read, 120 - hung - read);
}

}  // namespace
