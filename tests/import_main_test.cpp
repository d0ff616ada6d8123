// SPDX-License-Identifier: BSD-2-Clause
// Runs velkorn-import as a process, then velkorn on what it made.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "process.h"

namespace {

// Paths of the importer and of the viewer that reads what it writes, both taken from the
// IMPORT_BINARY and VELKORN_BINARY macros.
const std::string kImporter = IMPORT_BINARY;
const std::string kVelkorn = VELKORN_BINARY;

// The summary counts 3 events: two TSV rows, whose header line is not counted, and the Viking
// entry. The Viking entry's year sits on a tab-indented continuation line. "Moon Day" has no year,
// and "# a comment" is counted as the one other line.
TEST(ImportMain, ImportedEventsAreTodaysEntries) {
  std::string why;
  // The viewer's output depends on the current date, so the test is skipped when the clock cannot
  // be fixed.
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  write_file(dir / "events.tsv",
             "year\tmonth\tday\ttext\n1969\t7\t20\tApollo 11 lands on the Moon\n"
             "1789\t7\t14\tThe Bastille is stormed\n");
  write_file(dir / "calendar.test",
             "07/20\tFirst Viking lander touches down on Mars,\n\t1976\n"
             "07/20\tMoon Day\n"
             "# a comment\n");
  // Given only the two inputs, events.tsv stands where DATABASE goes, so the run must fail with
  // status 1.
  run_result imported =
      run_program(kImporter, {dir / "events.tsv", dir / "calendar.test"}, {});
  EXPECT_EQ(imported.status, 1) << "the database argument is missing";
  imported = run_program(kImporter, {dir / "out.db", dir / "events.tsv", dir / "calendar.test"});
  // The summary goes to standard error only; standard output stays empty.
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err,
            "velkorn-import: imported 3 events from 2 files; skipped 1 entry without a "
            "year, 0 entries on variable dates and 1 other line\n");
  ASSERT_EQ(imported.status, 0);
  run_options on_july_20;
  // 09:00 UTC on 20 July 2025 makes the viewer show only 7/20 entries, so the Bastille (7/14) is
  // absent.
  on_july_20.now = utc_epoch(2025, 7, 20, 9, 0);
  run_result shown = run_program(kVelkorn, {"-d", dir / "out.db"}, on_july_20);
  // The trailing comma before the continuation line is dropped from the Viking text, and the
  // entries come out ordered by year.
  EXPECT_EQ(shown.out,
            "1969 - Apollo 11 lands on the Moon\n"
            "1976 - First Viking lander touches down on Mars\n");
  EXPECT_EQ(shown.status, 0);
}

// Every case must fail with status 1 and leave no new.db. old.db must stay byte for byte, and the
// final listing shows that no hidden working file was left behind.
TEST(ImportMain, FailedImportLeavesNoDatabaseAndKeepsAnExistingOne) {
  temp_dir dir;
  write_file(dir / "good.tsv", "1969\t7\t20\tMoon\n");
  write_file(dir / "bad.tsv", "1969\t7\t20\tMoon\n\n1970\t2\t30\tNo such day\n");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{dir / "new.db", dir / "good.tsv", dir / "bad.tsv"},
       "velkorn-import: " + dir / "bad.tsv" + ":3: day '30' is not a day of month 2\n"},
      {{dir / "new.db", dir / "missing.tsv"},
       "velkorn-import: " + dir / "missing.tsv" + ": No such file or directory\n"},
      {{dir / "new.db", dir.path()}, "velkorn-import: " + dir.path() + ": Is a directory\n"},
      {{"-f", dir / "old.db", dir / "bad.tsv"},
       "velkorn-import: " + dir / "bad.tsv" + ":3: day '30' is not a day of month 2\n"},
      {{dir / "old.db", dir / "good.tsv"},
       "velkorn-import: " + dir / "old.db" + ": exists (use -f to replace it)\n"},
  };
  // old.db is made once and snapshotted, so each case is compared against the same bytes.
  make_database(dir / "old.db", {{"1066", 10, 14, "Hastings"}});
  const std::string old = read_file(dir / "old.db");
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.db"));
    EXPECT_EQ(read_file(dir / "old.db"), old);
  }
  // Only the three files that were written remain, so no failed run left a temporary file.
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"bad.tsv", "good.tsv", "old.db"}));
}

}  // namespace

namespace {

// Runs the importer with standard input read from the file at input.
run_result import_from_stdin(const std::vector<std::string> &args, const std::string &input) {
  // Builds `exec "$0" "$1" ... "$n" < "$INPUT"`, with the importer as $0 and each argument as a
  // positional parameter, so names are never quoted into the command text. For example, three args
  // give "$1" "$2" "$3". exec makes the shell's status the importer's own.
  std::string command = "exec \"$0\"";
  for (std::size_t i = 1; i <= args.size(); i++) command += " \"$" + std::to_string(i) + "\"";
  std::vector<std::string> argv = {"-c", command + " < \"$INPUT\"", kImporter};
  argv.insert(argv.end(), args.begin(), args.end());
  // INPUT names the file for the redirection and is removed again once the run returns.
  setenv("INPUT", input.c_str(), 1);
  run_result r = run_program("/bin/sh", argv);
  unsetenv("INPUT");
  return r;
}

// Cases: a capitalised .TSV extension still means TSV. --format tsv reads a .txt file as TSV, and
// --format calendar overrides a .tsv name. "-" reads standard input as TSV unless a format is
// given. Only calendar reads report the skipped counts.
TEST(ImportMain, ChoosesTheReaderByFormatNameOrStandardInput) {
  temp_dir dir;
  const std::string tsv = "1969\t7\t20\tApollo 11 lands on the Moon\n";
  const std::string calendar = "07/20\tApollo 11 lands on the Moon, 1969\n";
  write_file(dir / "events.TSV", tsv);
  write_file(dir / "events.txt", tsv);
  write_file(dir / "moon.tsv", calendar);
  write_file(dir / "moon.cal", calendar);
  const std::string from_tsv = "velkorn-import: imported 1 event from 1 file\n";
  const std::string from_calendar =
      "velkorn-import: imported 1 event from 1 file; skipped 0 entries without a year, "
      "0 entries on variable dates and 0 other lines\n";
  struct {
    const char *name;
    std::vector<std::string> format;  // options before DATABASE
    std::string file, input;          // input: what standard input holds
    std::string err;
  } cases[] = {
      {".TSV in capitals", {}, dir / "events.TSV", "", from_tsv},
      {"--format tsv", {"--format", "tsv"}, dir / "events.txt", "", from_tsv},
      {"--format calendar", {"--format", "calendar"}, dir / "moon.tsv", "", from_calendar},
      {"- as TSV", {}, "-", dir / "events.txt", from_tsv},
      {"- as a calendar", {"--format", "calendar"}, "-", dir / "moon.cal", from_calendar},
  };
  run_options on_july_20;
  on_july_20.now = utc_epoch(2025, 7, 20, 9, 0);
  std::string why;
  // The imports are checked in every case; the viewer check runs only when the clock can be fixed.
  bool frozen = can_fake_clock(&why);
  for (const auto &c : cases) {
    // -f is passed each time because every case rewrites the same out.db.
    std::vector<std::string> args = {"-f"};
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.push_back(dir / "out.db");
    args.push_back(c.file);
    // An empty input means the file is named as an argument; otherwise the named file is fed on
    // standard input.
    run_result r = c.input.empty() ? run_program(kImporter, args) : import_from_stdin(args, c.input);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    if (frozen) {
      EXPECT_EQ(run_program(kVelkorn, {"-d", dir / "out.db"}, on_july_20).out,
                "1969 - Apollo 11 lands on the Moon\n")
          << c.name;
    }
  }
}

// A file with no known extension is read as a calendar, and TSV lines in it are refused with a
// hint. A missing #include fails at its own line. --format rejects other values, and a missing
// value is reported the same way. After DATABASE, "--format" is taken as an input file name.
TEST(ImportMain, RefusesWhatItCannotReadAndWritesNothing) {
  temp_dir dir;
  write_file(dir / "events.txt", "year\tmonth\tday\ttext\n1969\t7\t20\tMoon\n");
  write_file(dir / "outer.cal", "07/20\tMoon, 1969\n#include <no-such-calendar>\n");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{dir / "new.db", dir / "events.txt"},
       "velkorn-import: " + dir / "events.txt" +
           ": no calendar dates, but lines of TSV (year, month, day, text); use --format tsv "
           "to read it as TSV\n"},
      {{dir / "new.db", dir / "outer.cal"},
       "velkorn-import: " + dir / "outer.cal" +
           ":2: cannot include no-such-calendar: No such file or directory\n"},
      {{"--format", "csv", dir / "new.db", dir / "events.txt"},
       "velkorn-import: --format takes tsv or calendar\n"},
      {{dir / "new.db", "--format"},
       "velkorn-import: --format: No such file or directory\n"},
      {{"--format"}, "velkorn-import: --format takes tsv or calendar\n"},
  };
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args);
    // An option error is followed by the usage lines.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
    EXPECT_EQ(r.status, 1) << r.err;
    // No case, option errors included, may leave new.db behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "new.db")) << r.err;
  }
}

// BC years come first, the larger number earliest, and "B.C." is shown as "BC". Numeric years
// follow in ascending order, and a year that is not a number comes last.
TEST(ImportMain, PrintsEachDayInOrderOfTime) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  write_file(dir / "events.tsv",
             "1969\t7\t20\tApollo 11 lands on the Moon\n"
             "c. 1500\t7\t20\tA year that is no number\n"
             "1976\t7\t20\tViking 1 lands on Mars\n");
  write_file(dir / "calendar.test",
             "07/20\tAn event, 356 BC\n"
             "07/20\tAnother of that year, 1969\n"
             "07/20\tEarlier still, 1000 B.C.\n");
  ASSERT_EQ(run_program(kImporter, {dir / "out.db", dir / "events.tsv", dir / "calendar.test"}).status, 0);
  run_options on_july_20;
  on_july_20.now = utc_epoch(2025, 7, 20, 9, 0);
  EXPECT_EQ(run_program(kVelkorn, {"-d", dir / "out.db"}, on_july_20).out,
            "1000 BC - Earlier still\n"
            "356 BC - An event\n"
            "1969 - Apollo 11 lands on the Moon\n"
            "1969 - Another of that year\n"
            "1976 - Viking 1 lands on Mars\n"
            "c. 1500 - A year that is no number\n");
}

}  // namespace
