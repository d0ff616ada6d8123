// SPDX-License-Identifier: BSD-2-Clause
#include "writing/day_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// The years of events in the order day_order gives, "|" between days.
std::string ordered_years(const event_list &events) {
  std::string shown;
  int last_day = -1;
  for (std::size_t i : day_order(events)) {
    int day = events.month(i) * 100 + events.day(i);
    if (last_day >= 0) shown += day == last_day ? " " : " | ";
    last_day = day;
    shown += std::string(events.year(i)) + std::string(events.text(i));
  }
  return shown;
}

// Forty events of 1900, "=0" to "=39" in input order, amid others: a sort
// that is not stable mixes a run as long as this.
std::vector<std::string> many_of_one_year() {
  std::vector<std::string> years = {"1950", "1800"};
  for (int i = 0; i < 40; i++) years.push_back("1900=" + std::to_string(i));
  years.push_back("1850");
  return years;
}

std::string many_of_one_year_in_order() {
  std::string order = "1800 1850";
  for (int i = 0; i < 40; i++) order += " 1900=" + std::to_string(i);
  return order + " 1950";
}

TEST(DayOrder, GroupsDaysAndPutsEachInOrderOfTime) {
  struct {
    const char *name;
    std::vector<std::string> years;  // all on 15 March, text "" unless after '='
    std::string expected;
  } cases[] = {
      {"numbers ascending", {"1969", "1066", "2001", "7"}, "7 1066 1969 2001"},
      {"BC first, earliest first",
       {"1066", "44 BC", "753 BC", "44BC=b", "0"},
       "753 BC 44 BC 44BC=b 0 1066"},
      {"BC eras", {"5 B.C.E.", "9 BCE", "7 B.C."}, "9 BCE 7 B.C. 5 B.C.E."},
      {"no plain number last",
       {"c. 1500", "1500", "1500s", "", "44 AD", "-44"},
       "1500 c. 1500 1500s  44 AD -44"},
      {"equal years keep input order",
       {"1900=a", "1800", "1900=b", "1900=c"},
       "1800 1900=a 1900=b 1900=c"},
      {"leading zeros", {"0100", "99", "1000"}, "99 0100 1000"},
      // A number of 20 digits is too large to be put in order.
      {"huge numbers", {"99999999999999999999", "12"}, "12 99999999999999999999"},
      {"up to 19 digits",
       {"9000000000000000000", "1000000000000000000", "999999999999999999", "12",
        "1000000000000000000 BC", "9000000000000000000 BC"},
       "9000000000000000000 BC 1000000000000000000 BC 12 999999999999999999 "
       "1000000000000000000 9000000000000000000"},
      // Past the largest number the key holds, a year of 19 digits comes
      // after every number too, with those that are no number.
      {"19 digits, too large for the key",
       {"9300000000000000000", "12", "9223372036854775807", "9223372036854775806", "c. 1500"},
       "12 9223372036854775806 9300000000000000000 9223372036854775807 c. 1500"},
      {"many events of one year keep input order", many_of_one_year(), many_of_one_year_in_order()},
  };
  for (const auto &c : cases) {
    event_list events;
    for (const std::string &y : c.years) {
      std::size_t equals = y.find('=');
      std::string text = equals == std::string::npos ? "" : y.substr(equals);
      events.add(y.substr(0, equals), 3, 15, text);
    }
    EXPECT_EQ(ordered_years(events), c.expected) << c.name;
  }
}

TEST(DayOrder, DaysInCalendarOrderWithInputOrderAcrossFiles) {
  event_list events;
  events.add("1969", 7, 20, "a");
  events.add("1903", 12, 17, "b");
  events.add("1500", 1, 1, "c");
  events.add("1969", 7, 20, "d");
  events.add("1504", 2, 29, "e");
  events.add("1950", 7, 20, "f");
  events.add("44 BC", 12, 31, "g");
  // The end of a month and the start of the next, their years the other
  // way round.
  events.add("1990", 1, 31, "h");
  events.add("1900", 2, 1, "i");
  EXPECT_EQ(ordered_years(events),
            "1500c | 1990h | 1900i | 1504e | 1950f 1969a 1969d | 1903b | 44 BCg");
}

TEST(DayOrder, PrintsEachDayInOrderOfTime) {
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
  ASSERT_EQ(
      run_program(kImporter, {dir / "out.db", dir / "events.tsv", dir / "calendar.test"}).status,
      0);
  EXPECT_EQ(velkorn_at(kJuly20, dir / "out.db").out,
            "1000 BC - Earlier still\n"
            "356 BC - An event\n"
            "1969 - Apollo 11 lands on the Moon\n"
            "1969 - Another of that year\n"
            "1976 - Viking 1 lands on Mars\n"
            "c. 1500 - A year that is no number\n");
}

}  // namespace
