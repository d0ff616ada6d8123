// SPDX-License-Identifier: BSD-2-Clause
// The days of the year that an event may fall on.
#pragma once

// Whether month and day name a day of the year; 29 February counts, for
// velkorn shows it in leap years.
inline bool valid_date(int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}
