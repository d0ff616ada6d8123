// SPDX-License-Identifier: BSD-2-Clause
#include "readers/tsv.h"

#include <gtest/gtest.h>

#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"
#include "sheet_shapes.h"

namespace {

using namespace std::string_literals;

TEST(ReadTsv, ReadsEventsAndSkipsHeaderCommentsAndBlankLines) {
  // read_as runs read_tsv on the text under the given file name. This input covers a header,
  // comments, lines of spaces or tabs alone, a year kept as written ("44BC"), month "03" read as
  // 3, February 29 and an empty text, which all survive in input order.
  read_result r = read_as(read_tsv,
                          "year\tmonth\tday\ttext\n"
                          "# a comment\n"
                          "\n"
                          "1969\t7\t20\tApollo 11 lands on the Moon\n"
                          "44BC\t03\t15\tIdes of March\r\n"
                          "   \n"
                          "\t \t\n"
                          "1504\t2\t29\tLeap day\n"
                          "2000\t1\t1\t\n",
                          "test.tsv");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(shown(r.events),
            "7/20 1969 [Apollo 11 lands on the Moon]\n"
            "3/15 44BC [Ides of March]\n"
            "2/29 1504 [Leap day]\n"
            "1/1 2000 []\n");
}

// Each case must yield only the Moon event, so a mark before the first line, capitals and comments
// or blank lines before the header all leave the header skipped.
TEST(ReadTsv, SkipsAByteOrderMarkAndTheHeaderInAnyCase) {
  struct {
    const char *name, *text;
  } cases[] = {
      {"mark before an event",
       "\xEF\xBB\xBF"
       "1969\t7\t20\tMoon\n"},
      {"mark before the header",
       "\xEF\xBB\xBF"
       "year\tmonth\tday\ttext\n1969\t7\t20\tMoon\n"},
      {"header in capitals", "YEAR\tMONTH\tDAY\tTEXT\n1969\t7\t20\tMoon\n"},
      {"header after comments and blank lines",
       "# events\n\n  \nYear\tMonth\tDay\tText\r\n1969\t7\t20\tMoon\n"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_tsv, c.text, "test.tsv");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), "7/20 1969 [Moon]\n") << c.name;
  }
}

TEST(ReadTsv, InvalidLinesAreErrorsWithTheirNumber) {
  struct {
    std::string text;
    const char *err;
  } cases[] = {
      {"1969\t7\t20\n", "1: expected 4 tab-separated fields (year, month, day, text), found 3"},
      {"# c\n1969\t7\t20\tx\ty\n",
       "2: expected 4 tab-separated fields (year, month, day, text), found 5"},
      {"1969 7 20 text\n", "1: expected 4 tab-separated fields (year, month, day, text), found 1"},
      {"\t7\t20\tx\n", "1: empty year"},
      {"  \t7\t20\tx\n", "1: empty year"},
      {"1969\t0\t20\tx\n", "1: month '0' is not 1 to 12"},
      {"1969\t13\t20\tx\n", "1: month '13' is not 1 to 12"},
      {"1969\t007\t20\tx\n", "1: month '007' is not 1 to 12"},
      {"1969\tJul\t20\tx\n", "1: month 'Jul' is not 1 to 12"},
      {"1969\t\t20\tx\n", "1: month '' is not 1 to 12"},
      {"1969\t7\t0\tx\n", "1: day '0' is not a day of month 7"},
      {"1969\t7\t32\tx\n", "1: day '32' is not a day of month 7"},
      {"1969\t7\t020\tx\n", "1: day '020' is not a day of month 7"},
      {"1969\t4\t31\tx\n", "1: day '31' is not a day of month 4"},
      {"1969\t2\t30\tx\n", "1: day '30' is not a day of month 2"},
      {"1969\t2\t+1\tx\n", "1: day '+1' is not a day of month 2"},
      {"1969\t7\t20\tx\nyear\tmonth\tday\ttext\n", "2: month 'month' is not 1 to 12"},
      {"1969\t7\t20\tcut\0here\n"s, "1: contains a NUL byte"},
      {"19\0"
       "69\t7\t20\tx\n"s,
       "1: contains a NUL byte"},
      {"1969\t7\t20\tx\n\0\n"s, "2: contains a NUL byte"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_tsv, c.text, "test.tsv");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, "test.tsv:" + std::string(c.err)) << c.text;
  }
}

// Spreadsheets saved with tabs quote cells as CSV does, but a cell whose
// quote closes before more text on its line is taken as written; every
// line end ends a line, also a CR alone inside a line; blanks around
// cells go.
TEST(ReadTsv, ReadsQuotedCellsAndEveryLineEnd) {
  // A quoted cell may hold a tab, doubled quotes and a line break; the break shows as a blank in
  // the stored text. A quote that closes before more text on its line keeps the cell as written,
  // and a file with a semicolon header is split at semicolons, so a tab inside its text stays.
  struct {
    const char *name;
    std::string text, events;
  } cases[] = {
      {"a quoted cell with a tab, a quote and a line break",
       "1969\t7\t20\t\"Moon\t\"\"landing\"\"\nday\"\n", "7/20 1969 [Moon\t\"landing\" day]\n"},
      {"a quote inside a cell kept", "1969\t7\t20\tHe said \"hi\"\n",
       "7/20 1969 [He said \"hi\"]\n"},
      {"a quote that opens a text kept, as TSV files held it before spreadsheets quoted",
       "1963\t8\t28\t\"I have a dream\" speech\t\n",
       "8/28 1963 [\"I have a dream\" speech]\n"},
      {"CR line ends", "1969\t7\t20\tMoon\r1970\t1\t1\tx\r", "7/20 1969 [Moon]\n1/1 1970 [x]\n"},
      {"blanks around cells", " 1969 \t 7\t20 \t  Moon landing \n", "7/20 1969 [Moon landing]\n"},
      {"semicolons, with a header", "Jahr;Monat;Tag;Text\n1969;7;20;Mond\tLandung\n",
       "7/20 1969 [Mond\tLandung]\n"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_tsv, c.text, "test.tsv");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
  read_result lone = read_as(read_tsv, "1969\t7\t20\tMoon\rlanding\n", "test.tsv");
  EXPECT_EQ(lone.err,
            "test.tsv:2: expected 4 tab-separated fields (year, month, day, text), found 1");
}

// Excel's "Unicode Text": UTF-16LE after its mark, tabs, CRLF, quoted
// cells, dates as the sheet shows them.
TEST(ReadTsv, ReadsExcelsUnicodeText) {
  read_result r =
      read_as(read_tsv, read_file(kExports + "/excel-unicode-text.txt"), "excel-unicode-text.txt");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(shown(r.events), "4/12 1950 [Jürgen Weiß born]\n12/25 1975 [Zoë \"Zo\" Smith born]\n");
  // This file must read without any notes.
  EXPECT_TRUE(r.notes.empty());
}

// A character that UTF-16 writes in four bytes reads as any other across
// the end of a piece read (a mebibyte of the file).
TEST(ReadTsv, ReadsUtf16AcrossTheEndOfAPieceRead) {
  // Turns ASCII into UTF-16LE by adding a zero byte after each character.
  auto le = [](const std::string &ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
  };
  const std::string moon = "\x3C\xD8\x15\xDF";  // U+1F315 in UTF-16LE
  // The three offsets put the four-byte moon just before the piece's end, across it (two bytes on
  // each side) and at the start of the next piece.
  const std::size_t piece = 1 << 20;
  for (std::size_t at : {piece - 4, piece - 2, piece}) {
    std::string text = "\xFF\xFE" + le("year\tmonth\tday\ttext\n");
    const std::string row = le("1969\t7\t20\tMoon\n");
    std::size_t rows = 0;
    // The loop adds whole rows (30 bytes each) while room remains for two more plus the 18 bytes
    // of "1970\t1\t1\t". The padded row's fixed part is 11 characters, 22 bytes, so its count of x
    // fills the rest exactly, between 5 and 19 of them.
    for (; text.size() + 2 * row.size() + 18 < at; rows++) text += row;
    // A row padded so that the moon of the last begins at byte at.
    text += le("1969\t7\t20\t" + std::string((at - 18 - text.size()) / 2 - 11, 'x') + "\n");
    text += le("1970\t1\t1\t") + moon + le("\n");
    read_result r = read_as(read_tsv, text, "test.tsv");
    ASSERT_TRUE(r.ok) << at << ": " << r.err;
    // The header is skipped, so the events are the added rows, the padded row and the moon row;
    // index rows + 1 is the moon row, whose text is the same character in UTF-8.
    ASSERT_EQ(r.events.size(), rows + 2) << at;
    EXPECT_EQ(r.events.text(rows + 1), "\xF0\x9F\x8C\x95") << at;
  }
}

// Ten times the input costs no more than about ten times as much, in
// whatever shape it comes.
TEST(ReadTsv, TimeAndMemoryGrowLinearlyWithTheInput) {
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"short events", [&](int times) { return repeated("1969\t7\t20\tMoon\n", 20000 * times); }},
      {"one long text",
       [&](int times) { return "1969\t7\t20\t" + std::string(1000000 * times, 'x') + "\n"; }},
      {"comments and blank lines",
       [&](int times) { return repeated("# note\n\n", 20000 * times) + kMoon; }},
  };
  // grows_linearly compares each shape made at 1x against 10x.
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("in.tsv", s.make)) << s.shape;
  // The shared shapes, with tab as the separator.
  for (const sheet_shape &s : hostile_sheet_shapes('\t'))
    EXPECT_TRUE(grows_linearly("in.tsv", s.make)) << s.name;
}

}  // namespace
