// SPDX-License-Identifier: BSD-2-Clause
// The arithmetic of the query's clock: a lock wait moves its end later,
// and the timer refuses an end whose nanoseconds reach a second, which
// would leave the wait counted as query time.
#include "untrusted_database.h"

#include <gtest/gtest.h>

namespace {

TEST(LaterBy, CarriesNanosecondsIntoSeconds) {
  struct later_case {
    const char *name;
    timespec from;
    int ms;
    timespec to;
  };
  const later_case cases[] = {
      {"within a second", {3, 100000000}, 250, {3, 350000000}},
      {"to the second exactly", {3, 900000000}, 100, {4, 0}},
      {"over the second", {3, 999999999}, 1, {4, 999999}},
      {"several seconds", {0, 500000000}, 2750, {3, 250000000}},
      {"no wait", {7, 123}, 0, {7, 123}},
  };
  for (const later_case &c : cases) {
    timespec got = later_by(c.from, c.ms);
    EXPECT_EQ(got.tv_sec, c.to.tv_sec) << c.name;
    EXPECT_EQ(got.tv_nsec, c.to.tv_nsec) << c.name;
  }
}

}  // namespace
