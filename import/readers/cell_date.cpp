// SPDX-License-Identifier: BSD-2-Clause
#include "readers/cell_date.h"

#include <cctype>

#include "dates.h"
#include "failure.h"
#include "text_rules.h"

namespace {

// The name of month (1-12) in English: "February".
const char *month_name(int month) {
  static const char *const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "";
}

const char *const kForms = "is not a date (YYYY-MM-DD, D.M.YYYY, D/M/YYYY or M/D/YYYY)";

// A number as written: its value and how many digits it has.
struct number {
  int value = 0;
  int digits = 0;
};

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The number at s[*at], of up to 6 digits, moving *at past it.
number take_number(std::string_view s, std::size_t *at) {
  number n;
  while (*at < s.size() && is_digit(s[*at]) && n.digits < 6) {
    n.value = n.value * 10 + (s[*at] - '0');
    n.digits++;
    (*at)++;
  }
  return n;
}

// Whether rest, what follows a date, is empty or a time: a blank or 'T',
// then digits with colons, perhaps a fraction, AM or PM and a Z.
bool is_time_or_nothing(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] != ' ' && rest[0] != 'T') return false;
  rest = trim(rest.substr(1));
  if (rest.empty() || !is_digit(rest[0]) || rest.find(':') == std::string_view::npos) return false;
  for (char c : rest)
    if (!is_digit(c) && std::string_view(":. AaPpMmZz").find(c) == std::string_view::npos)
      return false;
  return true;
}

// The words of a date's order: "day/month/year".
const char *order_words(date_order order) {
  return order == date_order::day_first ? "day/month/year" : "month/day/year";
}

// Checks that year, month and day were a day; false with the reason.
bool check_day(int year, int month, int day, std::string *why) {
  if (month < 1 || month > 12)
    return fail(why, "is not a date: there is no month " + std::to_string(month));
  if (year == 0) return fail(why, "is not a date: there is no year 0");
  if (!was_a_day(year, month, day))
    return fail(why, std::string("is not a date: ") + month_name(month) + " " +
                         std::to_string(year) + " had no day " + std::to_string(day));
  return true;
}

// Checks a month and day without a year; false with the reason.
bool check_month_day(int month, int day, std::string *why) {
  if (month < 1 || month > 12)
    return fail(why, "is not a date: there is no month " + std::to_string(month));
  if (!valid_date(month, day))
    return fail(why, std::string("is not a date: ") + month_name(month) + " has no day " +
                         std::to_string(day));
  return true;
}

// Reads --MM-DD and --MMDD, the month and day of a year left out.
bool read_without_year(std::string_view cell, cell_date *date, std::string *why) {
  std::size_t at = 2;
  number month = take_number(cell, &at);
  if (month.digits == 4 && at == cell.size()) {
    date->month = month.value / 100;
    date->day = month.value % 100;
  } else if (month.digits == 2 && at < cell.size() && cell[at] == '-') {
    at++;
    number day = take_number(cell, &at);
    if (day.digits != 2 || at != cell.size()) return fail(why, kForms);
    date->month = month.value;
    date->day = day.value;
  } else {
    return fail(why, kForms);
  }
  date->form = cell_date::form::no_year;
  return check_month_day(date->month, date->day, why);
}

// Reads a slashed date: first and second must be a month and a day in one
// order or the other.
bool read_slashed(number first, number second, number year, cell_date *date, std::string *why) {
  date->first = first.value;
  date->second = second.value;
  bool month_first = first.value <= 12 && was_a_day(year.value, first.value, second.value);
  bool day_first = second.value <= 12 && was_a_day(year.value, second.value, first.value);
  if (first.value > 12 && second.value > 12)
    return fail(why, "is not a date: neither " + std::to_string(first.value) + " nor " +
                         std::to_string(second.value) + " is a month");
  if (!month_first && !day_first)
    return fail(why, "is not a date in either order of day and month");
  if (year.digits == 0) {
    date->form = cell_date::form::no_year;
    return true;
  }
  if (year.value == 0) return fail(why, "is not a date: there is no year 0");
  date->year = year.value;
  date->form = cell_date::form::slashed;
  return true;
}

// The numbers of a date as written, up to three, and the mark between
// them.
struct written_date {
  number a, b, c;
  char separator = '\0';
  bool third = false;  // the mark stands after the second number too
};

// Splits cell into the numbers of a date followed by nothing or a time;
// false with the reason where it is no such thing.
bool split_date(std::string_view cell, written_date *w, std::string *why) {
  std::size_t at = 0;
  w->a = take_number(cell, &at);
  if (w->a.digits > 0 && at == cell.size())
    return fail(why, "is a number, not a date: give the column a date format, such as YYYY-MM-DD");
  w->separator = at < cell.size() ? cell[at] : '\0';
  if (w->a.digits == 0 || std::string_view("-./").find(w->separator) == std::string_view::npos)
    return fail(why, kForms);
  at++;
  w->b = take_number(cell, &at);
  w->third = at < cell.size() && cell[at] == w->separator;
  if (w->third) at++;
  w->c = take_number(cell, &at);
  if (w->b.digits == 0 || !is_time_or_nothing(cell.substr(at))) return fail(why, kForms);
  return true;
}

// Whether w is written year first: YYYY-MM-DD or YYYY/MM/DD.
bool is_year_first(const written_date &w) {
  return w.a.digits == 4 && w.separator != '.' && w.b.digits <= 2 && w.c.digits >= 1 &&
         w.c.digits <= 2;
}

// Reads D.M.YYYY, D.M. (no year) and the slashed dates.
bool read_day_or_month_first(const written_date &w, cell_date *date, std::string *why) {
  if (w.a.digits > 2 || w.b.digits > 2 || w.separator == '-' || (w.separator == '.' && !w.third))
    return fail(why, kForms);
  if (w.c.digits == 2)
    return fail(why,
                "has a two-digit year: give the column a date format with the year in four "
                "digits");
  if (w.c.digits != 0 && w.c.digits != 4) return fail(why, kForms);
  if (w.separator == '/') return read_slashed(w.a, w.b, w.c, date, why);
  date->form = w.c.digits == 0 ? cell_date::form::no_year : cell_date::form::day;
  date->year = w.c.value;
  date->month = w.b.value;
  date->day = w.a.value;
  if (date->form == cell_date::form::no_year) return check_month_day(date->month, date->day, why);
  return check_day(date->year, date->month, date->day, why);
}

}  // namespace

bool read_cell_date(std::string_view cell, cell_date *date, std::string *why) {
  *date = cell_date();
  cell = trim(cell);
  if (cell.empty()) return true;
  if (cell.substr(0, 2) == "--") return read_without_year(cell, date, why);
  written_date w;
  if (!split_date(cell, &w, why)) return false;
  if (w.a.value == 0 && w.b.value == 0 && w.c.value == 0) return true;  // Outlook's empty 0/0/00
  if (!is_year_first(w)) return read_day_or_month_first(w, date, why);
  date->form = cell_date::form::day;
  date->year = w.a.value;
  date->month = w.b.value;
  date->day = w.c.value;
  return check_day(date->year, date->month, date->day, why);
}

bool place_slashed(const cell_date &date, std::string_view cell, long line, slashed_dates *dates,
                   int *month, int *day, bool *waits, std::string *why) {
  *waits = false;
  date_order tells = date.first > 12    ? date_order::day_first
                     : date.second > 12 ? date_order::month_first
                                        : date_order::untold;
  if (!dates->given && tells != date_order::untold) {
    if (dates->order != date_order::untold && dates->order != tells)
      return fail(why, std::string("is ") + order_words(tells) + ", but '" + dates->told_by +
                           "' at line " + std::to_string(dates->told_at) + " is " +
                           order_words(dates->order) +
                           ": --date-order dmy or --date-order mdy says which");
    if (dates->order == date_order::untold) {
      dates->order = tells;
      dates->told_by = shortened(cell);
      dates->told_at = line;
    }
  }
  bool day_first = dates->order == date_order::day_first;
  *month = day_first ? date.second : date.first;
  *day = day_first ? date.first : date.second;
  if (dates->order == date_order::untold) {
    *waits = true;
    if (dates->waiting.empty()) {
      dates->first_waiting = shortened(cell);
      dates->first_waiting_at = line;
    }
    return true;
  }
  if (was_a_day(date.year, *month, *day)) return true;
  return fail(why, std::string("is not a date as ") + order_words(dates->order) +
                       ", the order that --date-order gives");
}

std::string untold_order(const slashed_dates &dates) {
  if (dates.waiting.empty() || dates.order != date_order::untold) return "";
  return "cannot tell whether '" + dates.first_waiting +
         "' is day/month/year or month/day/year: no slashed date in the file has a day above 12 "
         "to tell; --date-order dmy or --date-order mdy says which";
}
