// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/condition.h"

#include <gtest/gtest.h>

namespace {

// "true", "false" or "unreadable", with N defined as 3 and E as nothing.
std::string evaluated(const std::string &expression) {
  macro_table macros;
  std::string why;
  define_macro(&macros, "N 3", &why);
  define_macro(&macros, "E", &why);
  bool holds = false;
  if (!evaluate_condition(expression, &macros, &holds, &why)) return "unreadable";
  return holds ? "true" : "false";
}

TEST(EvaluateCondition, ReadsExpressionsAsTheCPreprocessorDoes) {
  struct {
    const char *expression, *value;
  } cases[] = {
      {"1", "true"},
      {"0", "false"},
      {"defined N && defined(E) && !defined X && !defined ( X )", "true"},
      {"N == 3 && N * 2 + 1 == 7 && (N + 1) * 2 == 8", "true"},
      {"UNKNOWN", "false"},
      {"E 1", "true"},
      {"3 > 2 > 1", "false"},
      {"-1 < 0 && ~0 == -1 && !!5 == 1 && +2 == 2", "true"},
      {"7 / 2 == 3 && 7 % 4 == 3 && -7 / 2 == -3", "true"},
      {"0x1F == 31 && 010 == 8 && 10L == 10 && 10u == 10", "true"},
      {"'a' == 97 && '\\n' == 10 && '\\'' == 39 && '\\0' == 0", "true"},
      {"(1 << 4) == 16 && (256 >> 4) == 16 && (-1 >> 70) == -1 && (1 << 70) == 0", "true"},
      {"(5 & 3) == 1 && (5 | 3) == 7 && (5 ^ 3) == 6", "true"},
      {"1 ? 2 : 0", "true"},
      {"0 ? 1 : 0 ? 1 : 0", "false"},
      {"0 && 1 / 0", "false"},
      {"1 || 1 % 0", "true"},
      {"1 ? 1 : 1 / 0", "true"},
      {"9223372036854775807 + 1 < 0", "true"},
      {"", "unreadable"},
      {"1 +", "unreadable"},
      {"(1", "unreadable"},
      {"1)", "unreadable"},
      {"1 / 0", "unreadable"},
      {"08", "unreadable"},
      {"1 2", "unreadable"},
      {"defined", "unreadable"},
      {"defined(N", "unreadable"},
      {"'ab'", "unreadable"},
      {"99999999999999999999999", "unreadable"},
      {"F(1)", "unreadable"},
  };
  for (const auto &c : cases) EXPECT_EQ(evaluated(c.expression), c.value) << c.expression;
}

}  // namespace
