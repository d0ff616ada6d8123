// SPDX-License-Identifier: BSD-2-Clause
// velkorn-import's command line: the arguments, the reader each input
// gets, the summary and the errors, as a user runs it; then velkorn on
// what it made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// Imports a TSV file and a BSD calendar, then runs velkorn on the result at a faked date.
TEST(ImportCli, ImportedEventsAreTodaysEntries) {
  std::string why;
  // velkorn_at runs velkorn at the date kJuly20, which needs a faked clock. Without one, the test
  // is skipped, with `why` as the reason.
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  // The header row is passed over without being counted, and the 7/14 event is imported but not
  // shown on July 20.
  write_file(dir / "events.tsv",
             "year\tmonth\tday\ttext\n1969\t7\t20\tApollo 11 lands on the Moon\n"
             "1789\t7\t14\tThe Bastille is stormed\n");
  // The Viking entry's year is on a continuation line after the comma, so it counts as an event.
  // "Moon Day" has no year, and the comment is the one other line. With the two TSV events, that
  // makes the 3 events of the summary below.
  write_file(dir / "calendar.test",
             "07/20\tFirst Viking lander touches down on Mars,\n\t1976\n"
             "07/20\tMoon Day\n"
             "# a comment\n");
  // Without DATABASE, the first input is taken for it, and refused.
  run_result imported = run_program(kImporter, {dir / "events.tsv", dir / "calendar.test"});
  // Given only inputs, the first is taken for DATABASE, and an existing text file is refused there
  // rather than overwritten.
  EXPECT_EQ(imported.err, "velkorn-import: " + dir / "events.tsv" +
                              " is a text file, not an SQLite database; DATABASE comes first\n");
  EXPECT_EQ(imported.status, 1);
  // The same files, with a new database named first.
  imported = run_program(kImporter, {dir / "out.db", dir / "events.tsv", dir / "calendar.test"});
  // The summary goes to standard error, and nothing to standard output.
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err,
            "velkorn-import: imported 3 events from 2 files; skipped 1 entry without a "
            "year and 1 other line\n");
  ASSERT_EQ(imported.status, 0);
  run_result shown = velkorn_at(kJuly20, dir / "out.db");
  // Only July 20 events are shown, as "year - text" lines. The Bastille event of 7/14 is stored
  // but not listed.
  EXPECT_EQ(shown.out,
            "1969 - Apollo 11 lands on the Moon\n"
            "1976 - First Viking lander touches down on Mars\n");
  EXPECT_EQ(shown.status, 0);
}

// Each case is one input whose reader must be chosen from its name, its first bytes or --format,
// with "-" meaning standard input.
TEST(ImportCli, ChoosesTheReaderByFormatNameOrStandardInput) {
  temp_dir dir;
  const std::string tsv = "1969\t7\t20\tApollo 11 lands on the Moon\n";
  const std::string calendar = "07/20\tApollo 11 lands on the Moon, 1969\n";
  // Capital letters in the extension still select TSV.
  write_file(dir / "events.TSV", tsv);
  // A .txt name says nothing, so this file needs --format tsv.
  write_file(dir / "events.txt", tsv);
  // Calendar lines under a .tsv name; --format calendar overrides the name.
  write_file(dir / "moon.tsv", calendar);
  write_file(dir / "moon.cal", calendar);
  // Both readers produce the same summary, so the message cannot tell which reader ran; velkorn's
  // output is what shows the event was read.
  const std::string from_tsv = "velkorn-import: imported 1 event from 1 file\n";
  const std::string from_calendar = from_tsv;
  write_file(dir / "moon.CSV", "1969,7,20,Apollo 11 lands on the Moon\n");
  write_file(dir / "moon.txt", "1969,7,20,Apollo 11 lands on the Moon\n");
  // The FN ends in a comma, and the vCard reader adds " born", giving the "Moon, born" that `born`
  // expects.
  const std::string card =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Apollo 11 lands on the Moon,\r\nBDAY:1969-07-20\r\n"
      "END:VCARD\r\n";
  // One card under three names: two extensions in either case, and a name without one that only
  // the BEGIN:VCARD line can identify.
  for (const char *name : {"moon.vcf", "moon.VCard", "contacts"}) write_file(dir / name, card);
  // The card's own BEGIN:VCARD line (13 bytes with its CRLF) is cut off and replaced by a UTF-8
  // byte order mark, a blank line and a lower-case begin:vcard.
  write_file(dir / "moon.card", "\xEF\xBB\xBF\r\nbegin:vcard\r\n" + card.substr(13));
  const std::string event =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19690720T201700Z\r\n"
      "SUMMARY:Apollo 11 lands on the Moon\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  // .ics and .iCal are recognised by name, "export" by its BEGIN:VCALENDAR, and ".text" only
  // through --format icalendar.
  for (const char *name : {"moon.ics", "moon.iCal", "export", "moon.text"})
    write_file(dir / name, event);
  make_database(dir / "moon.db", {{"1969", 7, 20, "Apollo 11 lands on the Moon"}});
  // A database copied under a .tsv name is still read as a database, by its first bytes.
  std::filesystem::copy_file(dir / "moon.db", dir / "moon-db.tsv");
  const std::string born = "1969 - Apollo 11 lands on the Moon, born\n";
  // `err` is the whole expected standard error. `shown` defaults to the plain event, and the vCard
  // cases give `born` in its place.
  struct {
    const char *name;
    std::vector<std::string> format;  // options before DATABASE
    std::string file, input;          // input: what standard input holds
    std::string err;
    std::string shown = "1969 - Apollo 11 lands on the Moon\n";
  } cases[] = {
      {".TSV in capitals", {}, dir / "events.TSV", "", from_tsv},
      {"--format tsv", {"--format", "tsv"}, dir / "events.txt", "", from_tsv},
      {"--format calendar", {"--format", "calendar"}, dir / "moon.tsv", "", from_calendar},
      {"- as TSV", {}, "-", dir / "events.txt", from_tsv},
      {"- as a calendar", {"--format", "calendar"}, "-", dir / "moon.cal", from_calendar},
      {".CSV in capitals", {}, dir / "moon.CSV", "", from_tsv},
      {"--format csv", {"--format", "csv"}, dir / "moon.txt", "", from_tsv},
      {"- as CSV", {"--format", "csv"}, "-", dir / "moon.txt", from_tsv},
      {".vcf", {}, dir / "moon.vcf", "", from_tsv, born},
      {".VCard in capitals", {}, dir / "moon.VCard", "", from_tsv, born},
      {"a name that says nothing, BEGIN:VCARD", {}, dir / "contacts", "", from_tsv, born},
      {"BEGIN:VCARD after a mark and blanks", {}, dir / "moon.card", "", from_tsv, born},
      {"--format vcard", {"--format", "vcard"}, "-", dir / "contacts", from_tsv, born},
      {".ics", {}, dir / "moon.ics", "", from_tsv},
      {".iCal in capitals", {}, dir / "moon.iCal", "", from_tsv},
      {"a name that says nothing, BEGIN:VCALENDAR", {}, dir / "export", "", from_tsv},
      {"--format icalendar", {"--format", "icalendar"}, dir / "moon.text", "", from_tsv},
      {"a database, by its first bytes", {}, dir / "moon.db", "", from_tsv},
      {"a database whose name ends in .tsv", {}, dir / "moon-db.tsv", "", from_tsv},
      {"a database, whatever --format says",
       {"--format", "calendar"},
       dir / "moon.db",
       "",
       from_tsv},
      {"- as a velkorn database", {"--format", "velkorn"}, "-", dir / "moon.db", from_tsv},
  };
  std::string why;
  // Checked once for all cases. Without a faked clock, only the import's messages and status are
  // checked, and velkorn is not run.
  bool frozen = can_fake_clock(&why);
  for (const auto &c : cases) {
    // -f lets each case write over the out.db the case before it left, so velkorn shows only this
    // case's event.
    std::vector<std::string> args = {"-f"};
    // Format options go before DATABASE, since options after it are refused.
    args.insert(args.end(), c.format.begin(), c.format.end());
    args.push_back(dir / "out.db");
    args.push_back(c.file);
    run_options reading;
    // The file fed to standard input when FILE is "-".
    reading.stdin_path = c.input;
    run_result r = run_program(kImporter, args, reading);
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    // velkorn's output is checked only when the clock could be faked.
    if (frozen) {
      EXPECT_EQ(velkorn_at(kJuly20, dir / "out.db").out, c.shown) << c.name;
    }
  }
}

// The importer is started on a FIFO whose data a background writer supplies.
TEST(ImportCli, LooksAtTheFirstLineOfRegularFilesOnly) {
  // Looking into a FIFO would take the bytes its reader needs.
  temp_dir dir;
  // Creating the FIFO is asserted, since the importer could not be run on it otherwise.
  ASSERT_EQ(mkfifo((dir / "events").c_str(), 0600), 0);
  // In the shell, $0 is the FIFO, $1 the importer and $2 the database. printf writes into the FIFO
  // in the background, blocking until a reader opens it, while exec replaces the shell with the
  // importer reading the FIFO as its FILE.
  run_result r = run_program(
      "/bin/sh", {"-c", "printf '07/20\\tMoon, 1969\\n' > \"$0\" & exec \"$1\" \"$2\" \"$0\"",
                  dir / "events", kImporter, dir / "out.db"});
  // The FIFO's name has no extension and is not looked into, yet its one calendar line is read as
  // a BSD calendar.
  EXPECT_EQ(r.err, "velkorn-import: imported 1 event from 1 file\n");
  EXPECT_EQ(r.status, 0);
}

// Imports one file of each text format in a single run and shows the merged result on July 20.
TEST(ImportCli, MixesEveryFormatInOneRun) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  write_file(dir / "events.tsv", "1969\t7\t20\tApollo 11 lands on the Moon\n");
  // A header, CRLF ends and a quoted field holding a comma and a line break, which velkorn shows
  // as a blank.
  write_file(dir / "events.csv",
             "year,month,day,text\r\n1976,7,20,\"Viking 1 lands on Mars,\nChryse Planitia\"\r\n");
  write_file(dir / "calendar.test", "07/20\tFirst rocket launch, 356 BC\n07/20\tMoon Day\n");
  // Hillary's card has a year. Anna's --0720 has none and is skipped.
  write_file(dir / "contacts.vcf",
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Edmund Hillary\r\nBDAY:1919-07-20\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nBDAY:--0720\r\nEND:VCARD\r\n");
  // The yearly event is kept, in the year it began; the weekly one is skipped.
  write_file(
      dir / "family.ics",
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19690720\r\nRRULE:FREQ=YEARLY\r\n"
      "SUMMARY:Mum and Dad watch the landing\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\n"
      "DTSTART:20230720T180000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n");
  run_result imported =
      run_program(kImporter, {dir / "out.db", dir / "events.tsv", dir / "events.csv",
                              dir / "calendar.test", dir / "contacts.vcf", dir / "family.ics"});
  // 5 events: the Moon, Viking, the rocket, Hillary and the landing watch. The 2 entries without a
  // year are "Moon Day" and Anna, and the 1 more frequent event is the choir.
  EXPECT_EQ(imported.err,
            "velkorn-import: imported 5 events from 5 files; skipped 2 entries without a year "
            "and 1 event that recurs more often than yearly\n");
  ASSERT_EQ(imported.status, 0);
  // The BC year comes before the AD ones.
  EXPECT_EQ(velkorn_at(kJuly20, dir / "out.db").out,
            "356 BC - First rocket launch\n"
            "1919 - Edmund Hillary born\n"
            "1969 - Apollo 11 lands on the Moon\n"
            "1969 - Mum and Dad watch the landing\n"
            "1976 - Viking 1 lands on Mars, Chryse Planitia\n");
}

// Imports the sample file of each format together and checks only the summary and the exit status.
TEST(ImportCli, ImportsTheSampleOfEachFormat) {
  temp_dir dir;
  const std::string &data = kSamples;
  run_result r = run_program(kImporter, {dir / "out.db", data + "/sample.tsv", data + "/sample.csv",
                                         data + "/sample.vcf", data + "/sample.ics"});
  // The identical event is one found across the four samples, as duplicates are counted across
  // files.
  EXPECT_EQ(r.err,
            "velkorn-import: imported 51 events from 4 files; skipped 1 entry without a year, "
            "1 event that recurs more often than yearly and 1 identical event\n");
  EXPECT_EQ(r.status, 0);
}

// Each case has a fault, and the database that would have been written must not exist afterwards.
TEST(ImportCli, RefusesWhatItCannotReadAndWritesNothing) {
  temp_dir dir;
  // TSV content under a .txt name finds no calendar dates, and the error suggests --format tsv.
  write_file(dir / "events.txt", "year\tmonth\tday\ttext\n1969\t7\t20\tMoon\n");
  // An #include of a calendar that does not exist fails at its own line, 2.
  write_file(dir / "outer.cal", "07/20\tMoon, 1969\n#include <no-such-calendar>\n");
  write_file(dir / "bad.csv", "1969,7,20,Moon\n1969,7,21,\"Walk\n");
  write_file(dir / "bad.vcf", "BEGIN:VCARD\nFN:Moon\nBDAY:1969-07-32\nEND:VCARD\n");
  write_file(dir / "bad.ics", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:19690720\n");
  // 03/04 and 05/06 have no part above 12, so neither order of day and month can be told.
  write_file(dir / "ambiguous.csv", "Date,Event\n03/04/1950,a\n05/06/1951,b\n");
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
      {{"--format", "ods", dir / "new.db", dir / "events.txt"},
       "velkorn-import: --format takes tsv, csv, calendar, vcard, icalendar or velkorn\n"},
      {{dir / "new.db", "--format"},
       "velkorn-import: --format after DATABASE: options come before DATABASE\n"},
      {{"--format"},
       "velkorn-import: --format takes tsv, csv, calendar, vcard, icalendar or velkorn\n"},
      {{dir / "new.db", dir / "bad.csv"},
       "velkorn-import: " + dir / "bad.csv" + ":2: a quoted field is not closed\n"},
      {{dir / "new.db", dir / "bad.vcf"},
       "velkorn-import: " + dir / "bad.vcf" +
           ":3: BDAY '1969-07-32' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)\n"},
      {{dir / "new.db", dir / "bad.ics"},
       "velkorn-import: " + dir / "bad.ics" + ":2: BEGIN:VEVENT without END:VEVENT\n"},
      {{"--format", "icalendar", dir / "new.db", dir / "events.txt"},
       "velkorn-import: " + dir / "events.txt" + ":1: not an iCalendar line (NAME:VALUE)\n"},
      {{dir / "new.db", dir / "ambiguous.csv"},
       "velkorn-import: " + dir / "ambiguous.csv" +
           ":2: cannot tell whether '03/04/1950' is day/month/year or month/day/year: no slashed "
           "date in the file has a day above 12 to tell; --date-order dmy or --date-order mdy "
           "says which\n"},
      {{"--separator", "x", dir / "new.db", dir / "events.txt"},
       "velkorn-import: --separator takes comma, semicolon, tab or another mark, such as '|'\n"},
      {{dir / "new.db", "--separator"},
       "velkorn-import: --separator after DATABASE: options come before DATABASE\n"},
      {{"--separator"},
       "velkorn-import: --separator takes comma, semicolon, tab or another mark, such as '|'\n"},
      {{"--date-order", "ymd", dir / "new.db", dir / "events.txt"},
       "velkorn-import: --date-order takes dmy (12/04/1950) or mdy (04/12/1950)\n"},
      {{"--charset", "no-such-set", dir / "new.db", dir / "events.txt"},
       "velkorn-import: --charset takes a character set, such as windows-1252 or utf-16le; "
       "'no-such-set' is none\n"},
      {{"--charset"},
       "velkorn-import: --charset takes a character set, such as windows-1252 or utf-16le\n"},
  };
  // Every case runs the importer without standard input or a working folder of its own.
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args);
    // An option error is followed by the usage lines.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err);
    EXPECT_EQ(r.status, 1) << r.err;
    // No case may leave new.db behind, whether its fault lies in an option or in an input.
    EXPECT_FALSE(std::filesystem::exists(dir / "new.db")) << r.err;
  }
}

// An error may quote bytes of an input: on a terminal they cannot retitle
// the window, clear the screen or forge a line; to a file they go out as
// they are.
TEST(ImportCli, MessagesOnATerminalShowControlCharactersAsQuestionMarks) {
  // Skipped where no terminal can be opened for standard error, with `why` as the reason.
  std::string why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  // The include name holds an ESC and a BEL byte, each of which comes out as '?' on a terminal.
  write_file(dir / "title.cal", "#include \"\033]0;owned\007x\"\n");
  write_file(dir / "clear.tsv", "1969\t\033[2J\t20\tMoon\n");
  // In UTF-8 the two bytes are one C1 control, shown as a single '?'. Under the C locale they are
  // taken one at a time: the first is kept and the second shown as '?'.
  write_file(dir / "c1.tsv", "1969\t7\xc2\x9b\t20\tMoon\n");
  struct {
    const char *name;
    std::string input;
    bool terminal;
    const char *locale;  // what the terminal's character set is taken from
    std::string err;
  } cases[] = {
      {"an include name", "title.cal", true, "C.UTF-8",
       "title.cal:1: cannot include ?]0;owned?x: No such file or directory"},
      {"a TSV field", "clear.tsv", true, "C.UTF-8", "clear.tsv:1: month '?[2J' is not 1 to 12"},
      {"a C1 control in UTF-8", "c1.tsv", true, "C.UTF-8", "c1.tsv:1: month '7?' is not 1 to 12"},
      {"a C1 byte on an 8-bit terminal", "c1.tsv", true, "C",
       "c1.tsv:1: month '7\xc2?' is not 1 to 12"},
      {"to a file, as it is", "clear.tsv", false, "C.UTF-8",
       "clear.tsv:1: month '\033[2J' is not 1 to 12"},
  };
  for (const auto &c : cases) {
    run_options options;
    // Run in the folder so that messages carry the bare file names the cases expect.
    options.cwd = dir.path();
    options.term = "dumb";  // no progress line to tell apart from the message
    options.stderr_to_terminal = c.terminal;
    options.locale = c.locale;
    // Each case fails, so new.db is never written, and no database is left from one case to the
    // next.
    run_result r = run_program(kImporter, {"new.db", c.input}, options);
    EXPECT_EQ(r.err, "velkorn-import: " + c.err + "\n") << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
  }
}

// After --, a DATABASE or FILE that begins with '-' is a name.
TEST(ImportCli, TwoDashesEndTheOptions) {
  temp_dir dir;
  // The file's name begins with '-'.
  write_file(dir / "-events.tsv", kMoon);
  struct {
    const char *name;
    std::vector<std::string> args;
  } cases[] = {
      {"a new database", {"--", "-odd.db", "-events.tsv"}},
      {"a replaced one", {"-f", "--", "-odd.db", "-events.tsv"}},
  };
  run_options in_dir;
  in_dir.cwd = dir.path();
  for (const auto &c : cases) {
    // Run in the folder, so both names are relative.
    run_result r = run_program(kImporter, c.args, in_dir);
    EXPECT_EQ(r.err, "velkorn-import: imported 1 event from 1 file\n") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    // stored_rows lists the row number, year, month/day and text. With -f, the second case
    // replaces the database the first made, so it still holds one row.
    EXPECT_EQ(stored_rows(dir / "-odd.db"), "1 1969 7/20 Moon\n") << c.name;
    // No file appears beside the input and the database.
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"-events.tsv", "-odd.db"}))
        << c.name;
  }
}

// Each case is a usage error that must print a usage text and leave the folder holding only its
// input.
TEST(ImportCli, UsageErrorsMakeNoFile) {
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  struct {
    const char *name;
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {"nothing", {}, "velkorn-import: missing DATABASE and FILE"},
      {"DATABASE without FILE", {dir / "new.db"}, "velkorn-import: missing FILE"},
      {"-f DATABASE without FILE", {"-f", dir / "new.db"}, "velkorn-import: missing FILE"},
      {"empty DATABASE", {"", dir / "events.tsv"}, "velkorn-import: DATABASE is an empty name"},
  };
  // The first line gives the particular fault, and the usage follows it.
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << c.name;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << c.name;
    // Not even "-f new.db" without a FILE creates the database.
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"events.tsv"}) << c.name;
  }
}

// Each summary must use the singular for a count of one and the plural otherwise.
TEST(ImportCli, SummaryCountsInSingularAndPlural) {
  temp_dir dir;
  write_file(dir / "one.tsv", kMoon);
  // The summary expects one event, one entry without a year (07/21), one on a variable date
  // (Easter) and one other line (the comment).
  write_file(dir / "calendar.one",
             "07/20\tMoon, 1969\n07/21\tA day\nEaster\tEaster Sunday\n# note\n");
  // Two entries without a year, two on variable dates (Easter and Easter+1) and two other lines
  // (the comment and LANG=C); with one.tsv, the run stores 2 events.
  write_file(dir / "calendar.two",
             "07/20\tMoon landing, 1969\n07/21\tA day\n07/22\tAnother day\nEaster\tEaster Sunday\n"
             "Easter+1\tEaster Monday\n# note\nLANG=C\n");
  struct {
    const char *name;
    std::vector<std::string> files;
    std::string summary;
  } cases[] = {
      {"singular", {dir / "one.tsv"}, "imported 1 event from 1 file"},
      {"one of each",
       {dir / "calendar.one"},
       "imported 1 event from 1 file; skipped 1 entry without a year, 1 entry on a variable "
       "date and 1 other line"},
      {"plural",
       {dir / "calendar.two", dir / "one.tsv"},
       "imported 2 events from 2 files; skipped 2 entries without a year, 2 entries on "
       "variable dates and 2 other lines"},
  };
  for (const auto &c : cases) {
    // -f lets the second case replace the database the first wrote.
    std::vector<std::string> args = {"-f", dir / "out.db"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    run_result r = run_program(kImporter, args);
    EXPECT_EQ(r.err, "velkorn-import: " + c.summary + "\n") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
}

// When nothing would be stored, the run fails with status 1 and writes no database.
TEST(ImportCli, AnImportThatStoresNothingFails) {
  temp_dir dir;
  // Only a header and a comment: the summary names no skipped lines at all.
  write_file(dir / "header.tsv", "year\tmonth\tday\ttext\n# nothing yet\n");
  write_file(dir / "calendar.holidays", "01/01\tNew Year's Day\n");
  // Two entries without a year, and LANG=C as the other line.
  write_file(dir / "calendar.mine", "12/12\tMum's birthday\n03/09\tAnna's birthday\nLANG=C\n");
  // Three lines that no reader takes, the indented one among them.
  write_file(dir / "notes.txt", "Shopping list\n\teggs, milk\nCall Anna\n");
  write_file(dir / "contacts.vcf", "BEGIN:VCARD\r\nFN:Anna\r\nBDAY:--0309\r\nEND:VCARD\r\n");
  write_file(dir / "weekly.ics",
             "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20230109T190000\r\n"
             "RRULE:FREQ=WEEKLY\r\nSUMMARY:Choir\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // Ends every message here, naming the database that was not created.
  const std::string not_written = "; " + dir / "new.db" + " is not written\n";
  // Added only where entries without a year were skipped; the header.tsv and weekly.ics messages
  // do not have it.
  const std::string year_hint =
      "; an entry needs its year, in a calendar file after a comma: "
      "\"12/12<TAB>Mum born, 1950\"";
  struct {
    const char *input;
    std::string err;
  } cases[] = {
      {"header.tsv", "no events found in 1 file"},
      {"calendar.holidays",
       "no events found in 1 file: skipped 1 entry without a year" + year_hint},
      {"calendar.mine",
       "no events found in 1 file: skipped 2 entries without a year and 1 other line" + year_hint},
      {"notes.txt",
       "no events found in 1 file: skipped 3 lines in no format velkorn-import reads; "
       "velkorn-import reads BSD calendar, TSV, CSV, vCard, iCalendar and velkorn database "
       "files, and --format names one"},
      {"contacts.vcf", "no events found in 1 file: skipped 1 entry without a year" + year_hint},
      {"weekly.ics",
       "no events found in 1 file: skipped 1 event that recurs more often than yearly"},
  };
  // Each case imports one file into a new.db that must not be created.
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, {dir / "new.db", dir / c.input});
    EXPECT_EQ(r.err, "velkorn-import: " + c.err + not_written) << c.input;
    EXPECT_EQ(r.status, 1) << c.input;
  }
  // After every case, the folder holds only the inputs, so no failing run has created new.db.
  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"calendar.holidays", "calendar.mine", "contacts.vcf",
                                      "header.tsv", "notes.txt", "weekly.ics"}));
}

// A run reads every file, so that one run names every file at fault, each
// at its first fault; nothing is written while any is.
TEST(ImportCli, ListsTheErrorOfEveryFileAndWritesNothing) {
  // Run in the folder, so the expected messages name files without their path.
  temp_dir dir;
  write_file(dir / "good.tsv", kMoon);
  write_file(dir / "short.tsv", "1969\t7\t20\n1969\t7\t32\tx\n");
  write_file(dir / "open.csv", "1969,7,20,Moon\n1969,7,21,\"Walk\n");
  write_file(dir / "bad.vcf", "BEGIN:VCARD\nFN:Moon\nBDAY:1969-07-32\nEND:VCARD\n");
  std::filesystem::create_directory(dir / "folder");
  // A database with an events table but no table named velkorn.
  run_sql(dir / "other.db", "CREATE TABLE events (year, month, day, text)");
  // The database given as DATABASE in the first case, holding one row that must survive.
  make_database(dir / "old.db", {{"1969", 7, 20, "Moon"}});
  // The shared part of the TSV field-count messages.
  const std::string tsv_fields = "expected 4 tab-separated fields (year, month, day, text)";
  struct {
    const char *name;
    std::vector<std::string> args;
    // The lines of `err` are expected in the order the files are given, each without its
    // "velkorn-import: " prefix, which the loop adds.
    std::string err;
  } cases[] = {
      {"each bad file among good ones",
       {"-f", "old.db", "short.tsv", "good.tsv", "open.csv", "missing.tsv", "folder", "bad.vcf",
        "old.db", "other.db", "/proc/self/status", "good.tsv"},
       "short.tsv:1: " + tsv_fields +
           ", found 3\n"
           "open.csv:2: a quoted field is not closed\n"
           "missing.tsv: No such file or directory\n"
           "folder: Is a directory\n"
           "bad.vcf:3: BDAY '1969-07-32' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)\n"
           "old.db is DATABASE itself, not an input; DATABASE comes first\n"
           "other.db: no table velkorn\n"
           "/proc/self/status: not a plain file on disk\n"},
      {"standard input among them",
       {"new.db", "good.tsv", "-", "short.tsv"},
       "-:1: " + tsv_fields + ", found 1\nshort.tsv:1: " + tsv_fields + ", found 3\n"},
  };
  run_options options;
  options.cwd = dir.path();
  // The vCard goes to standard input, which is read as TSV. Its BEGIN:VCARD first line has no tab,
  // hence "found 1".
  options.stdin_path = dir / "bad.vcf";
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args, options);
    std::string listed;
    // Puts the program's prefix before each expected line; every line of `err` ends in a newline
    // for find to stop at.
    for (std::size_t at = 0; at < c.err.size();) {
      std::size_t end = c.err.find('\n', at) + 1;
      listed += "velkorn-import: " + c.err.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(r.err, listed) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    // The second case names new.db, which must not be created while any input has a fault.
    EXPECT_FALSE(std::filesystem::exists(dir / "new.db")) << c.name;
    // The first case passes -f on old.db, yet its one row stays.
    EXPECT_EQ(stored_rows(dir / "old.db"), "1 1969 7/20 Moon\n") << c.name;
  }
}

// Past ten errors, a run tells how many more there are.
TEST(ImportCli, ListsTenErrorsAndHowManyMore) {
  // The runs differ in how many bad files they are given.
  temp_dir dir;
  struct {
    const char *name;
    int files;
    std::string more;
  } cases[] = {
      {"ten, all listed", 10, ""},
      {"eleven", 11, "velkorn-import: and 1 more error\n"},
      {"thirteen", 13, "velkorn-import: and 3 more errors\n"},
  };
  // Each case writes bad1.tsv up to badN.tsv, each with month 13 on its first line.
  for (const auto &c : cases) {
    std::vector<std::string> args = {dir / "new.db"};
    std::string listed;
    for (int i = 1; i <= c.files; i++) {
      args.push_back(dir / ("bad" + std::to_string(i) + ".tsv"));
      write_file(args.back(), "1969\t13\t20\tMoon\n");
      // Only the first ten errors are expected word for word.
      if (i <= 10) listed += "velkorn-import: " + args.back() + ":1: month '13' is not 1 to 12\n";
    }
    run_result r = run_program(kImporter, args);
    // The rest are counted in one line: "1 more error", or "3 more errors" in the plural.
    EXPECT_EQ(r.err, listed + c.more) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.db")) << c.name;
  }
}

// An event the same in year, month, day and text as one before it, in
// the same file or another, in the same format or not, is stored once.
TEST(ImportCli, StoresIdenticalEventsOnce) {
  // Run in the folder, so the cases name the files without their path.
  temp_dir dir;
  write_file(dir / "twice.tsv", "1969\t7\t20\tMoon\n1976\t7\t20\tMars\n1969\t7\t20\tMoon\n");
  write_file(dir / "moon.tsv", kMoon);
  // "07" has a leading zero, yet the event is identical to the TSV's 7/20 Moon.
  write_file(dir / "moon.csv", "1969,07,20,Moon\n");
  write_file(dir / "calendar.moon", "07/20\tMoon, 1969\n");
  // Each line differs from "1969 7/20 Moon" in one thing only: case, day or year.
  write_file(dir / "others.tsv", "1969\t7\t20\tmoon\n1969\t7\t21\tMoon\n1970\t7\t20\tMoon\n");
  struct {
    const char *name;
    std::vector<std::string> files;
    std::string summary, stored;
  } cases[] = {
      {"within a file",
       {"twice.tsv"},
       "imported 2 events from 1 file; skipped 1 identical event",
       "1 1969 7/20 Moon\n2 1976 7/20 Mars\n"},
      {"across files and formats",
       {"moon.tsv", "moon.csv", "calendar.moon"},
       "imported 1 event from 3 files; skipped 2 identical events",
       "1 1969 7/20 Moon\n"},
      {"a file given twice",
       {"twice.tsv", "twice.tsv"},
       "imported 2 events from 2 files; skipped 4 identical events",
       "1 1969 7/20 Moon\n2 1976 7/20 Mars\n"},
      {"the same but for one thing",
       {"moon.tsv", "others.tsv"},
       "imported 4 events from 2 files",
       "1 1969 7/20 Moon\n2 1969 7/20 moon\n3 1970 7/20 Moon\n4 1969 7/21 Moon\n"},
  };
  // Run in the folder, so "out.db" and the input names are relative to it.
  run_options options;
  options.cwd = dir.path();
  for (const auto &c : cases) {
    // -f lets each case replace out.db, so the stored rows are the case's own.
    std::vector<std::string> args = {"-f", "out.db"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    run_result r = run_program(kImporter, args, options);
    EXPECT_EQ(r.err, "velkorn-import: " + c.summary + "\n") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(stored_rows(dir / "out.db"), c.stored) << c.name;
  }
}

// Options come before DATABASE: one after it is refused with the usage,
// rather than taken for a FILE that is not there. A name that begins
// with '-' is read when it is a file's, and after -- always.
TEST(ImportCli, RefusesAnOptionAfterDatabase) {
  // Both names exist, so only the argument order decides each outcome.
  temp_dir dir;
  write_file(dir / "events.tsv", kMoon);
  write_file(dir / "-events.tsv", kMoon);
  // Each refused option's message ends with this.
  const std::string refused = " after DATABASE: options come before DATABASE";
  struct {
    const char *name;
    std::vector<std::string> args;
    std::string first_line;
    bool usage;  // whether the usage follows
  } cases[] = {
      {"--format after DATABASE",
       {"new.db", "--format", "calendar", "-"},
       "--format" + refused,
       true},
      {"-f after a FILE", {"new.db", "events.tsv", "-f"}, "-f" + refused, true},
      {"--help after DATABASE", {"new.db", "--help"}, "--help" + refused, true},
      {"after --, a name", {"--", "new.db", "-f"}, "-f: No such file or directory", false},
  };
  run_options options;
  options.cwd = dir.path();
  // Every case fails without creating new.db.
  for (const auto &c : cases) {
    run_result r = run_program(kImporter, c.args, options);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "velkorn-import: " + c.first_line) << c.name;
    // Usage follows a misplaced option, but not a FILE that is missing.
    EXPECT_EQ(r.err.find("usage: ") != std::string::npos, c.usage) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    // The folder still holds only the two inputs after each refusal.
    EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"-events.tsv", "events.tsv"}))
        << c.name;
  }
  // Runs after the loop, so the folder checks above have not seen new.db yet.
  run_result r = run_program(kImporter, {"new.db", "-events.tsv"}, options);
  EXPECT_EQ(r.err, "velkorn-import: imported 1 event from 1 file\n") << "a file named -events.tsv";
  EXPECT_EQ(r.status, 0) << "a file named -events.tsv";
}

// What a spreadsheet's file held besides its events the summary says
// once: a character set guessed, columns of unknown names; and velkorn
// shows what was stored, in UTF-8, whatever the file was in.
TEST(ImportCli, SummaryTellsWhatASpreadsheetHeld) {
  // Created in a new folder of its own.
  temp_dir dir;
  // Anna has a year and is imported. Ben's --05-01 has none. The third row has a date but no name,
  // and Email is a column the import does not know.
  write_file(dir / "contacts.csv",
             "Name,Email,Birthday\nAnna,a@example.org,1950-04-12\nBen,b@example.org,--05-01\n"
             ",c@example.org,1960-01-01\n");
  // A spreadsheet export in Windows-1252, not UTF-8.
  const std::string cp1252 = kExports + "/excel-windows-1252.csv";
  struct {
    const char *name;
    std::vector<std::string> files;
    // The expected stderr text, after the "velkorn-import: " prefix.
    std::string summary;
  } cases[] = {
      {"Windows-1252, guessed",
       {cp1252},
       "imported 3 events from 1 file; read " + cp1252 +
           " as Windows-1252, as it is not UTF-8 (--charset names another)"},
      {"Windows-1252, named",
       {"--charset", "windows-1252", cp1252},
       "imported 3 events from 1 file"},
      {"unknown columns and dates skipped",
       {dir / "contacts.csv"},
       "imported 1 event from 1 file; skipped 1 entry without a year and 1 date in a row without "
       "a name; ignored the unknown column \"Email\" of " +
           dir / "contacts.csv"},
      {"Excel's Unicode Text, whatever its name",
       {kExports + "/excel-unicode-text.txt"},
       "imported 2 events from 1 file"},
  };
  for (const auto &c : cases) {
    // All but the last item of `files` are options, placed before DATABASE, and the last is the
    // file. For {"--charset", "windows-1252", cp1252}, two options come first.
    std::vector<std::string> args = {"-f"};
    std::size_t options = c.files.size() - 1;
    args.insert(args.end(), c.files.begin(), c.files.begin() + options);
    args.push_back(dir / "out.db");
    args.push_back(c.files.back());
    run_result r = run_program(kImporter, args);
    EXPECT_EQ(r.err, "velkorn-import: " + c.summary + "\n") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
  }
  std::string why;
  // velkorn's view needs the faked clock, so the test ends here without it, with `why` as the
  // reason.
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  // Four exports in different character sets are imported into one database.
  run_result imported = run_program(
      kImporter, {"-f", dir / "out.db", cp1252, kExports + "/excel-de-windows-1252.csv",
                  kExports + "/excel-utf8.csv", kExports + "/libreoffice-calc-dates.csv"});
  // The errors are shown if the import fails.
  ASSERT_EQ(imported.status, 0) << imported.err;
  // Two of the files hold the same event, which is stored once.
  EXPECT_EQ(velkorn_at(kJuly20, dir / "out.db").out,
            "1969 - Moon landing Neil Armstrong\n"
            "1969 - Mondlandung\n"
            "1969 - Apollo 11 lands on the Moon\n");
}

// Each file tells the order of its own slashed dates; --date-order,
// --separator and --charset speak for every CSV and TSV file of the run.
TEST(ImportCli, SpreadsheetOptionsSpeakForEveryFile) {
  // Created in a new folder of its own.
  temp_dir dir;
  // 25/12 can only be day-first, since 25 is above 12, so 03/04 in this file is read as 3 April.
  write_file(dir / "day-first.csv", "Date,Event\n03/04/1950,a\n25/12/1975,b\n");
  // 12/25 can only be month-first, so 03/04 here is read as March 4.
  write_file(dir / "month-first.csv", "Date,Event\n03/04/1950,c\n12/25/1975,d\n");
  // Alone, 03/04 cannot be ordered; the second case settles it with --date-order.
  write_file(dir / "ambiguous.csv", "Date,Event\n03/04/1950,e\n");
  // The text holds a byte that is not valid UTF-8, which --charset latin1 reads as the "ü" of the
  // expected row.
  write_file(dir / "pipes.tsv", "Date|Event\n1969-07-20|M\xFCnchen\n");
  struct {
    const char *name;
    std::vector<std::string> args;  // before DATABASE, then the files
    std::string rows;
  } cases[] = {
      {"each file its own order",
       {dir / "day-first.csv", dir / "month-first.csv"},
       "1 1950 3/4 c\n2 1950 4/3 a\n3 1975 12/25 b\n4 1975 12/25 d\n"},
      {"--date-order for every file",
       {"--date-order", "mdy", dir / "ambiguous.csv", dir / "month-first.csv"},
       "1 1950 3/4 e\n2 1950 3/4 c\n3 1975 12/25 d\n"},
      {"--separator and --charset",
       {"--separator", "|", "--charset", "latin1", dir / "pipes.tsv"},
       "1 1969 7/20 München\n"},
  };
  // Every case writes out.db again with -f, so the stored rows are the case's own.
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-f"};
    // The files are absolute paths under `dir` and the options never begin with '/', so the first
    // argument that does begins the files.
    auto files = std::find_if(c.args.begin(), c.args.end(),
                              [](const std::string &a) { return a[0] == '/'; });
    // Puts the options before DATABASE, and the files after it.
    args.insert(args.end(), c.args.begin(), files);
    args.push_back(dir / "out.db");
    args.insert(args.end(), files, c.args.end());
    run_result r = run_program(kImporter, args);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    // The expected rows show each file's dates read in its own order: 03/04 is 4/3 in
    // day-first.csv but 3/4 in month-first.csv.
    EXPECT_EQ(stored_rows(dir / "out.db"), c.rows) << c.name;
  }
}

}  // namespace
