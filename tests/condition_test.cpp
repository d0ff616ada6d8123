// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/condition.h"

#include <gtest/gtest.h>

namespace {

// "true", "false" or the reason it cannot be read, with N defined as 3
// and E as nothing.
std::string evaluated(const std::string &expression) {
  // A fresh table on each call, so no case sees a definition another made. define_macro takes the
  // text after #define, so "N 3" gives N the body 3 and "E" gives E an empty body. Their results
  // go unchecked, so only the cases that use N or E would show a definition that failed.
  macro_table macros;
  std::string why;
  define_macro(&macros, "N 3", &why);
  define_macro(&macros, "E", &why);
  bool holds = false;
  // On failure the reason left in why is the result, so a case can expect a message such as
  // "division by zero in #if" where others expect "true" or "false". holds is read only when
  // evaluation succeeds.
  if (!evaluate_condition("#if", expression, &macros, &holds, &why)) return why;
  return holds ? "true" : "false";
}

// text repeated times times.
std::string repeated(const std::string &text, int times) {
  std::string all;
  for (int i = 0; i < times; i++) all += text;
  return all;
}

// Each case is worked as C works it. "3 > 2 > 1" reads (3 > 2) > 1, that is 1 > 1, so false.
// "UNKNOWN" is undefined and counts as 0. "E 1" is true because E expands to nothing and leaves 1.
// "-7 / 2" truncates toward zero to -3, and 9223372036854775807 + 1 wraps below zero. The side of
// &&, || or ?: that is not taken is not evaluated, so "0 && 1 / 0" is false rather than an error,
// while "1 ? 1 / 0 : 1" takes that side and fails.
TEST(EvaluateCondition, ReadsExpressionsAsTheCPreprocessorDoes) {
  // Expected values are the condition's truth as text or the exact message reported. The nesting
  // cases build exactly kDeepestCondition levels and then one more, with each "(", each unary
  // operator and each ?: counting alike. With "(-" repeated kDeepestCondition / 2 times, each pair
  // spends two levels, so the extra leading "-" of the last case is the level beyond the bound.
  struct {
    std::string expression, value;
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
      // C's precedence, each operator against the next one up.
      {"1 || 0 && 0", "true"},
      {"0 && 0 | 1", "false"},
      {"(1 | 3 ^ 3) == 1", "true"},
      {"(3 ^ 1 & 2) == 3", "true"},
      {"(1 & 2 == 2) == 1", "true"},
      {"2 == 2 < 3", "false"},
      {"2 << 1 < 3", "false"},
      {"(1 << 2 + 1) == 8 && (16 >> 1 - 1) == 16", "true"},
      {"10 - 4 - 3 == 3 && 64 / 4 / 2 == 8 && 2 + 3 * 4 == 14 && 1 - 2 * 3 == -5", "true"},
      {"1 || 0 ? 0 : 1", "false"},
      {"(2 && 3) + (0 || 5) + (5 || 0) + (0 && 1) == 3", "true"},
      {"0X1f == 31 && 0xAbC == 2748", "true"},
      {"'\\101' == 65 && '\\x41' == 65 && '\\x041' == 65 && '\\7' == 7 && '\\377' == -1", "true"},
      {"'\\t' == 9 && '\\a' == 7 && '\\\\' == 92 && '\\\"' == 34 && '\\?' == 63 && '\"' == 34",
       "true"},
      {"'\\1234' == 1", "cannot read this #if"},
      {"'\\400'", "cannot read this #if"},
      {"'\\x100'", "cannot read this #if"},
      {"'\\x'", "cannot read this #if"},
      {"'\\q'", "cannot read this #if"},
      {"''", "cannot read this #if"},
      {"'a", "cannot read this #if"},
      {"", "cannot read this #if"},
      {"1 +", "cannot read this #if"},
      {"(1", "cannot read this #if"},
      {"1)", "cannot read this #if"},
      {"1 / 0", "division by zero in #if"},
      {"N % (N - 3)", "division by zero in #if"},
      {"1 ? 1 / 0 : 1", "division by zero in #if"},
      {"08", "cannot read this #if"},
      {"1 2", "cannot read this #if"},
      {"defined", "cannot read this #if"},
      {"defined(N", "cannot read this #if"},
      {"'ab'", "cannot read this #if"},
      {"99999999999999999999999", "cannot read this #if"},
      {"F(1)", "cannot read this #if"},
      // How deep parentheses, unary operators and ?: nest, at the bound
      // and one beyond it.
      {repeated("(", kDeepestCondition) + "1" + repeated(")", kDeepestCondition), "true"},
      {repeated("(", kDeepestCondition + 1) + "1" + repeated(")", kDeepestCondition + 1),
       "#if nested too deeply"},
      {repeated("!", kDeepestCondition) + "1", "true"},
      {repeated("!", kDeepestCondition + 1) + "1", "#if nested too deeply"},
      {repeated("0 ? 0 : ", kDeepestCondition) + "1", "true"},
      {repeated("0 ? 0 : ", kDeepestCondition + 1) + "1", "#if nested too deeply"},
      {repeated("(-", kDeepestCondition / 2) + "1" + repeated(")", kDeepestCondition / 2) + " < 0",
       "false"},
      {repeated("(-", kDeepestCondition / 2) + "-1" + repeated(")", kDeepestCondition / 2),
       "#if nested too deeply"},
  };
  // The expression is streamed after a failed check so the message names the case, since many
  // cases share one expected value.
  for (const auto &c : cases) EXPECT_EQ(evaluated(c.expression), c.value) << c.expression;
}

}  // namespace
