// SPDX-License-Identifier: BSD-2-Clause
// Checks the import of Debian's calendar files against calendar(1) itself:
// for every file the package installs and every day of a leap year, the
// database holds exactly the entries with a year that calendar(1) shows
// on a fixed date, each day's in order of time, and velkorn prints them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

const char *kCalendarFolder = "/usr/share/calendar";

// Entry lines ("YEAR - text") by day (month * 100 + day).
using day_lines = std::map<int, std::vector<std::string>>;

// Where a year stands in time; years BC are negative.
long time_of(const std::string &year) {
  long n = std::stol(year);
  return year.find(" BC") != std::string::npos ? -n : n;
}

std::string trimmed(const std::string &s) {
  size_t first = s.find_first_not_of(" \t"), last = s.find_last_not_of(" \t");
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The year of a calendar entry's text by the rule that velkorn-import(1)
// gives, read here apart from the importer's code, so that a fault in its
// year rule shows: the text ends in a comma, blanks, the year and an
// optional period, or else holds ", YEAR," (the leftmost); a year is one
// to four digits, then an optional blank and era; a comma between two
// digits belongs to a number. Returns "YEAR - rest", or "" if the text
// has no year.
std::string year_line(const std::string &text) {
  static const std::string kYear =
      "([0-9]{1,4})(?: ?(B\\.C\\.E\\.|BCE|B\\.C\\.|BC|A\\.D\\.|AD|C\\.E\\.|CE))?";
  static const std::regex at_end("^(.*),[ \t]*" + kYear + "\\.?$");
  static const std::regex inside("^[ \t]*" + kYear + "[ \t]*,");
  // The year that the match m read, its digits in group `digits`.
  auto year = [](const std::smatch &m, int digits) {
    std::string era = m[digits + 1];
    bool back = era == "BC" || era == "B.C." || era == "BCE" || era == "B.C.E.";
    return m[digits].str() + (back ? " BC" : "");
  };
  auto is_digit = [&text](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  auto in_number = [&](std::size_t comma) {
    return comma > 0 && is_digit(comma - 1) && is_digit(comma + 1);
  };
  std::smatch m;
  if (std::regex_match(text, m, at_end) && !in_number(m.length(1)))
    return year(m, 2) + " - " + trimmed(m[1]);
  for (std::size_t comma = text.find(','); comma != std::string::npos;
       comma = text.find(',', comma + 1)) {
    auto from = text.begin() + static_cast<long>(comma) + 1;
    if (in_number(comma) ||
        !std::regex_search(from, text.end(), m, inside, std::regex_constants::match_continuous))
      continue;
    std::size_t next = comma + static_cast<std::size_t>(m.length(0));
    if (in_number(next)) continue;
    std::string before = trimmed(text.substr(0, comma)), after = trimmed(text.substr(next + 1));
    return year(m, 1) + " - " + before + (before.empty() || after.empty() ? "" : ", ") + after;
  }
  return "";
}

// calendar(1)'s listing of the days of 2024, in order: "Jan 05 \ttext",
// "Jan 05*\ttext" for a date that moves, and a tab before each
// continuation line. calendar(1) lists a range of days in one run, but a
// range stops showing a "* 31" (or "* 30") after the first month that
// lacks that day, while a run for a single day shows it. So each run
// ends with a month that lacks a day its earlier months have: six runs
// give what 366 runs of one day each give. Each run mostly waits for
// cpp(1) to start, so the six run side by side.
std::string calendar_listing(const std::string &file, const temp_dir &dir) {
  struct {
    const char *first;
    int days;
  } ranges[] = {{"20240101", 31 + 29},      {"20240301", 31 + 30}, {"20240501", 31 + 30},
                {"20240701", 31 + 31 + 30}, {"20241001", 31 + 30}, {"20241201", 31}};
  run_options in_dir;
  in_dir.cwd = dir.path();
  std::vector<started_program> runs;
  for (const auto &range : ranges)
    runs.push_back(
        start_program("/usr/bin/env",
                      {"LC_ALL=C.UTF-8", "HOME=" + dir.path(), "/usr/bin/calendar", "-f", file,
                       "-t", range.first, "-A", std::to_string(range.days - 1), "-B", "0"},
                      in_dir));
  std::string listing;
  for (const started_program &run : runs) listing += finish_program(run).out;
  return listing;
}

// The entries with a year that calendar(1) shows on fixed dates of 2024,
// each day's in order of time (equal years in calendar(1)'s order).
day_lines calendar_shows(const std::string &file, const temp_dir &dir) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  struct entry {
    int day;  // 0 for a date that moves
    std::string text;
  };
  std::vector<entry> entries;
  std::istringstream in(calendar_listing(file, dir));
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    if (tab == 0 && !entries.empty()) {
      std::string part = trimmed(line);
      if (!part.empty()) entries.back().text += (entries.back().text.empty() ? "" : " ") + part;
    } else if (tab == 7) {
      int day = line[6] == '*' ? 0
                               : static_cast<int>(kMonths.find(line.substr(0, 3)) / 3 + 1) * 100 +
                                     std::stoi(line.substr(4, 2));
      entries.push_back({day, trimmed(line.substr(tab + 1))});
    }
  }
  // An entry that calendar(1) shows twice on a day (a file that holds it
  // twice, or two files that both do) is stored once.
  day_lines shown;
  for (const entry &e : entries) {
    std::string line = year_line(e.text);
    if (e.day == 0 || line.empty()) continue;
    std::vector<std::string> &day = shown[e.day];
    if (std::find(day.begin(), day.end(), line) == day.end()) day.push_back(line);
  }
  for (auto &day : shown)
    std::stable_sort(
        day.second.begin(), day.second.end(), [](const std::string &a, const std::string &b) {
          return time_of(a.substr(0, a.find(" - "))) < time_of(b.substr(0, b.find(" - ")));
        });
  return shown;
}

// The rows of a database by day, in the order they are stored.
day_lines stored(const std::string &db_path) {
  day_lines rows;
  for (const auto &r : read_rows(db_path,
                                 "SELECT month * 100 + day, year, text FROM velkorn "
                                 "ORDER BY rowid"))
    rows[std::stoi(r[0])].push_back(r[1] + " - " + r[2]);
  return rows;
}

std::size_t count(const day_lines &days) {
  std::size_t n = 0;
  for (const auto &day : days) n += day.second.size();
  return n;
}

// The days on which two listings differ, with both sides; at most five.
std::string differences(const day_lines &expected, const day_lines &actual) {
  std::map<int, bool> days;
  for (const auto &d : expected) days[d.first] = true;
  for (const auto &d : actual) days[d.first] = true;
  std::string shown;
  int listed = 0;
  for (const auto &d : days) {
    auto e = expected.find(d.first), a = actual.find(d.first);
    std::vector<std::string> none;
    const auto &want = e == expected.end() ? none : e->second;
    const auto &got = a == actual.end() ? none : a->second;
    if (want == got || ++listed > 5) continue;
    shown += "  on " + std::to_string(d.first / 100) + "/" + std::to_string(d.first % 100) +
             "\n    calendar(1):\n";
    for (const std::string &line : want) shown += "      " + line + "\n";
    shown += "    database:\n";
    for (const std::string &line : got) shown += "      " + line + "\n";
  }
  return shown;
}

std::vector<std::string> installed_calendars() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(kCalendarFolder, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string why_not_checkable() {
  if (access("/usr/bin/calendar", X_OK) != 0)
    return "calendar(1) is not installed (Debian package calendar)";
  if (installed_calendars().empty())
    return std::string(kCalendarFolder) + " holds no calendar files";
  return "";
}

TEST(CalendarCrossCheck, EveryInstalledFileStoresWhatCalendarShowsOnEachDay) {
  std::string why = why_not_checkable();
  if (!why.empty()) GTEST_SKIP() << why;
  temp_dir dir;
  std::size_t shown_total = 0, matched_total = 0, files = 0;
  for (const std::string &file : installed_calendars()) {
    std::string db = dir / (std::to_string(files++) + ".db");
    run_result imported = run_program(kImporter, {db, file});
    day_lines expected = calendar_shows(file, dir), actual;
    // A file of holidays alone holds no event with a year: the import
    // fails and writes nothing, and calendar(1) must show none either.
    const std::string none_found = "velkorn-import: no events found in 1 file: skipped ";
    const std::string not_written = "; " + db + " is not written\n";
    if (imported.status == 0) {
      actual = stored(db);
    } else {
      EXPECT_EQ(imported.err.substr(0, none_found.size()), none_found) << file;
      EXPECT_EQ(imported.err.substr(imported.err.size() -
                                    std::min(imported.err.size(), not_written.size())),
                not_written)
          << file;
    }
    EXPECT_EQ(differences(expected, actual), "") << file;
    shown_total += count(expected);
    for (const auto &day : expected)
      if (actual.count(day.first) && actual[day.first] == day.second)
        matched_total += day.second.size();
  }
  RecordProperty("files", static_cast<int>(files));
  RecordProperty("entries_shown", static_cast<int>(shown_total));
  RecordProperty("entries_stored", static_cast<int>(matched_total));
  std::printf(
      "[ figure   ] %zu files: calendar(1) shows %zu entries with a year on fixed dates; "
      "%zu are stored, on their days and in order\n",
      files, shown_total, matched_total);
}

// Files of the kinds that calendar(1) leaves to cpp: the entries that
// conditionals switch off, macros, lines joined by a backslash and
// comment markers inside quotes. Each is imported and shown by calendar(1)
// on every day; both must hold the same entries with a year.
TEST(CalendarCrossCheck, PreprocessedFilesStoreWhatCalendarShows) {
  std::string why = why_not_checkable();
  if (!why.empty()) GTEST_SKIP() << why;
  temp_dir dir;
  write_file(dir / "guarded.inc",
             "#ifndef _guarded_\n#define _guarded_\n07/04\tIncluded once, 1776\n#endif\n");
  struct {
    const char *name, *text;
  } cases[] = {
      {"conditionals",
       "#if 0\n01/01\tSwitched off, 1901\n#else\n01/02\tThe #else of #if 0, 1902\n#endif\n"
       "#define ON 1\n#ifdef ON\n01/03\tDefined, 1903\n#endif\n"
       "#ifndef ON\n01/04\tNot defined, 1904\n#elif ON * 2 == 2\n01/05\tThe #elif, 1905\n"
       "#elif 1\n01/06\tA later #elif, 1906\n#endif\n"
       "01/07\tAn entry whose\n#if 0\n\tswitched off\n#endif\n\tcontinuation goes on, 1907\n"
       "#if defined(OFF) || !(3 > 2 > 1)\n01/08\tAn expression, 1908\n#endif\n"},
      {"macros",
       "#define WHO Apollo 11\n#define WHERE the Moon\n07/20\tWHO lands on WHERE, 1969\n"
       "07/21\tWHO's crew walks on WHERE, 1969\n07/22\t\"WHO\" returns, WHERE, 1969\n"
       "#undef WHO\n07/23\tWHO splashes down, 1969\n"
       "#define YEAR 1970\n04/11\tApollo 13 launches, YEAR\n#define unix 1\n"
       "04/13\tunix has a birthday in 1A, 1971\n"},
      {"joined lines and quotes",
       "06/01\tA line \\\njoined to the next, 1901\n06/02\tBlanks after \\  \nthe backslash, 1902\n"
       "06/03\tIt's /* no comment */ here, 1903\n06/04\t\"/* nor here */\", 1904\n"
       "06/05\tA comment /* that\nspans */ lines, 1905\n"
       "  #define INDENTED 1\n06/06\tINDENTED is no directive, 1906\n"},
      {"guards and includes",
       "#include \"guarded.inc\"\n#include \"guarded.inc\"\n#ifndef _guarded_\n"
       "07/05\tNever shown, 1777\n#endif\n07/06\tAfter the includes, 1778\n"},
  };
  for (const auto &c : cases) {
    std::string file = dir / (std::string(c.name) + ".cal"),
                db = dir / (std::string(c.name) + ".db");
    write_file(file, c.text);
    run_result imported = run_program(IMPORT_BINARY, {db, file});
    ASSERT_EQ(imported.status, 0) << c.name << ": " << imported.err;
    day_lines expected = calendar_shows(file, dir);
    EXPECT_GE(count(expected), 2u) << c.name;
    EXPECT_EQ(differences(expected, stored(db)), "") << c.name;
  }
}

TEST(CalendarCrossCheck, VelkornPrintsEachDayAsStored) {
  std::string why = why_not_checkable();
  if (!why.empty()) GTEST_SKIP() << why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string all = std::string(kCalendarFolder) + "/calendar.all", db = dir / "all.db";
  if (access(all.c_str(), R_OK) != 0) GTEST_SKIP() << all << " is not installed";
  ASSERT_EQ(run_program(kImporter, {db, all}).status, 0);
  day_lines rows = stored(db);
  // The day with the most entries, a leap day, days with years BC, and the
  // year's ends: the other days differ from these only in their rows.
  int busiest = 101;
  for (const auto &day : rows)
    if (day.second.size() > rows[busiest].size()) busiest = day.first;
  for (int day : {busiest, 229, 315, 421, 101, 1231}) {
    std::string expected;
    for (const std::string &line : rows[day]) expected += line + "\n";
    run_result shown = velkorn_at(utc_epoch(2024, day / 100, day % 100, 12, 0), db);
    EXPECT_EQ(shown.out, expected) << "on " << day / 100 << "/" << day % 100;
    EXPECT_EQ(shown.status, 0);
  }
}

}  // namespace
