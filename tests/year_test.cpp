// SPDX-License-Identifier: BSD-2-Clause
#include "year.h"

#include <gtest/gtest.h>

namespace {

// Each text ends in a comma and a year, which find_year must return with any era written as " BC"
// or dropped, along with the text before that comma, trimmed of blanks. Trailing periods are
// trimmed too. For example, "Era, 44 B.C.." gives "44 BC" and "Era", and "Treaty signed, 1801,
// renewed, 1850" gives 1850 even though 1801 also sits between commas.
TEST(FindYear, TakesTheYearAtTheEnd) {
  struct {
    const char *text, *year, *rest;
  } cases[] = {
      {"Castro expels Cuban President Batista, 1959", "1959",
       "Castro expels Cuban President Batista"},
      {"First Rose Bowl; Michigan 49 - Stanford 0, 1902", "1902",
       "First Rose Bowl; Michigan 49 - Stanford 0"},
      {"Close,1959", "1959", "Close"},
      {"Spaced ,\t 1959  ", "1959", "Spaced"},
      {"Tiny, 7", "7", "Tiny"},
      {"Two commas, one year, 1066", "1066", "Two commas, one year"},
      // A year at the end wins over one inside.
      {"Treaty signed, 1801, renewed, 1850", "1850", "Treaty signed, 1801, renewed"},
      {"Ends in a period, 1905.", "1905", "Ends in a period"},
      {"Earth created at 6:30 AM, 4004BC.", "4004 BC", "Earth created at 6:30 AM"},
      {"Rome is founded by Romulus and Remus, 753 BC", "753 BC",
       "Rome is founded by Romulus and Remus"},
      {"Ides of March, 44BC", "44 BC", "Ides of March"},
      {"Era, 44 B.C.", "44 BC", "Era"},
      {"Era, 44 B.C..", "44 BC", "Era"},
      {"Era, 44 BCE", "44 BC", "Era"},
      {"Era, 44 B.C.E.", "44 BC", "Era"},
      {"Era, 1066 AD", "1066", "Era"},
      {"Era, 1066 A.D.", "1066", "Era"},
      {"Era, 1066CE", "1066", "Era"},
      {"Era, 1066 C.E.", "1066", "Era"},
      {"World fair in Bruxelles : 45,000,000 of visitors, 1958", "1958",
       "World fair in Bruxelles : 45,000,000 of visitors"},
      {"The Great Train Robbery -- $7,368,000, 1963", "1963",
       "The Great Train Robbery -- $7,368,000"},
  };
  // ASSERT ends the test at the first text with no year found, since comparing year and rest after
  // that would tell nothing.
  for (const auto &c : cases) {
    std::string year, rest;
    ASSERT_TRUE(find_year(c.text, &year, &rest)) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// With no year at the end, the leftmost year between two commas is cut out with one comma, and the
// two sides are rejoined with ", ". So "Two, 1801, and, 1802, years" loses only 1801. A text that
// opens with a comma and a year loses both, leaving "astronomer".
TEST(FindYear, TakesTheLeftmostYearBetweenCommas) {
  struct {
    const char *text, *year, *rest;
  } cases[] = {
      {"Wilhelm Beer born, 1797, first astronomer to map Mars", "1797",
       "Wilhelm Beer born, first astronomer to map Mars"},
      {"Born ,1797 , astronomer", "1797", "Born, astronomer"},
      {"Troy falls, 1184 BC, by a horse", "1184 BC", "Troy falls, by a horse"},
      {"Two, 1801, and, 1802, years", "1801", "Two, and, 1802, years"},
      {"fall of the Berlin Wall, 1989, changing \"freude\" to \"freedom\"", "1989",
       "fall of the Berlin Wall, changing \"freude\" to \"freedom\""},
      {"Dangling, 1797,", "1797", "Dangling"},
      // A text that begins with its year.
      {",1797, astronomer", "1797", "astronomer"},
      {", 44 BC, Caesar", "44 BC", "Caesar"},
  };
  for (const auto &c : cases) {
    std::string year, rest;
    ASSERT_TRUE(find_year(c.text, &year, &rest)) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// None of these may yield a year: a year in parentheses, comma-grouped digits, five digits, no
// comma before the year, a bare year, a lower-case or unknown era, two blanks or two periods, or
// words after the year.
TEST(FindYear, NearMissesHaveNoYear) {
  for (const char *text :
       {"Alexander the Great dies (323BC)", "45,000,000 of visitors", "Five digits, 12345",
        "Five digits, 12345, inside", "US buys ~1,000,000 sq. miles of Louisiana", "Far, 45,000",
        "No comma 1959", "Twelfth night", "1959", "", "Trailing comma, ", "Year first, 19x9",
        "Minus, -300", "Lower case era, 44 bc", "Two blanks, 44  BC", "Unknown era, 44 BP",
        "Two periods, 1905..", "Word after, 1905 was good", "Inside, 1797 BCX, no"}) {
    // Printed in the failure message, year shows what a wrong match took.
    std::string year, rest;
    EXPECT_FALSE(find_year(text, &year, &rest)) << text << " gave " << year;
  }
}

// Only the four capitalized spellings of the era before Christ count back. A missing final period,
// lower case, a leading blank and an empty era all give false.
TEST(Era, OnlyTheErasBeforeChristCountBack) {
  struct {
    const char *era;
    bool back;
  } cases[] = {
      {"BC", true},    {"B.C.", true}, {"BCE", true},   {"B.C.E.", true}, {"AD", false},
      {"A.D.", false}, {"CE", false},  {"C.E.", false}, {"bc", false},    {"B.C", false},
      {"BP", false},   {"", false},    {" BC", false},
  };
  for (const auto &c : cases) EXPECT_EQ(counts_back(c.era), c.back) << c.era;
}

}  // namespace
