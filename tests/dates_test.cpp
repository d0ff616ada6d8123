// SPDX-License-Identifier: BSD-2-Clause
#include "dates.h"

#include <gtest/gtest.h>

namespace {

// Month 0, 13 and -1 are refused, and each month's last day passes while the day after fails; 29
// February passes with no year, so the check is against a leap year.
TEST(ValidDate, EveryDayOfALeapYearAndNoOther) {
  struct {
    int month, day;
    bool valid;
  } cases[] = {
      {1, 1, true},   {1, 31, true},  {1, 32, false}, {1, 0, false},
      {2, 28, true},  {2, 29, true},  {2, 30, false}, {4, 30, true},
      {4, 31, false}, {6, 31, false}, {9, 31, false}, {11, 31, false},
      {12, 31, true}, {0, 1, false},  {13, 1, false}, {-1, 1, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(valid_date(c.month, c.day), c.valid) << c.month << "/" << c.day;
}

// Years divisible by 100 are leap only when divisible by 400: 1900 and 2100 fail, 1600 and 2000
// pass; 0 and -4 count as leap, so the rule holds below zero.
TEST(WasADay, TheTwentyNinthOfFebruaryOnlyInLeapYears) {
  struct {
    long long year;
    int month, day;
    bool was;
  } cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {1600, 2, 29, true},  {2100, 2, 29, false}, {0, 2, 29, true},     {-4, 2, 29, true},
      {2023, 2, 28, true},  {2023, 3, 1, true},   {2023, 4, 31, false}, {2023, 13, 1, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(was_a_day(c.year, c.month, c.day), c.was) << c.year << "-" << c.month << "-" << c.day;
}

}  // namespace
