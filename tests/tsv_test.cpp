// SPDX-License-Identifier: BSD-2-Clause
#include "readers/tsv.h"

#include <gtest/gtest.h>

#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"

namespace {

using namespace std::string_literals;

TEST(ReadTsv, ReadsEventsAndSkipsHeaderCommentsAndBlankLines) {
  read_result r = read_as(read_tsv,
                          "year\tmonth\tday\ttext\n"
                          "# a comment\n"
                          "\n"
                          "1969\t7\t20\tApollo 11 lands on the Moon\n"
                          "44BC\t03\t15\tIdes of March\r\n"
                          "   \n"
                          "\t \t\n"
                          "1504\t2\t29\tLeap day\n"
                          "2000\t1\t1\t\n",
                          "test.tsv");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(shown(r.events),
            "7/20 1969 [Apollo 11 lands on the Moon]\n"
            "3/15 44BC [Ides of March]\n"
            "2/29 1504 [Leap day]\n"
            "1/1 2000 []\n");
}

TEST(ReadTsv, SkipsAByteOrderMarkAndTheHeaderInAnyCase) {
  struct {
    const char *name, *text;
  } cases[] = {
      {"mark before an event",
       "\xEF\xBB\xBF"
       "1969\t7\t20\tMoon\n"},
      {"mark before the header",
       "\xEF\xBB\xBF"
       "year\tmonth\tday\ttext\n1969\t7\t20\tMoon\n"},
      {"header in capitals", "YEAR\tMONTH\tDAY\tTEXT\n1969\t7\t20\tMoon\n"},
      {"header after comments and blank lines",
       "# events\n\n  \nYear\tMonth\tDay\tText\r\n1969\t7\t20\tMoon\n"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_tsv, c.text, "test.tsv");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), "7/20 1969 [Moon]\n") << c.name;
  }
}

TEST(ReadTsv, InvalidLinesAreErrorsWithTheirNumber) {
  struct {
    std::string text;
    const char *err;
  } cases[] = {
      {"1969\t7\t20\n", "1: expected 4 tab-separated fields (year, month, day, text), found 3"},
      {"# c\n1969\t7\t20\tx\ty\n",
       "2: expected 4 tab-separated fields (year, month, day, text), found 5"},
      {"1969 7 20 text\n", "1: expected 4 tab-separated fields (year, month, day, text), found 1"},
      {"\t7\t20\tx\n", "1: empty year"},
      {"  \t7\t20\tx\n", "1: empty year"},
      {"1969\t0\t20\tx\n", "1: month '0' is not 1 to 12"},
      {"1969\t13\t20\tx\n", "1: month '13' is not 1 to 12"},
      {"1969\t007\t20\tx\n", "1: month '007' is not 1 to 12"},
      {"1969\tJul\t20\tx\n", "1: month 'Jul' is not 1 to 12"},
      {"1969\t\t20\tx\n", "1: month '' is not 1 to 12"},
      {"1969\t7\t0\tx\n", "1: day '0' is not a day of month 7"},
      {"1969\t7\t32\tx\n", "1: day '32' is not a day of month 7"},
      {"1969\t7\t020\tx\n", "1: day '020' is not a day of month 7"},
      {"1969\t4\t31\tx\n", "1: day '31' is not a day of month 4"},
      {"1969\t2\t30\tx\n", "1: day '30' is not a day of month 2"},
      {"1969\t2\t+1\tx\n", "1: day '+1' is not a day of month 2"},
      {"1969\t7\t20\tx\nyear\tmonth\tday\ttext\n", "2: month 'month' is not 1 to 12"},
      {"1969\t7\t20\tcut\0here\n"s, "1: contains a NUL byte"},
      {"19\0"
       "69\t7\t20\tx\n"s,
       "1: contains a NUL byte"},
      {"1969\t7\t20\tx\n\0\n"s, "2: contains a NUL byte"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_tsv, c.text, "test.tsv");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, "test.tsv:" + std::string(c.err)) << c.text;
  }
}

// Ten times the input costs no more than about ten times as much, in
// whatever shape it comes.
TEST(ReadTsv, TimeAndMemoryGrowLinearlyWithTheInput) {
  auto lines = [](int count, const std::string &line) {
    std::string text;
    for (int i = 0; i < count; i++) text += line;
    return text;
  };
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"short events", [&](int times) { return lines(20000 * times, "1969\t7\t20\tMoon\n"); }},
      {"one long text",
       [&](int times) { return "1969\t7\t20\t" + std::string(1000000 * times, 'x') + "\n"; }},
      {"comments and blank lines",
       [&](int times) { return lines(20000 * times, "# note\n\n") + kMoon; }},
  };
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("in.tsv", s.make)) << s.shape;
}

}  // namespace
