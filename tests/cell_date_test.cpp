// SPDX-License-Identifier: BSD-2-Clause
#include "readers/cell_date.h"

#include <gtest/gtest.h>

namespace {

// A date as the cases write it: "day 1950-4-12", "no_year 4-12",
// "slashed 3/4 1950", "empty", or "error: REASON".
std::string shown(std::string_view cell) {
  // Each case's cell goes through read_cell_date, and the result is turned into the one-line text
  // the tables compare against, so a case shows the form it read as well as the numbers.
  cell_date date;
  std::string why;
  // A refused cell yields only its reason. This is why the refusal table spells out whole
  // messages, such as "error: is not a date: there is no month 13".
  if (!read_cell_date(cell, &date, &why)) return "error: " + why;
  switch (date.form) {
    case cell_date::form::empty:
      return "empty";
    case cell_date::form::day:
      // Leading zeros are lost in the numbers, so "1950-04-12" and "1950-4-12" both show as "day
      // 1950-4-12".
      return "day " + std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
             std::to_string(date.day);
    case cell_date::form::no_year:
      return "no_year " + std::to_string(date.month) + "-" + std::to_string(date.day);
    case cell_date::form::slashed:
      // A slashed date keeps its two numbers in the order written, because the order is settled
      // later, per file, by place_slashed. Even "25/12/1975" stays "slashed 25/12 1975", though 25
      // can only be a day.
      return "slashed " + std::to_string(date.first) + "/" + std::to_string(date.second) + " " +
             std::to_string(date.year);
  }
  // Reached only if the form holds a value outside the four handled above, since every case above
  // returns.
  return "";
}

// Every case here must read without error. Its cell is given with its expected text, and each kind
// of separator and trailing time is covered.
TEST(ReadCellDate, ReadsTheFormsSpreadsheetsWrite) {
  struct {
    const char *name, *cell, *date;
  } cases[] = {
      {"ISO", "1950-04-12", "day 1950-4-12"},
      {"ISO without leading zeros", "1950-4-2", "day 1950-4-2"},
      {"year first with slashes", "1950/04/12", "day 1950-4-12"},
      {"day first with dots", "12.04.1950", "day 1950-4-12"},
      {"day first with dots, one digit each", "3.1.1990", "day 1990-1-3"},
      {"slashed", "12/04/1950", "slashed 12/4 1950"},
      {"slashed, day above 12", "25/12/1975", "slashed 25/12 1975"},
      {"blanks around it", "  1950-04-12 ", "day 1950-4-12"},
      {"with a time", "1950-04-12 08:30", "day 1950-4-12"},
      {"with a time after T and Z", "1950-04-12T08:30:00Z", "day 1950-4-12"},
      {"with a time and PM", "4/12/1950 8:30:00 PM", "slashed 4/12 1950"},
      {"dotted with a time", "12.04.1950 00:00", "day 1950-4-12"},
      {"a year before 1000", "0950-01-02", "day 950-1-2"},
      {"29 February of a leap year", "29.02.2000", "day 2000-2-29"},
      {"no year, ISO", "--04-12", "no_year 4-12"},
      {"no year, ISO without dashes", "--0412", "no_year 4-12"},
      {"no year, dotted", "12.04.", "no_year 4-12"},
      {"no year, slashed", "12/04", "no_year 0-0"},
      {"empty", "", "empty"},
      {"blanks", "   ", "empty"},
      {"Outlook's empty date", "0/0/00", "empty"},
      {"an empty dotted date", "00.00.0000", "empty"},
  };
  // The case name is streamed after a failed check, so the report says which row of the table
  // broke.
  for (const auto &c : cases) EXPECT_EQ(shown(c.cell), c.date) << c.name;
}

TEST(ReadCellDate, RefusesWhatIsNoDayAndSaysWhy) {
  // This is the generic refusal, expected where no narrower reason applies, as for words,
  // "1950-04" or a second date after the first.
  const std::string forms = "error: is not a date (YYYY-MM-DD, D.M.YYYY, D/M/YYYY or M/D/YYYY)";
  struct {
    const char *name, *cell;
    std::string error;
  } cases[] = {
      {"month 13", "1950-13-01", "error: is not a date: there is no month 13"},
      {"dotted month 13", "01.13.1950", "error: is not a date: there is no month 13"},
      {"31 April", "1950-04-31", "error: is not a date: April 1950 had no day 31"},
      {"29 February of a common year", "29.02.1951",
       "error: is not a date: February 1951 had no day 29"},
      {"29 February 1900", "1900-02-29", "error: is not a date: February 1900 had no day 29"},
      {"day 0", "00.04.1950", "error: is not a date: April 1950 had no day 0"},
      {"year 0", "0000-01-01", "error: is not a date: there is no year 0"},
      {"no year, 30 February", "--02-30", "error: is not a date: February has no day 30"},
      {"slashed, neither a month", "13/14/1950",
       "error: is not a date: neither 13 nor 14 is a month"},
      {"slashed, no day in either order", "2/30/1951",
       "error: is not a date in either order of day and month"},
      {"slashed 29 February of a common year", "2/29/1951",
       "error: is not a date in either order of day and month"},
      {"two-digit year, dotted", "03.10.90",
       "error: has a two-digit year: give the column a date format with the year in four digits"},
      {"two-digit year, slashed", "4/12/50",
       "error: has a two-digit year: give the column a date format with the year in four digits"},
      {"a day number", "18365",
       "error: is a number, not a date: give the column a date format, such as YYYY-MM-DD"},
      {"a year alone", "1950",
       "error: is a number, not a date: give the column a date format, such as YYYY-MM-DD"},
      {"words", "April 12, 1950", forms},
      {"a year and month", "1950-04", forms},
      {"dashes, day first", "12-04-1950", forms},
      {"a dotted year first", "1950.04.12", forms},
      {"three-digit year", "12.04.950", forms},
      {"text after it", "1950-04-12 Geburt", forms},
      {"dotted without the last dot", "12.04", forms},
      {"a second date", "1950-04-12 1950-04-13", forms},
      {"mixed separators", "12.04/1950", forms},
  };
  // Each refusal is compared as a whole string, reason included, so any change of wording in the
  // reader shows up here.
  for (const auto &c : cases) EXPECT_EQ(shown(c.cell), c.error) << c.name;
}

// The order of a file's slashed dates: told by the first date with a
// number above 12, the dates before it waiting; a date against the order
// told is an error; --date-order tells it for the whole file.
TEST(SlashedDates, TakeTheirOrderFromTheFile) {
  struct {
    const char *name;
    std::vector<const char *> cells;
    // A nonzero value stands in for --date-order. Zero leaves the order to be learned from the
    // cells.
    char given;               // 'd', 'm' or 0
    // A day-first "25/12/1975" is placed as "12/25 ", and every placing, the last included, ends
    // with a blank.
    std::string placed;       // "M/D" for each, "?" for one that waits
    std::string error;        // of the last cell, if any
    // The default empty string is what untold_order returns once the file has told or been given
    // an order.
    std::string untold = "";  // untold_order's reason at the end
    bool swap = false;        // whether the waiting ones swap: the order told is day first
  } cases[] = {
      {"day first told at once", {"25/12/1975", "03/04/1950"}, 0, "12/25 4/3 ", "", "", true},
      {"month first told at once", {"12/25/1975", "03/04/1950"}, 0, "12/25 3/4 ", ""},
      {"waiting, then day first",
       {"03/04/1950", "05/06/1951", "13/01/1960"},
       0,
       "? ? 1/13 ",
       "",
       "",
       true},
      {"waiting, then month first", {"03/04/1950", "01/13/1960"}, 0, "? 1/13 ", "", "", false},
      {"never told",
       {"03/04/1950", "05/06/1951"},
       0,
       "? ? ",
       "",
       "cannot tell whether '03/04/1950' is day/month/year or month/day/year: no slashed date in "
       "the file has a day above 12 to tell; --date-order dmy or --date-order mdy says which"},
      {"told both ways",
       {"13/01/1960", "01/13/1960"},
       0,
       "1/13 ",
       "is month/day/year, but '13/01/1960' at line 1 is day/month/year: --date-order dmy or "
       "--date-order mdy says which",
       "",
       true},
      {"given day first", {"03/04/1950"}, 'd', "4/3 ", "", "", true},
      {"given month first", {"03/04/1950"}, 'm', "3/4 ", ""},
      {"given month first, against a date",
       {"13/01/1960"},
       'm',
       "",
       "is not a date as month/day/year, the order that --date-order gives"},
  };
  for (const auto &c : cases) {
    slashed_dates dates;
    // The flag and the order are set together, as the given cases need. With given false, order
    // keeps whatever slashed_dates starts with.
    dates.given = c.given != 0;
    if (c.given != 0)
      dates.order = c.given == 'd' ? date_order::day_first : date_order::month_first;
    std::string placed, error;
    long line = 0;
    for (const char *cell : c.cells) {
      cell_date date;
      std::string why;
      // ASSERT ends the whole test on a cell that does not read, since place_slashed needs a date
      // that did read.
      ASSERT_TRUE(read_cell_date(cell, &date, &why)) << c.name << ": " << cell << " " << why;
      int month = 0, day = 0;
      bool waits = false;
      // On an error the loop stops, so the failing cell adds nothing to placed. In "told both
      // ways" only "1/13 " precedes the error.
      if (!place_slashed(date, cell, ++line, &dates, &month, &day, &waits, &error)) break;
      // The test itself records the lines that wait. place_slashed only reports through waits, and
      // untold_order and swap_waiting then see these lines.
      if (waits) dates.waiting.push_back(static_cast<std::size_t>(line));
      placed += waits ? "? " : std::to_string(month) + "/" + std::to_string(day) + " ";
    }
    EXPECT_EQ(placed, c.placed) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // Both checks run on the state left after the last cell. For "waiting, then day first",
    // swap_waiting is true because the two earlier cells waited and 13/01 told day first.
    EXPECT_EQ(untold_order(dates), c.untold) << c.name;
    EXPECT_EQ(swap_waiting(dates), c.swap) << c.name;
  }
}

}  // namespace
