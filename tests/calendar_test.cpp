// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/calendar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "fixtures.h"
#include "read_as.h"
#include "scaling.h"

namespace {

// Wraps read_as with read_calendar. The name is the one the reader puts in front of its messages,
// as "sysfs.cal:1:" and "events.txt:" show below.
read_result read_text(const std::string &text, const std::string &name = "test.cal") {
  return read_as(read_calendar, text, name);
}

// Each row gives a date field and the month and day it must read as. The rows show several rules:
// a first number over 12 is the day ("13/01" is 1/13), a day may come before the month name, a
// month alone ("Apr", "06") is its first day, and "*" with a day stands for that day in any month.
TEST(ReadDate, ReadsEveryFixedForm) {
  struct {
    const char *field;
    int month, day;  // month 0: that day of every month
  } cases[] = {
      {"06/15", 6, 15},      {"6/15", 6, 15},    {" 6/5 ", 6, 5},    {"13/01", 1, 13},
      {"02/29", 2, 29},      {"Jun 15", 6, 15},  {"jun 15", 6, 15},  {"JUNE 15", 6, 15},
      {"June 15", 6, 15},    {"Jun. 15", 6, 15}, {"Jun  5", 6, 5},   {"Sept 15", 9, 15},
      {"September 3", 9, 3}, {"15 Jun", 6, 15},  {"15 June", 6, 15}, {"5 Jan", 1, 5},
      {"dec/24", 12, 24},    {"Apr", 4, 1},      {"April", 4, 1},    {"06", 6, 1},
      {"6", 6, 1},           {"* 15", 0, 15},    {"*/31", 0, 31},    {"*  29", 0, 29},
  };
  for (const auto &c : cases) {
    calendar_date date = read_date(c.field);
    // Every one of these forms must be fixed, not variable. The month and day are checked only
    // after that.
    EXPECT_EQ(date.kind, calendar_date::fixed) << c.field;
    EXPECT_EQ(date.month, c.month) << c.field;
    EXPECT_EQ(date.day, c.day) << c.field;
  }
}

// The list of Easter names given to read_date, {"Pasen"}, is what lets "Pasen-7" count as a
// variable date. The other forms are variable by themselves: a trailing "*", weekday rules, Easter
// offsets, moon phases and equinoxes.
TEST(ReadDate, TellsVariableDatesFromNoDate) {
  for (const char *field : {"06/15*", "Jun 15*", "15 *", "*", "Easter", "Easter-2", "easter+49",
                            "Paskha", "Pasen-7", "05/SunSecond", "May Sun+2", "Jul/FriLast",
                            "SunThird Sep", "Thursday", "10/MonFirst", "NewMoon", "MarEquinox"})
    EXPECT_EQ(read_date(field, {"Pasen"}).kind, calendar_date::variable) << field;
  // These fields are no date at all: days past the month's end (2/30, 4/31), month 0 or 13, a name
  // that is not an English month, a bare year, a setting line, or too many slashes.
  for (const char *field :
       {"", "2/30", "4/31", "13/13", "0/15", "00/15", "Jun 32", "Jun 0", "Ju 15", "mei/01", "1969",
        "123/4", "* 32", "* 0", "12 \xd1\x8f\xd0\xbd\xd0\xb2.", "LANG=UTF-8", "06/15/2024/1"})
    EXPECT_EQ(read_date(field).kind, calendar_date::none) << field;
}

// Each case gives the file's text and two expected results. events is written as "M/D YEAR
// [text]", one line per event. skipped is the summary of what was passed over, and it is empty
// when nothing was.
TEST(ReadCalendar, GathersEntriesAndFindsTheirYears) {
  struct {
    const char *name, *text, *events, *skipped;
  } cases[] = {
      {"continuation lines, trimmed and joined",
       "01/28\tSpace Shuttle Challenger (51-L) explodes\n"
       "\tkilling Scobee, Smith, McNair,\n"
       "\t\t  1986\n"
       "01/28\tFirst ski tow, Woodstock VT, 1914\r\n"
       "02/29\tLeap day event, 1504\n",
       "1/28 1986 [Space Shuttle Challenger (51-L) explodes killing Scobee, Smith, McNair]\n"
       "1/28 1914 [First ski tow, Woodstock VT]\n"
       "2/29 1504 [Leap day event]\n",
       ""},
      {"blank lines, settings and directives leave the entry open",
       "06/15\tfoo\n\nLANG=C\n#define X\n\tbar, 1999\n", "6/15 1999 [foo bar]\n", "2 other lines"},
      {"an undated line ends it", "06/15\tfoo\nrandom\n\tbar, 1999\n", "",
       "1 entry without a year, 2 other lines"},
      {"lines of tabs and blanks are blank, not skipped",
       "\t\n \t \n06/15\tfoo, 1999\n\t \n  \n#if 0\n\t\n#endif\n", "6/15 1999 [foo]\n",
       "2 other lines"},
      {"blanks before the tab", "06/15   \tWen, 1999\nJun 16 \t Xu, 1998\n",
       "6/15 1999 [Wen]\n6/16 1998 [Xu]\n", ""},
      {"a date and blanks only is no entry", "06/15   Wen, 1999\n\tmore, 1998\n", "",
       "2 lines in no format velkorn-import reads"},
      {"a file without a dated line is of no known format",
       "Dear diary,\n\ttoday I began a calendar.\nLANG=C\n", "",
       "3 lines in no format velkorn-import reads"},
      {"a date without text hides its continuation", "06/15\t \n\tbar, 1999\n", "", "1 other line"},
      {"a variable date takes its continuation", "06/15*\tfoo\n\tbar, 1999\nEaster\tx, 1\n", "",
       "2 entries on variable dates"},
      {"Easter= names: the latest of each kind, in any case",
       "Easter=Pasen\nEaster=Ostern\nPasen\tNo longer a date, 1901\nOSTERN+1\tMonday, 1902\n"
       "Easter=\nOstern\tKept by an empty name, 1903\nPaskha=Pascha\npascha\tOrthodox, 1904\n",
       "", "3 entries on variable dates, 5 other lines"},
      {"every month that has the day", "* 31\tMonthly, 1999\n",
       "1/31 1999 [Monthly]\n3/31 1999 [Monthly]\n5/31 1999 [Monthly]\n7/31 1999 [Monthly]\n"
       "8/31 1999 [Monthly]\n10/31 1999 [Monthly]\n12/31 1999 [Monthly]\n",
       ""},
      {"a comment across lines", "06/16\ta /* multi\nline */\tb, 1999\n", "6/16 1999 [a \tb]\n",
       ""},
      {"lines that end in CR alone", "01/01\tOne, 1901\r01/02\tTwo\r\tgoes on, 1902\r",
       "1/1 1901 [One]\n1/2 1902 [Two goes on]\n", ""},
      {"a byte order mark where files joined by cat meet",
       "\xEF\xBB\xBF"
       "01/03\tThree, 1903\n\xEF\xBB\xBF"
       "01/04\tFour, 1904\n"
       "\xEF\xBB\xBF\tgoes on, 1905\n",
       "1/3 1903 [Three]\n1/4 1905 [Four, 1904 goes on]\n", ""},
      {"what is skipped, counted",
       "/*\n * History\n\tindented inside a comment, 1999\n */\n"
       "#ifndef _calendar_history_\n"
       "LANG=UTF-8\n"
       "Easter=Pasen\n"
       "\n"
       "01/04\tQuadrantid meteor shower (look north)\n"
       "\twith no year\n"
       "07/FriLast\tSystem Administrator Appreciation Day\n"
       "Pasen+1\tTweede Paasdag, 1\n"
       "Jan 01\tNamed month, 1999\n"
       "04/31\tNo such day, 1999\n"
       "\torphan continuation, 1999\n"
       "mei/05\tNot English, 1945\n"
       "01/05\tKept, 1913\n"
       "#endif\n",
       "1/1 1999 [Named month]\n1/5 1913 [Kept]\n",
       "1 entry without a year, 2 entries on variable dates, 7 other lines"},
  };
  // A file that only skips lines still reads successfully. Only events and skipped tell the cases
  // apart, and both are compared through shown().
  for (const auto &c : cases) {
    read_result r = read_text(c.text);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.name;
  }
}

// The expected order shows that an included file's events come where its #include stands, before
// the rest of the includer. shared.cal is included twice, from sub/a.cal and from b.cal, yet
// yields one event. main.cal includes itself, and that include adds nothing.
TEST(ReadCalendar, FollowsIncludesAndReadsEachFileOnce) {
  temp_dir dir;
  mkdir((dir / "sub").c_str(), 0755);
  mkdir((dir / "system").c_str(), 0755);
  write_file(dir / "main.cal",
             "#include <sub/a.cal>\n"
             "#include \"b.cal\"\n"
             "#include <main.cal>\n"
             "#include <once.cal>\n"
             "#include <link.cal>\n"
             "#include <sub/../once.cal>\n"
             "#include <marked.cal>\n"
             "01/01\tMain, 1901\n");
  // An included file that begins with a byte order mark.
  write_file(dir / "marked.cal",
             "\xEF\xBB\xBF"
             "01/07\tMarked, 1907\n");
  // One file under three names: its own, a symbolic link and a path
  // through "..".
  write_file(dir / "once.cal", "01/06\tOnce, 1906\n");
  // The link's target is relative, so it resolves in the link's own folder to once.cal. That makes
  // a second name for one file.
  ASSERT_EQ(symlink("once.cal", (dir / "link.cal").c_str()), 0);
  // Each file looks in its own folder first: sub/b.cal, not b.cal.
  write_file(dir / "sub/a.cal", "#include \"b.cal\"\n#include <shared.cal>\n01/02\tA, 1902\n");
  write_file(dir / "sub/b.cal", "01/03\tSub B, 1903\n");
  write_file(dir / "b.cal",
             "#ifndef _b_\n#define _b_\n#include <shared.cal>\n01/04\tB, 1904\n#endif\n");
  write_file(dir / "system/shared.cal", "01/05\tShared, 1905\n");
  // <shared.cal> is found only in this folder. <sub/a.cal> and <once.cal> are found next to
  // main.cal.
  reader_options options;
  options.calendar_folder = dir / "system";
  // The path is passed as well as the text, so that relative includes resolve from dir.
  read_result r = read_as(read_calendar, read_file(dir / "main.cal"), dir / "main.cal", options);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(shown(r.events),
            "1/3 1903 [Sub B]\n1/5 1905 [Shared]\n1/2 1902 [A]\n1/4 1904 [B]\n1/6 1906 [Once]\n"
            "1/7 1907 [Marked]\n1/1 1901 [Main]\n");
}

TEST(ReadCalendar, WhatCannotBeReadIsAnErrorAtItsLine) {
  temp_dir dir;
  mkdir((dir / "folder").c_str(), 0755);
  write_file(dir / "outer.cal", "01/01\tOuter, 1901\n\n#include <inner.cal>\n");
  write_file(dir / "inner.cal", "/* comment\n */\n#include \"missing.cal\"\n");
  write_file(dir / "folder.cal", "#include <folder>\n");
  write_file(dir / "broken.cal", "#include missing.cal\n");
  write_file(dir / "absolute.cal", "#include </no/such/calendar>\n");
  // The length 21 keeps the NUL and the bytes after it. Built from the literal alone, the string
  // would stop at "Cut".
  write_file(dir / "nul.cal", std::string("01/01\tCut\0here, 1901\n", 21));
  // The 24 bytes hold the whole directive. A reader that stopped at the NUL would include
  // outer.cal instead of failing.
  write_file(dir / "nul_include.cal", std::string("#include <outer.cal\0.x>\n", 24));
  write_file(dir / "pagemap.cal", "01/01\tOuter, 1901\n#include </proc/self/pagemap>\n");
  write_file(dir / "status.cal", "#include \"/proc/self/status\"\n");
  struct {
    std::string file, err;
  } cases[] = {
      {"outer.cal",
       dir / "inner.cal" + ":3: cannot include missing.cal: No such file or directory"},
      {"folder.cal", dir / "folder.cal" + ":1: cannot include folder: Is a directory"},
      {"broken.cal", dir / "broken.cal" + ":1: cannot read this #include"},
      {"nul.cal", dir / "nul.cal" + ":1: contains a NUL byte"},
      {"nul_include.cal", dir / "nul_include.cal" + ":1: contains a NUL byte"},
      {"absolute.cal",
       dir / "absolute.cal" + ":1: cannot include /no/such/calendar: No such file or directory"},
      // Files of the kernel's: their size says 0, and pagemap never ends.
      {"pagemap.cal",
       dir / "pagemap.cal" + ":2: cannot include /proc/self/pagemap: not a plain file on disk"},
      {"status.cal",
       dir / "status.cal" + ":1: cannot include /proc/self/status: not a plain file on disk"},
  };
  // Each case must fail, with exactly its message.
  for (const auto &c : cases) {
    read_result r = read_as(read_calendar, read_file(dir / c.file), dir / c.file);
    EXPECT_FALSE(r.ok) << c.file;
    EXPECT_EQ(r.err, c.err) << c.file;
  }
}

// A file of sysfs says it holds 4096 bytes, whatever it holds.
TEST(ReadCalendar, RefusesAnIncludeFromSysfs) {
  // sysfs may be absent, as in some containers, so the test skips instead of failing.
  const std::string kernel_file = "/sys/kernel/uevent_seqnum";
  if (access(kernel_file.c_str(), R_OK) != 0) GTEST_SKIP() << "sysfs is not mounted on /sys";
  read_result r = read_text("#include <" + kernel_file + ">\n", "sysfs.cal");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "sysfs.cal:1: cannot include " + kernel_file + ": not a plain file on disk");
}

// Each Easter=NAME line once added a name that every later line was
// compared with: time grew with the square of the file. A file of such
// lines must take about as long as a plain one of the same size. CPU time,
// with a bound far above the two's ratio, keeps a busy machine from
// failing it.
TEST(ReadCalendar, TimeGrowsLinearlyWithEasterNames) {
  // Each Easter line defines a fresh name and uses it once. Each plain pair has a setting and a
  // dated entry.
  std::string easter, plain;
  for (int i = 0; i < 40000; i++) {
    std::string n = std::to_string(100000 + i);
    easter += "Easter=Feast" + n + "\nFeast" + n + "+1\tMoving feast " + n + "\n";
    plain += "LANG=C.UTF-8-" + n + "\n06/15\tFixed feast, 1900 " + n + "\n";
  }
  // An Easter pair is 53 bytes and a plain pair is 51. The padding therefore adds 80000 blank
  // lines, so both inputs are the same size.
  plain.resize(easter.size(), '\n');
  // std::clock measures the process's CPU time, not wall time.
  auto cpu_seconds = [](const std::string &text, read_result *r) {
    std::clock_t start = std::clock();
    *r = read_text(text);
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  };
  read_result easter_read, plain_read;
  double easter_time = cpu_seconds(easter, &easter_read);
  double plain_time = cpu_seconds(plain, &plain_read);
  ASSERT_TRUE(easter_read.ok && plain_read.ok);
  // Every "FeastN+1" line counts as a variable date. That shows each Easter= name was taken, not
  // just the last.
  EXPECT_EQ(easter_read.skipped.variable, 40000);
  // Example: a plain read of 0.2 s allows up to 1.5 s for the Easter one.
  EXPECT_LT(easter_time, 5 * plain_time + 0.5)
      << easter_time << " s for Easter= lines, " << plain_time << " s for plain ones";
}

// Ten times the input costs no more than about ten times as much, in
// whatever shape it comes: every kind of line a calendar file may hold
// many of, or long, or deep. A file whose name has no known ending is
// read as a calendar file.
TEST(ReadCalendar, TimeAndMemoryGrowLinearlyWithTheInput) {
  // Joins count lines, each made by line(i), with i running from 0.
  auto lines = [](int count, const std::function<std::string(int)> &line) {
    std::string text;
    for (int i = 0; i < count; i++) text += line(i);
    return text;
  };
  const std::string entry = "07/20\tMoon landing, 1969\n";
  temp_dir includes;
  // Files included once each, by their full names.
  auto include_files = [&](int count) {
    return lines(count, [&](int i) {
      std::string name = includes / ("inc" + std::to_string(i));
      write_file(name, "07/21\tIncluded " + std::to_string(i) + ", 1969\n");
      return "#include \"" + name + "\"\n";
    });
  };
  // Six macros each, each naming the one before it twice: 63 bodies for
  // each line, under the growth bound.
  auto nested_macros = [&](int i) {
    auto name = [i](int level) { return "M" + std::to_string(i) + "_" + std::to_string(level); };
    std::string group = "#define " + name(0) + " x\n";
    for (int level = 1; level < 6; level++)
      group += "#define " + name(level) + " " + name(level - 1) + " " + name(level - 1) + "\n";
    return group + "07/20\t" + name(5) + ", 1969\n";
  };
  // make(times) builds an input whose size grows with times, in the given shape.
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"short entries",
       [&](int times) { return lines(20000 * times, [&](int) { return entry; }); }},
      {"one entry of many continuation lines",
       [&](int times) {
         return "07/20\tMoon landing\n" +
                lines(20000 * times, [](int) { return "\tand more of it\n"; }) + "\t, 1969\n";
       }},
      {"one line joined from many by backslashes",
       [&](int times) {
         return "07/20\tMoon landing \\\n" +
                lines(20000 * times, [](int) { return "and more of it \\\n"; }) + ", 1969\n";
       }},
      {"one long line",
       [&](int times) { return "07/20\tMoon " + std::string(1000000 * times, 'x') + ", 1969\n"; }},
      {"many macros, each nested six deep",
       [&](int times) { return lines(500 * times, nested_macros); }},
      {"many macros named in long lines",
       [&](int times) {
         return "#define MOON Moon landing\n" +
                lines(20000 * times, [](int) { return "07/20\tMOON MOON MOON MOON, 1969\n"; });
       }},
      {"many includes of small files", [&](int times) { return include_files(1000 * times); }},
      {"one file included again and again",
       [&](int times) {
         // The file is rewritten with the same entry on each call. Every include after the first
         // names a file already read.
         write_file(includes / "again", entry);
         return lines(2000 * times,
                      [&](int) { return "#include \"" + includes / "again" + "\"\n"; });
       }},
      {"deep #if nesting",
       [&](int times) {
         // Nests 20000 × times #if blocks, closed by as many #endif lines, around one entry.
         return lines(20000 * times, [](int) { return "#if 1\n"; }) + entry +
                lines(20000 * times, [](int) { return "#endif\n"; });
       }},
      {"a long #if expression",
       [&](int times) {
         // A single #if line with 100000 × times terms.
         return "#if 1" + lines(100000 * times, [](int) { return " + 1 * 2"; }) + "\n" + entry +
                "#endif\n";
       }},
      {"a long comment across lines",
       [&](int times) {
         return "/*\n" + lines(20000 * times, [](int) { return " * a comment line\n"; }) + " */\n" +
                entry;
       }},
      {"many comments within lines",
       [&](int times) {
         return lines(20000 * times,
                      [](int) { return "07/20\tMoon /* a note */ landing, 1969\n"; });
       }},
      {"many Easter= names",
       [&](int times) {
         // As in the test above, each name is defined and used once. One fixed entry at the end
         // gives the file a date.
         return lines(20000 * times,
                      [](int i) {
                        // Six digits each: no name begins another.
                        std::string n = std::to_string(100000 + i);
                        return "Easter=Feast" + n + "\nFeast" + n + "+1\tMoving feast\n";
                      }) +
                entry;
       }},
      {"many settings",
       [&](int times) {
         return entry + lines(20000 * times, [](int) { return "LANG=C.UTF-8\n"; }) + entry;
       }},
  };
  // The name "chronology" has no ending, so the calendar reader is chosen.
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("chronology", s.make)) << s.shape;
}

// With no calendar date but lines shaped as TSV, the read fails, and the message names --format
// tsv as the remedy.
TEST(ReadCalendar, RefusesTsvReadAsACalendar) {
  read_result r =
      read_text("year\tmonth\tday\ttext\n1969\t7\t20\tApollo 11 lands on the Moon\n", "events.txt");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err,
            "events.txt: no calendar dates, but lines of TSV (year, month, day, text); "
            "use --format tsv to read it as TSV");
  // A calendar file with a date reads as one, whatever else it holds.
  r = read_text("07/20\tMoon landing, 1969\n1969\t7\t20\tApollo 11\n", "events.txt");
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_EQ(shown(r.events), "7/20 1969 [Moon landing]\n");
  // A file with nothing dated and nothing like TSV is an empty calendar.
  r = read_text("/* nothing yet */\n", "empty.cal");
  EXPECT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.events.size(), 0u);
}

}  // namespace
