// SPDX-License-Identifier: BSD-2-Clause
// How velkorn-import ends, or does not, on a signal: run as a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

struct ending_signal {
  const char *name;
  int sig;
};

void PrintTo(const ending_signal &s, std::ostream *out) { *out << s.name; }

class EndingSignal : public testing::TestWithParam<ending_signal> {};

// Starts an import in the settings of options that replaces an old
// database with -f, ends it with sig while it writes the new one, and
// checks that the folder holds its input and the old database, untouched.
// A file under a hidden name that a SIGKILL leaves is taken away first
// where hidden_after_kill.
void expect_nothing_left_after(int sig, const run_options &options, bool hidden_after_kill) {
  temp_dir dir;
  write_events(dir / "big.tsv", 300000);
  make_database(dir / "old.db", {{"1066", 10, 14, "Hastings"}});
  std::string old = read_file(dir / "old.db");
  started_program started =
      start_program(kImporter, {"-f", dir / "old.db", dir / "big.tsv"}, options);
  bool writing = wait_for_file_in(started.pid, dir.path(), 20000);
  kill(started.pid, sig);
  run_result r = finish_program(started);
  if (!writing && r.status == 0) GTEST_SKIP() << "the import ended before it could be caught";
  EXPECT_EQ(r.status, 128 + sig) << r.err;
  std::vector<std::string> names = folder_names(dir.path());
  if (hidden_after_kill && sig == SIGKILL && names.size() == 3 &&
      names[0].rfind(".velkorn-import-", 0) == 0)
    names.erase(names.begin());
  EXPECT_EQ(names, (std::vector<std::string>{"big.tsv", "old.db"}));
  EXPECT_EQ(read_file(dir / "old.db"), old);
}

// The import is caught while it writes the new database, replacing an
// old one with -f.
TEST_P(EndingSignal, LeavesNothingBehindAndTheOldDatabaseUntouched) {
  expect_nothing_left_after(GetParam().sig, {}, false);
}

// Where the file system cannot make a file without a name, the import
// writes under a hidden name, which it removes on the way out; only
// SIGKILL, which cannot be caught, leaves it, for the next import to
// remove.
TEST_P(EndingSignal, LeavesNothingBehindWhereFilesMustHaveNames) {
  run_options named;
  refuse_files_without_a_name(&named);
  expect_nothing_left_after(GetParam().sig, named, true);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    testing::Values(ending_signal{"SIGINT", SIGINT}, ending_signal{"SIGTERM", SIGTERM},
                    ending_signal{"SIGHUP", SIGHUP}, ending_signal{"SIGQUIT", SIGQUIT},
                    ending_signal{"SIGKILL", SIGKILL}),
    [](const testing::TestParamInfo<ending_signal> &info) { return std::string(info.param.name); });

// Opens the FIFO at path for writing once the import reads it.
int open_when_read(const std::string &path) {
  for (int waited = 0; waited < 10000; waited++) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    usleep(1000);
  }
  return -1;
}

TEST(IgnoredSignals, StayIgnored) {
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "events.tsv").c_str(), 0600), 0);
  run_options under_nohup;
  under_nohup.ignored_signals = {SIGHUP, SIGINT, SIGQUIT};
  started_program started =
      start_program(kImporter, {dir / "new.db", dir / "events.tsv"}, under_nohup);
  int fifo = open_when_read(dir / "events.tsv");
  ASSERT_GE(fifo, 0);
  // The import now reads its input, its start-up done.
  kill(started.pid, SIGHUP);
  kill(started.pid, SIGINT);
  kill(started.pid, SIGQUIT);
  usleep(50000);
  std::string events = "1969\t7\t20\tMoon\n";
  // An import that died leaves no reader: a failed write, not SIGPIPE.
  void (*was)(int) = signal(SIGPIPE, SIG_IGN);
  ssize_t written = write(fifo, events.data(), events.size());
  signal(SIGPIPE, was);
  close(fifo);
  EXPECT_EQ(written, static_cast<ssize_t>(events.size()));
  run_result r = finish_program(started);
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  EXPECT_EQ(stat((dir / "new.db").c_str(), &st), 0);
}

// Signals that whoever started the import blocked stay blocked, also
// after the import has held them back for a moment of its own (while it
// names its file): sent as it reads, they never end it.
TEST(BlockedSignals, StayBlocked) {
  struct {
    const char *name;
    bool nameless_refused;  // the file is made under a hidden name
  } cases[] = {{"a file without a name, renamed over the old one", false},
               {"a file made under a hidden name", true}};
  for (const auto &c : cases) {
    temp_dir dir;
    ASSERT_EQ(mkfifo((dir / "events.tsv").c_str(), 0600), 0);
    make_database(dir / "old.db", {{"1066", 10, 14, "Hastings"}});
    run_options options;
    options.blocked_signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    if (c.nameless_refused) refuse_files_without_a_name(&options);
    started_program started =
        start_program(kImporter, {"-f", dir / "old.db", dir / "events.tsv"}, options);
    int fifo = open_when_read(dir / "events.tsv");
    ASSERT_GE(fifo, 0) << c.name;
    for (int sig : options.blocked_signals) kill(started.pid, sig);
    std::string events = "1969\t7\t20\tMoon\n";
    void (*was)(int) = signal(SIGPIPE, SIG_IGN);
    ssize_t written = write(fifo, events.data(), events.size());
    signal(SIGPIPE, was);
    close(fifo);
    EXPECT_EQ(written, static_cast<ssize_t>(events.size())) << c.name;
    run_result r = finish_program(started);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(stored_rows(dir / "old.db"), "1 1969 7/20 Moon\n") << c.name;
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"events.tsv", "old.db"}))
        << c.name;
  }
}

}  // namespace
