// SPDX-License-Identifier: BSD-2-Clause
// The days of the year that an event may fall on, and the days that were.
#pragma once

// Whether month and day name a day of the year; 29 February counts, for
// velkorn shows it in leap years.
inline bool valid_date(int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

// Whether year is a leap year of the proleptic Gregorian calendar, which
// the formats that write a year as a number count in.
inline bool is_leap_year(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Whether the date was a day: valid_date, and 29 February only in a leap
// year.
inline bool was_a_day(long long year, int month, int day) {
  return valid_date(month, day) && (month != 2 || day != 29 || is_leap_year(year));
}
