// SPDX-License-Identifier: BSD-2-Clause
// Runs the built program as a process and checks its exact output, the
// stream each text goes to, and its exit status.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "day_entries.h"
#include "fixtures.h"
#include "process.h"
#include "shared_names.h"
#include "velkorn_table.h"

namespace {

const std::string kUsage =
    "Velkorn\nBased on Harvolt's Tempolith\n"
    "Usage: " + kVelkorn + " [-d databasefile] [-r] [--help] \n\n"
    "-d databasefile : specify the database file to use. \n "
    "                 Will try /etc/velkorn.db or ./velkorn.db if not specified or found.\n"
    "-r              : print a single random entry for the day\n"
    "                  (otherwise print all entries)\n"
    "--help          : print this help\n";

// Which fixed places hold a database: the working directory's
// velkorn.db, /etc/velkorn.db, both or neither. "Any" leaves /etc alone,
// for runs that never look there.
enum class places { any, local, system, both, none };

struct cli_case {
  const char *name;               // the case's name in test reports
  std::vector<std::string> args;  // {name} stands for a fixture's path
  std::string out;
  std::string err;                // {usage} stands for the usage screen
  int status;
  places where = places::any;
  long long now = kMarch5;
  std::string tz = "UTC";
  std::string faketime = "";      // a libfaketime setting instead of now
};

std::string case_name(const ::testing::TestParamInfo<cli_case> &info) { return info.param.name; }

// Shows a case's command line beside its name in test reports.
void PrintTo(const cli_case &c, std::ostream *os) {
  *os << "velkorn";
  for (const std::string &a : c.args) *os << ' ' << a;
}

class CliTest : public ::testing::TestWithParam<cli_case> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new temp_dir;
    const temp_dir &d = *dir_;
    mkdir((d / "cwd").c_str(), 0700);
    mkdir((d / "empty").c_str(), 0700);
    make_database(d / "named.db", {{"1803", 3, 5, "named one"},
                                   {"1804", 3, 4, "named on the fourth"},
                                   {"1805", 3, 5, "named two"},
                                   {"1806", 5, 3, "named in May"},
                                   {"1807", 3, 5, "named three"},
                                   {"1808", 2, 29, "named on the leap day"}});
    make_database(d / "cwd/velkorn.db", {{"1900", 3, 5, "local"}});
    make_database(d / "cwd/-r", {{"2001", 3, 5, "the file called -r"}});
    // SQLite would take a name that starts with file: as a URI naming uri.db.
    make_database(d / "cwd/file:uri.db", {{"2002", 3, 5, "the file called file:uri.db"}});
    make_database(d / "cwd/uri.db", {{"2003", 3, 5, "the file called uri.db"}});
    make_database(d / "system.db", {{"1950", 3, 5, "system"}});
    make_database(d / "quiet.db", {{"1999", 1, 1, "another day"}});
    make_database(d / "nulls.db", {{nullptr, 3, 5, "no year"}, {"1999", 3, 5, nullptr}});
    make_database(d / "short.db", {{"44", 3, 5, "short year"}, {"-300", 3, 5, "BC"}});
    run_sql(d / "notable.db", "CREATE TABLE other (x)");
    run_sql(d / "narrow.db", "CREATE TABLE velkorn (id, year, day, month);"
                             "INSERT INTO velkorn VALUES (1, '1999', 5, 3)");
    write_file(d / "text.db", "not a database, just some text\n");
    mkdir((d / "folder.db").c_str(), 0700);
    mkfifo((d / "fifo.db").c_str(), 0600);
    // SQLite's own limit on a path is 512 bytes.
    std::string deep = d.path();
    for (int i = 0; i < 6; i++) {
      deep += "/" + std::string(100, 'a' + i);
      mkdir(deep.c_str(), 0700);
    }
    // (made at a short path first: the fixtures' SQLite stops at 512 bytes too)
    make_database(d / "long.db", {{"1700", 3, 5, "found by a long path"}});
    std::filesystem::rename(d / "long.db", deep + "/long.db");
    names_ = {{"{named}", d / "named.db"}, {"{missing}", d / "missing.db"},
              {"{quiet}", d / "quiet.db"}, {"{nulls}", d / "nulls.db"},
              {"{short}", d / "short.db"}, {"{notable}", d / "notable.db"},
              {"{narrow}", d / "narrow.db"}, {"{text}", d / "text.db"},
              {"{long}", deep + "/long.db"}, {"{folder}", d / "folder.db"},
              {"{fifo}", d / "fifo.db"}, {"{usage}", kUsage}};
  }
  static void TearDownTestSuite() { delete dir_; }

  static std::string expand(std::string s) {
    for (const auto &[name, value] : names_)
      for (size_t at; (at = s.find(name)) != std::string::npos;)
        s.replace(at, name.size(), value);
    return s;
  }

  static inline temp_dir *dir_ = nullptr;
  static inline std::map<std::string, std::string> names_;
};

TEST_P(CliTest, Run) {
  const cli_case &c = GetParam();
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  run_options options;
  options.now = c.now;
  options.tz = c.tz;
  options.faketime = c.faketime;
  bool local = c.where == places::local || c.where == places::both;
  options.cwd = *dir_ / (local ? "cwd" : "empty");
  if (c.where != places::any) {
    if (!can_fake_etc(&why)) GTEST_SKIP() << why;
    bool system = c.where == places::system || c.where == places::both;
    options.etc_database = system ? *dir_ / "system.db" : "";
  }
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(expand(a));
  run_result r = run_program(kVelkorn, args, options);
  std::string shown = ::testing::PrintToString(args);
  EXPECT_EQ(r.out, expand(c.out)) << shown;
  EXPECT_EQ(r.err, expand(c.err)) << shown;
  EXPECT_EQ(r.status, c.status) << shown;
}

const std::string kNamed = "1803 - named one\n1805 - named two\n1807 - named three\n";

INSTANTIATE_TEST_SUITE_P(Usage, CliTest, ::testing::Values(
    cli_case{"Help", {"--help"}, "", "{usage}", 0},
    cli_case{"DashDAlone", {"-d"}, "", "{usage}", 0},
    cli_case{"DashDLast", {"-r", "-d"}, "", "{usage}", 0},
    cli_case{"HelpAfterAFile", {"-d", "{missing}", "--help"}, "", "{usage}", 0},
    cli_case{"HelpAsTheFileName", {"-d", "--help"}, "", "{usage}", 0},
    cli_case{"DashDAsTheFileName", {"-d", "-d"}, "", "{usage}", 0},
    cli_case{"FourArguments", {"a", "b", "c", "d"}, "", "{usage}", 1},
    cli_case{"FourArgumentsWithHelp", {"--help", "b", "c", "d"}, "", "{usage}", 1},
    cli_case{"FourOptions", {"-d", "{named}", "-r", "-r"}, "", "{usage}", 1}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Location, CliTest, ::testing::Values(
    cli_case{"LocalPlace", {}, "called it1900 - local\n", "", 0, places::local},
    cli_case{"SystemPlace", {}, "1950 - system\n", "", 0, places::system},
    cli_case{"SystemPlaceFirst", {}, "1950 - system\n", "", 0, places::both},
    cli_case{"NoPlace", {}, "", "Error: Could not find database: \n", 1, places::none},
    cli_case{"NamedFileOverPlaces", {"-d", "{named}"}, kNamed, "", 0, places::both},
    cli_case{"MissingNamedFile", {"-d", "{missing}"},
             "Could not find velkorn database: {missing}\n", "", 1, places::both},
    // An empty name, as from -d "$DB" with DB unset, is no file: the fixed
    // places are not read instead.
    cli_case{"EmptyName", {"-d", ""}, "Could not find velkorn database: \n", "", 1,
             places::both},
    cli_case{"PathOver512Bytes", {"-d", "{long}"}, "1700 - found by a long path\n", "", 0},
    cli_case{"NameThatLooksLikeAUri", {"-d", "file:uri.db"},
             "2002 - the file called file:uri.db\n", "", 0, places::local}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Arguments, CliTest, ::testing::Values(
    cli_case{"DashX", {"-x"}, "called it1900 - local\n", "", 0, places::local},
    cli_case{"DashH", {"-h"}, "called it1900 - local\n", "", 0, places::local},
    cli_case{"HelpLookalikes", {"--HELP", "-help", "--help=yes"}, "called it1900 - local\n", "",
             0, places::local},
    cli_case{"OptionLookalikes", {"-rd", "-R", "-D"}, "called it1900 - local\n", "", 0,
             places::local},
    cli_case{"ThreeWords", {"a", "b", "c"}, "called it1900 - local\n", "", 0, places::local},
    cli_case{"RandomTwice", {"-r", "-r"}, "called it1900 - local\n", "", 0, places::local},
    // -rx is no -r: every entry of the day is printed, not one of them.
    cli_case{"RandomLookalike", {"-rx", "-d", "{named}"}, kNamed, "", 0},
    cli_case{"SecondNameWins", {"-d", "-d", "{named}"}, kNamed, "", 0},
    cli_case{"FileNamedDashR", {"-d", "-r"}, "2001 - the file called -r\n", "", 0,
             places::local}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Entries, CliTest, ::testing::Values(
    cli_case{"NoneToday", {"-d", "{quiet}"}, "", "", 0},
    cli_case{"RandomOfNone", {"-r", "-d", "{quiet}"}, "", "", 0},
    cli_case{"NullYearAndText", {"-d", "{nulls}"}, " - no year\n1999 - \n", "", 0},
    cli_case{"ShortYears", {"-d", "{short}"}, "44 - short year\n-300 - BC\n", "", 0},
    cli_case{"LeapDay", {"-d", "{named}"}, "1808 - named on the leap day\n", "", 0,
             places::any, utc_epoch(2024, 2, 29, 12, 0)},
    cli_case{"MarchFirst", {"-d", "{named}"}, "", "", 0, places::any,
             utc_epoch(2025, 3, 1, 12, 0)},
    // Shortly after midnight local time the new day counts, whatever UTC says.
    cli_case{"LocalDateAhead", {"-d", "{named}"}, kNamed, "", 0, places::any,
             utc_epoch(2025, 3, 4, 11, 30), "Pacific/Auckland"},
    cli_case{"LocalDateBehind", {"-d", "{named}"}, "1804 - named on the fourth\n", "", 0,
             places::any, utc_epoch(2025, 3, 5, 4, 30), "America/New_York"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Failures, CliTest, ::testing::Values(
    cli_case{"Directory", {"-d", "{folder}"}, "",
             "Error: Could not open database: {folder}: is a directory\n", 1},
    // A FIFO would block a reader until some writer came.
    cli_case{"Fifo", {"-d", "{fifo}"}, "",
             "Error: Could not open database: {fifo}: not a regular file\n", 1},
    // A device is no database either, /dev/null included.
    cli_case{"DevNull", {"-d", "/dev/null"}, "",
             "Error: Could not open database: /dev/null: not a regular file\n", 1},
    cli_case{"NoDatabase", {"-d", "{text}"}, "",
             "Error: Could not read database: {text}: file is not a database\n", 1},
    cli_case{"NoTable", {"-d", "{notable}"}, "",
             "Error: Could not read database: {notable}: no such table: velkorn\n", 1},
    cli_case{"TooFewColumns", {"-d", "{narrow}"}, "",
             "Error: Could not read database: {narrow}: "
             "table velkorn has fewer than five columns\n", 1},
    // A year past what the C library can break down: the clock is to
    // blame, not the database.
    cli_case{"NoLocalDate", {"-d", "{named}"}, "", "Error: Could not read the local date\n", 1,
             places::any, -1, "UTC", "+67768036191676800"}),
    case_name);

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

// The program only reads: the file keeps its bytes and its modification
// time, and no journal appears beside it.
TEST(ReadOnly, RunLeavesTheFileAsItWas) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string path = dir / "kept.db";
  make_database(path, {{"1999", 3, 5, "an entry"}});
  struct stat before {}, after {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string bytes = read_file(path);
  usleep(20 * 1000);
  run_options options;
  options.now = kMarch5;
  EXPECT_EQ(run_program(kVelkorn, {"-d", path}, options).status, 0);
  EXPECT_EQ(run_program(kVelkorn, {"-d", path, "-r"}, options).status, 0);
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

}  // namespace

namespace {

// The shipped binary is linked statically, where libfaketime cannot reach
// its clock, so it is checked against the tested twin at the real time:
// both runs of a pair fall in the same second, so even the random pick
// must agree.
TEST(ShippedBinary, AnswersAsTheTestedBuild) {
  const std::string &shipped = kShippedVelkorn;
  if (shipped == kVelkorn) GTEST_SKIP() << "this build tests the shipped binary itself";
  temp_dir dir;
  std::vector<row> rows;
  std::vector<std::string> texts;
  for (int month = 1; month <= 12; month++)
    for (int day = 1; day <= 31; day++)
      texts.push_back("event of " + std::to_string(month) + "/" + std::to_string(day));
  for (int i = 0; i < 12 * 31; i++) {
    rows.push_back({"1901", 1 + i / 31, 1 + i % 31, texts[i].c_str()});
    rows.push_back({"1902", 1 + i / 31, 1 + i % 31, "the second"});
  }
  make_database(dir / "year.db", rows);
  write_file(dir / "text.db", "not a database");
  std::vector<std::vector<std::string>> cases = {
      {"-d", dir / "year.db"}, {"-r", "-d", dir / "year.db"}, {"--help"}, {"-d"},
      {"-d", dir / "missing.db"}, {"-d", dir / "text.db"}, {"a", "b", "c", "d"}};
  for (const auto &args : cases) {
    run_result tested, ours;
    for (int attempt = 0; attempt < 20; attempt++) {
      std::time_t before = std::time(nullptr);
      tested = run_program(kVelkorn, args);
      ours = run_program(shipped, args);
      if (std::time(nullptr) == before) break;
    }
    std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(ours.out, tested.out) << shown;
    std::string expected_err = tested.err;
    for (size_t at; (at = expected_err.find(kVelkorn)) != std::string::npos;)
      expected_err.replace(at, kVelkorn.size(), shipped);
    EXPECT_EQ(ours.err, expected_err) << shown;
    EXPECT_EQ(ours.status, tested.status) << shown;
  }
}

}  // namespace

namespace {

// Texts as stored, and as a terminal shows them.
struct shown_text {
  const char *stored;
  const char *on_terminal;
};

// Control characters would retitle the window, clear the screen or forge
// a line on a terminal; in a pipe the bytes stay exactly as stored.
TEST(Terminal, ControlCharactersShowAsQuestionMarksOnlyOnATerminal) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  const shown_text texts[] = {
      {"\x1b]0;owned\x07title", "?]0;owned?title"},
      {"\x1b[2Jcleared", "?[2Jcleared"},
      {"line\rforged", "line?forged"},
      {"tab\tkept", "tab\tkept"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x85", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x85"},
      {"c1 \xc2\x9b""2J and raw \x9b""2J", "c1 ?2J and raw ?2J"},
      {"del\x7f", "del?"},
  };
  temp_dir dir;
  std::vector<row> rows = {{"19\x1b""99", 3, 5, "a year with an escape"}};
  std::string stored = "19\x1b""99 - a year with an escape\n";
  std::string shown = "19?99 - a year with an escape\n";
  for (const shown_text &t : texts) {
    rows.push_back({"2000", 3, 5, t.stored});
    stored += std::string("2000 - ") + t.stored + "\n";
    shown += std::string("2000 - ") + t.on_terminal + "\n";
  }
  make_database(dir / "db", rows);
  run_options terminal, pipe;
  terminal.now = pipe.now = kMarch5;
  terminal.stdout_to_terminal = true;
  pipe.stdout_to_pipe = true;
  run_result on_terminal = run_program(kVelkorn, {"-d", dir / "db"}, terminal);
  run_result in_pipe = run_program(kVelkorn, {"-d", dir / "db"}, pipe);
  EXPECT_EQ(on_terminal.out, shown);
  EXPECT_EQ(on_terminal.status, 0);
  EXPECT_EQ(in_pipe.out, stored);
  EXPECT_EQ(in_pipe.status, 0);
}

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
      if (symlink(i % 2 ? "real.db" : "fifo", next.c_str()) == 0) rename(next.c_str(), name.c_str());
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

namespace {

// Every file of a folder with its bytes and modification time.
std::map<std::string, std::string> snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    stat(entry.path().c_str(), &st);
    files[entry.path().filename()] = read_file(entry.path()) + "@" +
                                     std::to_string(st.st_mtim.tv_sec) + "." +
                                     std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// A writer that has committed a row into the -wal of its database and
// keeps it there, unsaved in the database file, while it lives.
const char *const kKeepInWal =
    "PRAGMA wal_autocheckpoint = 0; INSERT INTO velkorn (year, month, day, text) "
    "VALUES ('2024', 3, 5, 'unsaved')";

// The state of the files that a run finds.
enum class state {
  clean_wal,       // a WAL database whose changes are all saved: no -wal
  live_writer,     // a WAL database with a writer's unsaved changes in its -wal
  crashed_writer,  // a -wal of unsaved changes and no -shm: its writer died
  unreadable_wal,  // as crashed_writer, with a -wal that only root may read
  hot_journal,     // a rollback journal left by a writer that died mid-write
};

// Who runs velkorn, and where it finds the database.
enum class runner { owner, nobody, nobody_from_etc, owner_on_read_only_mount };

struct file_case {
  const char *name;
  state files;
  runner who;
  std::string out;
  std::string err;  // {db} stands for the database's real path
  int status;
};

std::string file_case_name(const ::testing::TestParamInfo<file_case> &info) {
  return info.param.name;
}

void PrintTo(const file_case &c, std::ostream *os) { *os << c.name; }

class ReadOnlyFiles : public ::testing::TestWithParam<file_case> {
 protected:
  // Lays out the files of state s as dir/w.db and what goes beside it.
  // Returns the writer that must live during the run, if any.
  std::unique_ptr<writer> prepare(state s) {
    std::string path = dir_ / "w.db", side = side_ / "w.db";
    if (s == state::hot_journal) {
      make_database(side, {{"1999", 3, 5, "saved"}});
      sqlite3 *handle = nullptr;
      sqlite3_open(side.c_str(), &handle);
      // Without sync the journal's header is written at once: copied in
      // the middle of the write, the pair is what a crash leaves.
      sqlite3_exec(handle, "PRAGMA synchronous = OFF; BEGIN; UPDATE velkorn SET text = 'half'",
                   nullptr, nullptr, nullptr);
      write_file(path, read_file(side));
      write_file(path + "-journal", read_file(side + "-journal"));
      sqlite3_close(handle);
      return nullptr;
    }
    make_database(s == state::clean_wal || s == state::live_writer ? path : side,
                  {{"1999", 3, 5, "saved"}});
    run_sql(s == state::clean_wal || s == state::live_writer ? path : side,
            "PRAGMA journal_mode = WAL");
    if (s == state::clean_wal) return nullptr;
    if (s == state::live_writer) return std::make_unique<writer>(path, kKeepInWal);
    writer dying(side, kKeepInWal);
    write_file(path, read_file(side));
    write_file(path + "-wal", read_file(side + "-wal"));
    if (s == state::unreadable_wal) chmod((path + "-wal").c_str(), 0600);
    return nullptr;
  }

  temp_dir dir_, side_;
};

TEST_P(ReadOnlyFiles, ReadsWhatItCanAndChangesNothing) {
  const file_case &c = GetParam();
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  run_options options;
  options.now = kMarch5;
  std::vector<std::string> args = {"-d", dir_ / "w.db"};
  options.as_nobody = c.who == runner::nobody || c.who == runner::nobody_from_etc;
  if (options.as_nobody && !can_run_as_nobody(&why)) GTEST_SKIP() << why;
  bool mounts = c.who == runner::nobody_from_etc || c.who == runner::owner_on_read_only_mount;
  if (mounts && !can_fake_etc(&why)) GTEST_SKIP() << why;
  if (c.who == runner::nobody_from_etc) {
    options.etc_database = dir_ / "w.db";
    args.clear();
  }
  if (c.who == runner::owner_on_read_only_mount) options.read_only_mount = dir_.path();
  // A folder that nobody may enter but not write to.
  chmod(dir_.path().c_str(), 0755);
  std::unique_ptr<writer> writer = prepare(c.files);
  std::map<std::string, std::string> before = snapshot(dir_.path());
  run_result r = run_program(kVelkorn, args, options);
  EXPECT_EQ(r.out, c.out);
  std::string err = c.err;
  std::string db = std::filesystem::canonical(dir_.path()).string() + "/w.db";
  for (size_t at; (at = err.find("{db}")) != std::string::npos;) err.replace(at, 4, db);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(snapshot(dir_.path()), before) << "the run created or changed a file";
}

const std::string kSaved = "1999 - saved\n";
const std::string kUnsaved = "1999 - saved\n2024 - unsaved\n";

INSTANTIATE_TEST_SUITE_P(Wal, ReadOnlyFiles, ::testing::Values(
    file_case{"CleanAsOwner", state::clean_wal, runner::owner, kSaved, "", 0},
    file_case{"CleanInAFolderNobodyCannotWrite", state::clean_wal, runner::nobody, kSaved, "", 0},
    file_case{"CleanAtEtcForNobody", state::clean_wal, runner::nobody_from_etc, kSaved, "", 0},
    file_case{"CleanOnAReadOnlyMount", state::clean_wal, runner::owner_on_read_only_mount,
              kSaved, "", 0},
    file_case{"LiveWritersUnsavedChanges", state::live_writer, runner::owner, kUnsaved, "", 0},
    file_case{"CrashedWritersUnsavedChanges", state::crashed_writer, runner::owner, kUnsaved,
              "", 0},
    file_case{"UnreadableWal", state::unreadable_wal, runner::nobody, "",
              "Error: Could not read database: {db}: {db}-wal may hold unsaved changes and "
              "cannot be read (Permission denied); they must be checkpointed by a program "
              "that can write the file\n", 1}),
    file_case_name);

INSTANTIATE_TEST_SUITE_P(Journal, ReadOnlyFiles, ::testing::Values(
    file_case{"HotJournal", state::hot_journal, runner::owner, "",
              "Error: Could not read database: {db}: a write was interrupted; {db}-journal "
              "must be rolled back by a program that can write the file\n", 1}),
    file_case_name);

}  // namespace

namespace {

// The memory limit leaves room for real days: a million entries of about
// a hundred bytes each are all printed.
TEST(LargeDay, AMillionEntriesPrintWhole) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  run_sql(dir / "big.db",
          "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; " + std::string(kCreateTable) +
              "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
              "WHERE i < 1000000) INSERT INTO velkorn (year, month, day, text) "
              "SELECT 1000 + i % 1000, 3, 5, printf('entry %07d %.*c', i, 80, '.') FROM n");
  run_options options;
  options.now = kMarch5;
  options.stdout_path = dir / "out";
  run_result r = run_program(kVelkorn, {"-d", dir / "big.db"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::string out = read_file(dir / "out");
  const std::string dots(80, '.');
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1000000);
  const std::string first = "1001 - entry 0000001 " + dots + "\n";
  const std::string last = "1000 - entry 1000000 " + dots + "\n";
  EXPECT_EQ(out.size(), 1000000 * first.size());
  EXPECT_EQ(out.substr(0, first.size()), first);
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
#ifndef __SANITIZE_ADDRESS__  // the sanitizers' own memory counts as the run's
  EXPECT_LT(r.max_rss_kib, 512 * 1024);
#endif
}

}  // namespace
