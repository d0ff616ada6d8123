// SPDX-License-Identifier: BSD-2-Clause
// Dates in one cell, as spreadsheets write them: 1950-04-12, 12.04.1950,
// 12/04/1950 or 04/12/1950; and the order of day and month in a file's
// slashed dates, which only the file as a whole can tell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A date read from a cell.
struct cell_date {
  enum class form {
    empty,    // an empty cell, or a spreadsheet's empty date (0/0/00)
    day,      // a year, month and day: 1950-04-12, 12.04.1950
    no_year,  // a month and day: --04-12, 12.04., 12/04
    slashed,  // D/M/YYYY or M/D/YYYY: first and second in the order the file tells
  } form = form::empty;
  int year = 0, month = 0, day = 0;
  int first = 0, second = 0;  // the two numbers of a slashed date, as written
};

// Reads cell (trimmed) as a date: YYYY-MM-DD or YYYY/MM/DD, D.M.YYYY (day
// first), D/M/YYYY or M/D/YYYY; any of them followed by a time
// ("1950-04-12 08:30", "4/12/1950 8:30:00 AM"), which is passed over; or
// a month and day without a year (--MM-DD, --MMDD, D.M., D/M). A date with
// a year must have been a day (29 February only in a leap year); a
// slashed one must be a day in one order or the other. False with the
// reason in *why, which follows the cell quoted: "is not a date (...)".
bool read_cell_date(std::string_view cell, cell_date *date, std::string *why);

// The order of day and month in slashed dates: told by the file, or by
// --date-order.
enum class date_order { untold, day_first, month_first };

// The slashed dates of one file, whose order is told by the first whose
// first number is above 12 (day first) or whose second is (month first);
// the dates before it wait for it.
struct slashed_dates {
  date_order order = date_order::untold;
  bool given = false;   // the order is --date-order's
  std::string told_by;  // the date that told the order, and its line
  long told_at = 0;
  // The events whose dates wait for the order: their index among the
  // events, and for the message, the first one's text and line.
  std::vector<std::size_t> waiting;
  std::string first_waiting;
  long first_waiting_at = 0;
};

// Places the slashed date (read as cell at line) in the file's order:
// sets *month and *day, or when the order is not told yet the first and
// second number and *waits. False with the reason in *why where the date
// goes against the order that an earlier date or --date-order told, or is
// no day in it.
bool place_slashed(const cell_date &date, std::string_view cell, long line, slashed_dates *dates,
                   int *month, int *day, bool *waits, std::string *why);

// The reason a file's slashed dates cannot be placed: none told their
// order, which --date-order then must. Empty when nothing waits or the
// order is told.
std::string untold_order(const slashed_dates &dates);

// Whether the waiting dates, stored as first number for month and second
// for day, must swap them: the file told day first.
inline bool swap_waiting(const slashed_dates &dates) {
  return dates.order == date_order::day_first;
}
