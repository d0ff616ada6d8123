// SPDX-License-Identifier: BSD-2-Clause
#include "readers/csv.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "read_as.h"
#include "shared_names.h"

namespace {

using namespace std::string_literals;

TEST(ReadCsv, ReadsRowsAsSpreadsheetsWriteThem) {
  struct {
    const char *name;
    std::string text, events;
  } cases[] = {
      {"plain rows, no header", "1969,7,20,Moon\n44BC,03,15,Ides of March\n",
       "7/20 1969 [Moon]\n3/15 44BC [Ides of March]\n"},
      {"header in any case, CRLF", "Year,MONTH,day,Text\r\n1969,7,20,Moon\r\n",
       "7/20 1969 [Moon]\n"},
      {"byte order mark before the header", "\xEF\xBB\xBFyear,month,day,text\n1969,7,20,Moon\n",
       "7/20 1969 [Moon]\n"},
      {"byte order mark before an event",
       "\xEF\xBB\xBF"
       "1969,7,20,Moon\n",
       "7/20 1969 [Moon]\n"},
      {"quoted fields with commas and doubled quotes",
       "\"1969\",\"7\",\"20\",\"Moon, said \"\"Eagle\"\"\"\n",
       "7/20 1969 [Moon, said \"Eagle\"]\n"},
      {"line breaks inside quotes become one blank",
       "1969,7,20,\"Apollo 11\nlands\r\n  on the\n\nMoon\"\n1970,1,1,x\n",
       "7/20 1969 [Apollo 11 lands on the Moon]\n1/1 1970 [x]\n"},
      {"empty rows, comments and blank lines skipped", "# my dates\n\n,,,\n   \n1969,7,20,Moon\n\n",
       "7/20 1969 [Moon]\n"},
      {"blanks around unquoted fields dropped", "1969 , 7 ,20,  Moon  \n", "7/20 1969 [Moon]\n"},
      {"empty cells after the fourth dropped", "1969,7,20,Moon,,\n", "7/20 1969 [Moon]\n"},
      {"an empty text", "2000,1,1,\n", "1/1 2000 []\n"},
      {"no line end after the last row", "1969,7,20,Moon", "7/20 1969 [Moon]\n"},
      {"a quoted empty last field", "1969,7,20,\"\"", "7/20 1969 []\n"},
      {"29 February", "1504,2,29,Leap day\n", "2/29 1504 [Leap day]\n"},
      {"a quote inside a field that is not quoted kept", "1969,7,20,He said \"hi\"\n",
       "7/20 1969 [He said \"hi\"]\n"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
}

TEST(ReadCsv, InvalidRowsAreErrorsAtTheLineTheyStart) {
  struct {
    std::string text;
    const char *err;
  } cases[] = {
      {"1969,7,20\n", "1: expected 4 comma-separated fields (year, month, day, text), found 3"},
      {"1969,7,20,Moon,landing\n",
       "1: expected 4 comma-separated fields (year, month, day, text), found 5"},
      {",7,20,x\n", "1: empty year"},
      {"1969,13,20,x\n", "1: month '13' is not 1 to 12"},
      {"1969,Jul,20,x\n", "1: month 'Jul' is not 1 to 12"},
      {"1969,4,31,x\n", "1: day '31' is not a day of month 4"},
      {"1969,7,20,x\nyear,month,day,text\n", "2: month 'month' is not 1 to 12"},
      {"1,1,1,\"two\nlines\"\n\n1969,7,0,x\n", "4: day '0' is not a day of month 7"},
      {"1,1,1,a\n1969,7,20,\"a\nb\",extra\n",
       "2: expected 4 comma-separated fields (year, month, day, text), found 5"},
      {"1969,7,20,cut\0here\n"s, "1: contains a NUL byte"},
      {"1969,7,20,\"cut\0here\"\n"s, "1: contains a NUL byte"},
      {"1,1,1,a\n1969,7,20,\"never\nclosed\n", "2: a quoted field is not closed"},
      {"1,1,1,a\n\"1969\n,7,20,x\n", "2: a quoted field is not closed"},
      {"1969,7,20,\"Moon\" landing\n",
       "1: text after a closing quote: quote the whole field and double the quotes inside it"},
      {"1,1,1,a\n1969,7,20,\"Moon\"\"\"x\n",
       "2: text after a closing quote: quote the whole field and double the quotes inside it"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, "test.csv:" + std::string(c.err)) << c.text;
  }
}

// A row separated otherwise than --separator says is one field.
TEST(ReadCsv, TheSeparatorGivenIsTheOneRead) {
  reader_options commas;
  commas.separator = ',';
  read_result r = read_as(read_csv, "1969\t7\t20\tMoon\n", "test.csv", commas);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err,
            "test.csv:1: expected 4 comma-separated fields (year, month, day, text), found 1");
}

TEST(ReadCsv, ReadsWhatSpreadsheetsExport) {
  const std::string events =
      "7/20 1969 [Apollo 11 lands on the Moon]\n"
      "11/9 1989 [The Berlin Wall falls, and the crowds cross]\n"
      "6/19 2004 [Our wedding: \"the best day\" in the rain]\n";
  for (const char *file : {"libreoffice-calc.csv", "excel.csv", "google-sheets.csv"}) {
    read_result r = read_as(read_csv, read_file(kExports + "/" + file), "test.csv");
    ASSERT_TRUE(r.ok) << file << ": " << r.err;
    EXPECT_EQ(shown(r.events), events) << file;
  }
}

}  // namespace
