// SPDX-License-Identifier: BSD-2-Clause
// What velkorn writes, and where: its standard streams closed or full, a
// reader that went away, and the one entry that -r picks.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

#include "day_entries.h"
#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// With standard input closed, SQLite's file would get descriptor 0; it
// puts /dev/null there first, which the guard on its files lets through.
TEST(StandardStreams, ClosedStandardInputStillReadsTheDatabase) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  make_database(dir / "db", {{"1999", 3, 5, "an entry"}});
  run_options options;
  options.now = kMarch5;
  options.close_stdin = true;
  run_result r = run_program(kVelkorn, {"-d", dir / "db"}, options);
  EXPECT_EQ(r.out, "1999 - an entry\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The random pick draws one value from the generator seeded with the
// current second, so a frozen second decides the entry.
TEST(RandomPick, FrozenSecondDecidesTheEntry) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  make_database(dir / "db", {{"1", 3, 5, "a"}, {"2", 3, 5, "b"}, {"3", 3, 5, "c"}});
  const char *lines[] = {"1 - a\n", "2 - b\n", "3 - c\n"};
  std::set<std::string> seen;
  for (long long now = kMarch5; now < kMarch5 + 12; now++) {
    run_options options;
    options.now = now;
    run_result first = run_program(kVelkorn, {"-r", "-d", dir / "db"}, options);
    run_result again = run_program(kVelkorn, {"-d", dir / "db", "-r"}, options);
    EXPECT_EQ(first.out, lines[random_index(3, static_cast<unsigned>(now))]) << now;
    EXPECT_EQ(again.out, first.out) << "same second, same entry: " << now;
    EXPECT_EQ(first.status, 0);
    seen.insert(first.out);
  }
  EXPECT_GT(seen.size(), 1u) << "twelve seconds should not all pick one entry";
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

}  // namespace
