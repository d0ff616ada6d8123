// SPDX-License-Identifier: BSD-2-Clause
#include "text_rules.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using namespace std::string_literals;

// Each case lists the lines that next_line gives for text, so a CR directly before an LF makes one
// line end, a lone CR ends a line even in a file of LFs, and a text with no final end still yields
// its last line. In "\n\r\n\r", the LF, the CRLF and the CR each end one empty line, three in all.
TEST(NextLine, EndsLinesAtLfCrlfAndCr) {
  struct {
    const char *name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"no end on the last line", "a\nb", {"a", "b"}},
      {"CR, as old Mac files end lines", "a\rb\r", {"a", "b"}},
      {"a lone CR inside a file of LF", "a\rb\n", {"a", "b"}},
      {"CR then LF then CR", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"empty lines", "\n\r\n\r", {"", "", ""}},
      {"a CR before the last LF's end", "a\n\r\n", {"a", ""}},
      {"nothing", "", {}},
  };
  for (const auto &c : cases) {
    line_reader reader;
    reader.text = c.text;
    std::vector<std::string> lines;
    // next_line returns false once the text is used up; each line is copied into a std::string
    // before the next call.
    for (std::string_view line; next_line(&reader, &line);) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines) << c.name;
    // reader.number ends at the count of lines given, so a line end after the last line does not
    // count a line of its own.
    EXPECT_EQ(reader.number, static_cast<long>(c.lines.size())) << c.name;
  }
}

// A line's number counts its line ends as next_line ends lines.
TEST(LineNumberAt, CountsEveryKindOfLineEnd) {
  // at is a byte offset into text; number is the line that line_number_at reports for it, counting
  // line ends as next_line does.
  struct {
    const char *name;
    std::string text;
    std::size_t at;
    long number;
  } cases[] = {
      {"the start", "a\nb", 0, 1},
      {"after LF", "a\nb", 2, 2},
      {"on the LF of a CRLF", "a\r\nb", 2, 1},
      {"after CRLF", "a\r\nb", 3, 2},
      {"after CRs", "a\rb\rc", 4, 3},
      {"past the end", "a\n", 9, 2},
  };
  for (const auto &c : cases) EXPECT_EQ(line_number_at(c.text, c.at), c.number) << c.name;
}

// Only the three bytes EF BB BF at the very start go: a mark alone leaves an empty line, while a
// mark after text, or its first two bytes alone, stay as they are.
TEST(DropByteOrderMark, RemovesOnlyAMarkAtTheStart) {
  struct {
    std::string line, dropped;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "1969",
       "1969"},
      {"\xEF\xBB\xBF", ""},
      {"1969\xEF\xBB\xBF", "1969\xEF\xBB\xBF"},
      {"\xEF\xBB"
       "1969",
       "\xEF\xBB"
       "1969"},
  };
  for (const auto &c : cases) {
    std::string line = c.line;
    drop_byte_order_mark(&line);
    EXPECT_EQ(line, c.dropped) << c.line;
  }
}

TEST(Blanks, TrimAndBlankLinesKnowTheSameBlanks) {
  struct {
    std::string text, trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n\f\v", ""},
      {"  a b  ", "a b"},
      {"\ta\t", "a"},
      {"a", "a"},
      {"\xC2\xA0"
       "a",
       "\xC2\xA0"
       "a"},
  };
  // A line is blank exactly when trimming empties it. The ASCII blanks are space, tab, CR, LF, FF
  // and VT; the UTF-8 no-break space C2 A0 is kept.
  for (const auto &c : cases) {
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(is_blank_line(c.text), c.trimmed.empty()) << c.text;
  }
}

// one_line splits at LF, CRLF and CR, trims each line, drops the empty ones and joins the rest
// with one space. A text without a line end comes back unchanged, inner and trailing blanks
// included.
TEST(OneLine, JoinsTheLinesOfATextByBlanks) {
  struct {
    std::string text, line;
  } cases[] = {
      {"no break  kept as it is ", "no break  kept as it is "},
      {"two\nlines", "two lines"},
      {"crlf\r\nand cr\rtoo", "crlf and cr too"},
      {"  trimmed \n  lines  ", "trimmed lines"},
      {"empty\n\n \nlines dropped\n", "empty lines dropped"},
      {"\n", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(one_line(c.text), c.line) << c.text;
}

TEST(IgnoringCase, ComparesLettersInAnyCase) {
  struct {
    const char *s, *other;
    // An empty string matches an empty string in all three ways, and a longer other never matches
    // a shorter s ("Sep" against "september").
    bool same, starts, ends;  // s is other, begins with it, ends with it
  } cases[] = {
      {"Year", "yEAR", true, true, true},
      {"events.TSV", ".tsv", false, false, true},
      {"September", "sep", false, true, false},
      {"Sep", "september", false, false, false},
      {"", "", true, true, true},
      {"a1-", "A1-", true, true, true},
      {"year", "yeah", false, false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(same_ignoring_case(c.s, c.other), c.same) << c.s << " " << c.other;
    EXPECT_EQ(starts_with_ignoring_case(c.s, c.other), c.starts) << c.s << " " << c.other;
    EXPECT_EQ(ends_with_ignoring_case(c.s, c.other), c.ends) << c.s << " " << c.other;
  }
}

TEST(SmallNumber, ReadsOneOrTwoDigitsOnly) {
  struct {
    const char *text;
    int value;
  } cases[] = {
      {"7", 7},    {"07", 7},  {"31", 31}, {"00", 0},  {"99", 99}, {"", -1},   {"123", -1},
      {"007", -1}, {"+1", -1}, {"-1", -1}, {" 7", -1}, {"7 ", -1}, {"1a", -1},
  };
  // Only one or two digits count, with -1 for anything else, also "007" and signs or blanks; "00"
  // gives 0, so ranges are checked elsewhere.
  for (const auto &c : cases) EXPECT_EQ(small_number(c.text), c.value) << c.text;
}

TEST(FreeOfNul, ANulAnywhereIsAnErrorAtItsLine) {
  struct {
    std::string line;
    // The ""s literals keep the NUL inside the line; a plain literal would end at it.
    const char *err;  // "" when the line is free of NUL bytes
  } cases[] = {
      {"1969\t7\t20\tMoon", ""},
      {"", ""},
      {"cut\0here"s, "a.tsv:12: contains a NUL byte"},
      {"\0"s, "a.tsv:12: contains a NUL byte"},
  };
  for (const auto &c : cases) {
    std::string err;
    // free_of_nul must succeed exactly when no message is expected, and the message is prefixed
    // with "file:line: ".
    EXPECT_EQ(free_of_nul(c.line, "a.tsv", 12, &err), *c.err == '\0') << c.err;
    EXPECT_EQ(err, c.err);
  }
}

// A message quotes a long text cut before the character that passes the
// limit, never inside one.
TEST(Shortened, CutsLongTextsAtACharactersStart) {
  struct {
    const char *name;
    std::string text;
    // most is a limit in bytes.
    std::size_t most;
    std::string shown;
  } cases[] = {
      {"short", "Moon", 4, "Moon"},
      {"long", "Moonlight", 4, "Moon..."},
      {"a character across the limit", "ab\xE2\x82\xAC", 3, "ab..."},
      {"a character that ends at the limit",
       "ab\xE2\x82\xAC"
       "cd",
       5, "ab\xE2\x82\xAC..."},
  };
  // "ab" then the three-byte euro sign with most 3: the sign starts at byte 2 and ends at 5, past
  // the limit, so the result is "ab..."; with most 5 it ends exactly at the limit and stays.
  for (const auto &c : cases) EXPECT_EQ(shortened(c.text, c.most), c.shown) << c.name;
}

}  // namespace
