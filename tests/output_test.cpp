// SPDX-License-Identifier: BSD-2-Clause
// What velkorn writes, and where: its standard streams closed or full, a
// reader that went away or reads late, and the one entry that -r picks.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"
#include "untrusted_database.h"
#include "velkorn_table.h"

namespace {

// Runs velkorn in the settings of options on a database with the same
// entry on every day of the year, and checks that it printed it: at the
// real time, so that the run needs no libfaketime, which would take a
// closed standard descriptor for a file of its own.
void expect_todays_entry(const run_options &options) {
  temp_dir dir;
  std::vector<row> rows;
  for (int month = 1; month <= 12; month++)
    for (int day = 1; day <= 31; day++) rows.push_back({"1999", month, day, "an entry"});
  make_database(dir / "db", rows);
  run_result r = run_program(kVelkorn, {"-d", dir / "db"}, options);
  EXPECT_EQ(r.out, "1999 - an entry\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// With standard input closed, SQLite's file would get descriptor 0; it
// puts /dev/null there first, which the guard on its files lets through.
TEST(StandardStreams, ClosedStandardInputStillReadsTheDatabase) {
  run_options options;
  options.close_stdin = true;
  expect_todays_entry(options);
}

// As with standard input: SQLite's file would get descriptor 2.
TEST(StandardStreams, ClosedStandardErrorStillReadsTheDatabase) {
  run_options options;
  options.close_stderr = true;
  expect_todays_entry(options);
}

// -r prints one of the day's entries, picked afresh each second: with the
// clock frozen every run prints the same one, and over a minute each of
// them comes up.
TEST(RandomPick, FrozenSecondDecidesTheEntry) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  make_database(dir / "db",
                {{"1", 3, 5, "a"}, {"2", 3, 4, "not today"}, {"3", 3, 5, "b"}, {"4", 3, 5, "c"}});
  const std::set<std::string> todays = {"1 - a\n", "3 - b\n", "4 - c\n"};
  std::set<std::string> seen;
  for (long long now = kMarch5; now < kMarch5 + 60; now++) {
    run_options options;
    options.now = now;
    run_result first = run_program(kVelkorn, {"-r", "-d", dir / "db"}, options);
    run_result again = run_program(kVelkorn, {"-d", dir / "db", "-r"}, options);
    EXPECT_EQ(todays.count(first.out), 1u) << now << ": " << first.out;
    EXPECT_EQ(again.out, first.out) << "same second, same entry: " << now;
    EXPECT_EQ(first.status, 0);
    seen.insert(first.out);
  }
  EXPECT_EQ(seen, todays) << "a minute of runs should show each of the day's entries";
}

// The query's clock stops once the rows are read: a pager that leaves the
// output unread for longer than the query may take gets the whole day.
TEST(Output, APipeThatNobodyReadsForLongGetsTheWholeDay) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  run_sql(dir / "db", std::string(kCreateTable) +
                          "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 20000) INSERT INTO velkorn (year, month, day, text) "
                          "SELECT i, 3, 5, printf('entry %.*c', 80, '.') FROM n");
  run_options options;
  options.now = kMarch5;
  options.stdout_to_pipe = true;
  started_program run = start_program(kVelkorn, {"-d", dir / "db"}, options);
  // Once the first entries are in the pipe, the query has ended; the pipe
  // then stays unread for longer than the clock would run.
  int waiting = 0;
  for (int waited = 0; waiting == 0 && waited < 20000; waited++) {
    usleep(1000);
    ioctl(run.out_fd, FIONREAD, &waiting);
  }
  ASSERT_GT(waiting, 0) << "velkorn wrote nothing";
  sleep(kQuerySeconds + 1);
  run_result r = finish_program(run);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string last = "20000 - entry " + std::string(80, '.') + "\n";
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20000);
  EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last);
}

// A NUL byte in a year or a text does not end it: to a pipe or a file
// the entry goes out byte for byte, on a terminal the NUL shows as '?',
// and -r prints it so as well.
TEST(Output, AYearOrTextWithANulByteIsWrittenWhole) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  const bool terminal = can_open_terminal(&why);
  temp_dir dir;
  run_sql(dir / "db", std::string(kCreateTable) +
                          "; INSERT INTO velkorn (year, month, day, text) "
                          "VALUES ('19' || char(0) || '99', 3, 5, 'abc' || char(0) || 'def')");
  const char kStored[] =
      "19\0"
      "99 - abc\0def\n";
  const std::string stored(kStored, sizeof kStored - 1);
  run_options to_pipe, to_file, to_terminal;
  to_pipe.now = to_file.now = to_terminal.now = kMarch5;
  to_pipe.stdout_to_pipe = true;
  to_file.stdout_path = dir / "out";
  to_terminal.stdout_to_terminal = true;
  struct {
    const char *name;
    const run_options &options;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"a pipe", to_pipe, {"-d", dir / "db"}, stored},
      {"a pipe, with -r", to_pipe, {"-r", "-d", dir / "db"}, stored},
      {"a file", to_file, {"-d", dir / "db"}, stored},
      {"a terminal", to_terminal, {"-d", dir / "db"}, "19?99 - abc?def\n"},
      {"a terminal, with -r", to_terminal, {"-r", "-d", dir / "db"}, "19?99 - abc?def\n"},
  };
  for (const auto &c : cases) {
    if (c.options.stdout_to_terminal && !terminal) continue;
    run_result r = run_program(kVelkorn, c.args, c.options);
    std::string out = c.options.stdout_path.empty() ? r.out : read_file(c.options.stdout_path);
    EXPECT_TRUE(out == c.out) << c.name << ": printed " << ::testing::PrintToString(out);
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
  if (!terminal) GTEST_SKIP() << "the runs on a terminal: " << why;
}

struct output_case {
  const char *name;
  run_options options;
  std::string err;
  int status;
};

// Output that cannot be written is a failure, except for a reader that
// went away, which ends the run quietly.
TEST(Output, FailedWritesAreReported) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  make_database(dir / "db", {{"1999", 3, 5, "an entry"}});
  // libfaketime keeps a descriptor of its own, which would fill the
  // closed standard output, so only the runs that reach the clock use it.
  run_options full, closed, gone, gone_unsignalled;
  full.now = gone.now = gone_unsignalled.now = kMarch5;
  full.stdout_path = "/dev/full";
  closed.close_stdout = true;
  gone.stdout_to_closed_pipe = gone_unsignalled.stdout_to_closed_pipe = true;
  gone_unsignalled.ignored_signals = {SIGPIPE};
  output_case cases[] = {
      {"full", full, "Error: Could not write output: No space left on device\n", 1},
      {"closed", closed, "Error: Could not write output: Bad file descriptor\n", 1},
      {"reader gone", gone, "", 128 + SIGPIPE},
      {"reader gone, SIGPIPE ignored", gone_unsignalled, "", 1},
  };
  for (output_case &c : cases) {
    run_result r = run_program(kVelkorn, {"-d", dir / "db"}, c.options);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

// A usage screen that does not reach standard error is a failure: --help,
// or -d as the last argument, then ends with status 1 (no line can say
// why, as standard error is what failed).
TEST(Output, AUsageScreenThatCannotBeWrittenFails) {
  struct {
    const char *name;
    const char *shell;  // runs velkorn, which is $0
  } cases[] = {
      {"--help to a full device", "exec \"$0\" --help 2>/dev/full"},
      {"-d last to a full device", "exec \"$0\" -d 2>/dev/full"},
      {"--help with standard error closed", "exec \"$0\" --help 2>&-"},
  };
  for (const auto &c : cases) {
    run_result r = run_program("/bin/sh", {"-c", c.shell, kVelkorn});
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

}  // namespace
