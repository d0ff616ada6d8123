// SPDX-License-Identifier: BSD-2-Clause
#include "terminal_safe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalSafe, ControlCharactersBecomeQuestionMarks) {
  struct {
    std::string text, shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {std::string("nul\0byte", 8), "nul?byte"},
      {"\x1b[31mred\x1b[0m", "?[31mred?[0m"},
      {"bell\x07", "bell?"},
      {"tab\tstays", "tab\tstays"},
      {"new\nline", "new?line"},
      {"del\x7f", "del?"},
      // C1 encoded in UTF-8 (U+0080 to U+009F), and as raw bytes.
      {"\xc2\x80\xc2\x9b\xc2\x9f", "???"},
      {"\x80\x9b\x9f", "???"},
      // Printable characters of two, three and four bytes stay whole,
      // U+00A0 (C2 A0) just past the C1 range among them.
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x85", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x85"},
      // Invalid sequences: stray bytes past the C1 range are kept, those in
      // it are not, wherever they stand.
      {"\xe0\x80\x9b", "\xe0??"},
      {"\xc3", "\xc3"},
      {"\xff\xfe", "\xff\xfe"},
      {"\xed\xa0\x80", "\xed\xa0?"},
      {"latin1 caf\xe9", "latin1 caf\xe9"},
  };
  for (const auto &c : cases) EXPECT_EQ(terminal_safe(c.text), c.shown) << c.text;
}

}  // namespace
