// SPDX-License-Identifier: BSD-2-Clause
#include "parse.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Feeds the text to parse_calendar through a string stream and returns the events it filled; the
// skip counts go into *skipped, which the caller must supply.
event_list calendar(const std::string &text, skip_counts *skipped) {
  std::istringstream in(text);
  event_list events;
  parse_calendar(in, &events, skipped);
  return events;
}

// Renders each event as month/day, year and bracketed text, one per line. std::to_string drops
// leading zeros, so an entry dated 01/28 shows as 1/28.
std::string shown(const event_list &events) {
  std::string s;
  for (std::size_t i = 0; i < events.size(); i++)
    s += std::to_string(events.month(i)) + "/" + std::to_string(events.day(i)) + " " +
         std::string(events.year(i)) + " [" + std::string(events.text(i)) + "]\n";
  return s;
}

// Each case takes the year from after the last comma. Blanks around it are trimmed, a comma with
// no space after it still counts, a one-digit year is enough, and earlier commas stay in the rest.
TEST(SplitYear, TakesAYearAfterTheLastComma) {
  struct {
    const char *text, *year, *rest;
  } cases[] = {
      {"Castro expels Cuban President Batista, 1959", "1959", "Castro expels Cuban President Batista"},
      {"First Rose Bowl; Michigan 49 - Stanford 0, 1902", "1902", "First Rose Bowl; Michigan 49 - Stanford 0"},
      {"Close,1959", "1959", "Close"},
      {"Spaced ,  1959  ", "1959", "Spaced"},
      {"Tiny, 7", "7", "Tiny"},
      {"Two commas, one year, 1066", "1066", "Two commas, one year"},
  };
  for (const auto &c : cases) {
    std::string year, rest;
    ASSERT_TRUE(split_year(c.text, &year, &rest)) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// Each text fails for its own reason: letters or a sign in the year, five digits, no comma,
// nothing after the comma, or a bare number with no text before it.
TEST(SplitYear, NearMissesHaveNoYear) {
  for (const char *text : {"Ides of March, 44BC", "Far future, 12345", "No comma 1959",
                           "Twelfth night", "1959", "", "Trailing comma, ", "Year first, 19x9",
                           "Minus, -300"}) {
    std::string year, rest;
    EXPECT_FALSE(split_year(text, &year, &rest)) << text;
  }
}

// Lines that start with a tab continue the entry above and are joined to it with single spaces
// before the year is split off. A CRLF line end and February 29 are both accepted.
TEST(ParseCalendar, JoinsContinuationLinesAndKeepsTheYear) {
  skip_counts skipped;
  auto events = calendar(
      "01/28\tSpace Shuttle Challenger (51-L) explodes 74 seconds after liftoff\n"
      "\tkilling Scobee, Smith, McNair,\n"
      "\t\t  1986\n"
      "01/28\tFirst ski tow, Woodstock VT, 1914\r\n"
      "02/29\tLeap day event, 1504\n",
      &skipped);
  EXPECT_EQ(shown(events),
            "1/28 1986 [Space Shuttle Challenger (51-L) explodes 74 seconds after liftoff "
            "killing Scobee, Smith, McNair]\n"
            "1/28 1914 [First ski tow, Woodstock VT]\n"
            "2/29 1504 [Leap day event]\n");
  EXPECT_EQ(skipped.entries, 0);
  EXPECT_EQ(skipped.lines, 0);
}

// Only the last dated entry is kept. Lines inside the comment, directives, a named month,
// impossible dates and a one-digit month are dropped. An indented line that ends in a year is not
// taken as an entry, and one that follows a skipped line does not join the kept entry after it.
TEST(ParseCalendar, SkipsAndCountsWhatIsNoDatedEventWithAYear) {
  skip_counts skipped;
  auto events = calendar(
      "/*\n"
      " * History\n"
      "\tindented inside a comment, 1999\n"
      " */\n"
      "#ifndef _calendar_history_\n"
      "#include <calendar.world>\n"
      "LANG=UTF-8\n"
      "\n"
      "01/04\tQuadrantid meteor shower (look north)\n"
      "\twith no year\n"
      "07/FriLast\tSystem Administrator Appreciation Day\n"
      "Jan 01\tNamed month, 1999\n"
      "13/01\tNo such month, 1999\n"
      "04/31\tNo such day, 1999\n"
      "1/05\tOne digit, 1999\n"
      "\torphan continuation, 1999\n"
      "01/05\tKept, 1913\n"
      "#endif\n",
      &skipped);
  EXPECT_EQ(shown(events), "1/5 1913 [Kept]\n");
  EXPECT_EQ(skipped.entries, 1);
  EXPECT_EQ(skipped.lines, 14);
}

// Outcome of one parse_tsv run: ok as it returned, err its message on failure, and events what it
// filled.
struct tsv_result {
  bool ok;
  std::string err;
  event_list events;
};

tsv_result tsv(const std::string &text) {
  std::istringstream in(text);
  tsv_result r;
  r.ok = parse_tsv(in, &r.events, &r.err);
  return r;
}

// The year is kept as text, so 44BC passes. A zero-padded month is read, a trailing CR is dropped
// and an empty text field is allowed.
TEST(ParseTsv, ReadsEventsAndSkipsHeaderCommentsAndBlankLines) {
  tsv_result r = tsv(
      "year\tmonth\tday\ttext\n"
      "# a comment\n"
      "\n"
      "1969\t7\t20\tApollo 11 lands on the Moon\n"
      "44BC\t03\t15\tIdes of March\r\n"
      "1504\t2\t29\tLeap day\n"
      "2000\t1\t1\t\n");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(shown(r.events),
            "7/20 1969 [Apollo 11 lands on the Moon]\n"
            "3/15 44BC [Ides of March]\n"
            "2/29 1504 [Leap day]\n"
            "1/1 2000 []\n");
}

TEST(ParseTsv, InvalidLinesAreErrorsWithTheirNumber) {
  struct {
    const char *text, *err;
  } cases[] = {
      {"1969\t7\t20\n", "1: expected 4 tab-separated fields (year, month, day, text), found 3"},
      {"# c\n1969\t7\t20\tx\ty\n",
       "2: expected 4 tab-separated fields (year, month, day, text), found 5"},
      {"1969 7 20 text\n", "1: expected 4 tab-separated fields (year, month, day, text), found 1"},
      {"\t7\t20\tx\n", "1: empty year"},
      {"1969\t0\t20\tx\n", "1: month '0' is not 1 to 12"},
      {"1969\t13\t20\tx\n", "1: month '13' is not 1 to 12"},
      {"1969\tJul\t20\tx\n", "1: month 'Jul' is not 1 to 12"},
      {"1969\t\t20\tx\n", "1: month '' is not 1 to 12"},
      {"1969\t7\t0\tx\n", "1: day '0' is not a day of month 7"},
      {"1969\t7\t32\tx\n", "1: day '32' is not a day of month 7"},
      {"1969\t4\t31\tx\n", "1: day '31' is not a day of month 4"},
      {"1969\t2\t30\tx\n", "1: day '30' is not a day of month 2"},
      {"1969\t2\t+1\tx\n", "1: day '+1' is not a day of month 2"},
      {"1969\t7\t20\tx\nyear\tmonth\tday\ttext\n", "2: month 'month' is not 1 to 12"},
  };
  for (const auto &c : cases) {
    tsv_result r = tsv(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, c.err) << c.text;
  }
}

}  // namespace
