// SPDX-License-Identifier: BSD-2-Clause
#include "failure.h"

#include <gtest/gtest.h>

namespace {

// fail_at writes "file:line: message", dropping ":line" when line is 0; fail writes the message
// alone, and both return false.
TEST(Failure, EveryErrorIsOneLineInOneShape) {
  struct {
    const char *file;
    long line;
    const char *err;
  } cases[] = {
      {"events.tsv", 3, "events.tsv:3: day '30' is not a day of month 2"},
      {"events.tsv", 0, "events.tsv: day '30' is not a day of month 2"},
      {"-", 1, "-:1: day '30' is not a day of month 2"},
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_FALSE(fail_at(&err, c.file, c.line, "day '30' is not a day of month 2"));
    EXPECT_EQ(err, c.err);
  }
  std::string err;
  EXPECT_FALSE(fail(&err, "no events found in the input"));
  EXPECT_EQ(err, "no events found in the input");
}

}  // namespace
