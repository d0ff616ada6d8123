// SPDX-License-Identifier: BSD-2-Clause
// Checks the import of Debian's calendar files against calendar(1) itself:
// for every day of a leap year, velkorn on the imported database prints
// exactly the entries with a year that calendar(1) shows for that day.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "fixtures.h"
#include "parse.h"
#include "process.h"

namespace {

const char *kCalendars[] = {"/usr/share/calendar/calendar.history",
                            "/usr/share/calendar/calendar.birthday",
                            "/usr/share/calendar/calendar.computer",
                            "/usr/share/calendar/calendar.music"};

// calendar(1)'s entries for one day, as velkorn would print those that
// carry a year: an entry is a dated line and its tab-indented followers.
std::string calendar_entries(const std::string &output) {
  std::vector<std::string> entries;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (tab == 0 && !entries.empty())
      entries.back() += line;
    else if (tab != 0)
      entries.push_back(line.substr(tab + 1));
  }
  std::string printed;
  for (const std::string &entry : entries) {
    std::string joined, part;
    std::istringstream parts(entry);
    while (std::getline(parts, part, '\t')) {
      size_t first = part.find_first_not_of(' '), last = part.find_last_not_of(' ');
      if (first == std::string::npos) continue;
      joined += (joined.empty() ? "" : " ") + part.substr(first, last - first + 1);
    }
    std::string year, rest;
    if (split_year(joined, &year, &rest)) printed += year + " - " + rest + "\n";
  }
  return printed;
}

TEST(CalendarCrossCheck, EveryDayOfALeapYearMatchesCalendar) {
  std::string why;
  if (access("/usr/bin/calendar", X_OK) != 0)
    GTEST_SKIP() << "calendar(1) is not installed (Debian package calendar)";
  for (const char *file : kCalendars)
    if (access(file, R_OK) != 0) GTEST_SKIP() << file << " is not installed";
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  // One database of all four files, and the four files end to end for
  // calendar(1): both keep the files' order within a day.
  temp_dir dir;
  std::string db = dir / "velkorn.db", all = dir / "calendar.all";
  std::vector<std::string> args = {db};
  std::string joined;
  for (const char *file : kCalendars) {
    args.push_back(file);
    joined += read_file(file) + "\n";
  }
  write_file(all, joined);
  ASSERT_EQ(run_program(IMPORT_BINARY, args).status, 0);
  int mismatches = 0;
  for (long long day = utc_epoch(2024, 1, 1, 12, 0); day < utc_epoch(2025, 1, 1, 0, 0);
       day += 86400) {
    time_t t = static_cast<time_t>(day);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", std::gmtime(&t));
    run_result calendar =
        run_program("/usr/bin/calendar", {"-f", all, "-t", date, "-A", "0", "-B", "0"});
    run_options at_noon;
    at_noon.now = day;
    run_result shown = run_program(VELKORN_BINARY, {"-d", db}, at_noon);
    std::string expected = calendar_entries(calendar.out);
    EXPECT_EQ(shown.out, expected) << "on " << date;
    if (shown.out != expected && ++mismatches == 5) break;
  }
}

}  // namespace
