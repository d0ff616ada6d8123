// SPDX-License-Identifier: BSD-2-Clause
#include "readers/csv.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"
#include "sheet_shapes.h"

namespace {

using namespace std::string_literals;

// Events are shown as "MONTH/DAY YEAR [TEXT]". The year is kept as written ("44BC" stays), while
// month and day read as numbers, so "03" shows as 3. A header is recognised in any case and never
// becomes an event. A byte order mark before the first row is dropped whether that row is a header
// or an event.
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
      {"blanks around quoted fields dropped", "  \"1969\" ,\"7\" , \"20\",  \"Moon\"  \n",
       "7/20 1969 [Moon]\n"},
      {"blanks at the ends of a quoted text dropped", "1969,7,20,\"  Moon  \"\n",
       "7/20 1969 [Moon]\n"},
      {"blanks inside a text kept", "1969,7,20,\"Moon  landing\"\n", "7/20 1969 [Moon  landing]\n"},
      {"a lone CR inside quotes becomes a blank", "1969,7,20,\"Moon\rlanding\"\n",
       "7/20 1969 [Moon landing]\n"},
      {"CR line ends, as old Mac files", "year,month,day,text\r1969,7,20,Moon\r1970,1,1,x\r",
       "7/20 1969 [Moon]\n1/1 1970 [x]\n"},
      {"CR line ends and a quoted line break", "1969,7,20,\"Moon\rlanding\"\r1970,1,1,x",
       "7/20 1969 [Moon landing]\n1/1 1970 [x]\n"},
      {"semicolons", "1969;7;20;Mond, Landung\n1970;1;1;x\n",
       "7/20 1969 [Mond, Landung]\n1/1 1970 [x]\n"},
      {"tabs", "1969\t7\t20\tMoon, landing; at last\n", "7/20 1969 [Moon, landing; at last]\n"},
      {"a comment line is not split into fields", "# a note, \"open\n1969,7,20,Moon\n",
       "7/20 1969 [Moon]\n"},
  };
  for (const auto &c : cases) {
    // read_as runs read_csv on the text under the given file name. A case stops at once if the
    // file is not read, and the error is shown.
    read_result r = read_as(read_csv, c.text, "test.csv");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
}

TEST(ReadCsv, InvalidRowsAreErrorsAtTheLineTheyStart) {
  struct {
    std::string text;
    std::string err;
  } cases[] = {
      {"1969,7,20\n", "1: expected 4 comma-separated fields (year, month, day, text), found 3"},
      {"1969,7,20,Moon,landing\n",
       "1: expected 4 comma-separated fields (year, month, day, text), found 5"},
      {",7,20,x\n", "1: empty year"},
      {"1969,13,20,x\n", "1: month '13' is not 1 to 12"},
      {"1969,Jul,20,x\n", "1: month 'Jul' is not 1 to 12"},
      {"1969," + std::string(100, 'm') + ",20,x\n",
       "1: month '" + std::string(40, 'm') + "...' is not 1 to 12"},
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
      {"1969,7,20,\"a\nb\0c\nd\"\n"s, "2: contains a NUL byte"},
      {"1,1,1,a\n1969,7,20,\"a\r\nb\r\nc\0\"\n"s, "4: contains a NUL byte"},
      {"1969,7,20,\"a\rb\0\"\n"s, "2: contains a NUL byte"},
      {"# a note\0\n1969,7,20,x\n"s, "1: contains a NUL byte"},
      {"1969,7,20,Moon\r1970,13,1,x\r", "2: month '13' is not 1 to 12"},
      {"Year,Month,Day,Text,Place\n1969,7,20,Moon\n",
       "2: expected 5 comma-separated fields (Year, Month, Day, Text, Place), found 4"},
      {"Date;Event\n1969-07-20;Moon;x\n",
       "2: expected 2 semicolon-separated fields (Date, Event), found 3"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    EXPECT_FALSE(r.ok) << c.text;
    // Every message is prefixed with the file name and a colon.
    EXPECT_EQ(r.err, "test.csv:" + c.err) << c.text;
  }
}

// A row separated otherwise than --separator says is one field.
TEST(ReadCsv, TheSeparatorGivenIsTheOneRead) {
  // With the separator given as ',', the tabs are never split on, so the row reads as one field.
  reader_options commas;
  commas.separator = ',';
  read_result r = read_as(read_csv, "1969\t7\t20\tMoon\n", "test.csv", commas);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err,
            "test.csv:1: expected 4 comma-separated fields (year, month, day, text), found 1");
}

// The event at index i, as shown() shows each.
std::string shown_event(const event_list &events, std::size_t i) {
  // Shows one event the way shown(r.events) shows each, so a single event can be compared on its
  // own.
  return std::to_string(events.month(i)) + "/" + std::to_string(events.day(i)) + " " +
         std::string(events.year(i)) + " [" + std::string(events.text(i)) + "]\n";
}

// One line per event and per count skipped, then the notes.
std::string shown(const read_result &r) {
  // The events come first, then any skipped counts after "skipped ", then each note on its own
  // line. Notes and counts are how the reader reports what it passed over without failing.
  std::string all = shown(r.events);
  std::string skipped = shown(r.skipped);
  if (!skipped.empty()) all += "skipped " + skipped + "\n";
  for (const std::string &note : r.notes) all += note + "\n";
  return all;
}

// Column names are matched in several languages, in any case including accented capitals, and in
// any order. A column without a meaning is named once in a note, however many rows fill it or
// however often its name recurs; a column named Notes is dropped without a note. Text and name
// columns are joined with a blank in the header's order. A birthday gives "NAME born" and an
// anniversary "NAME married", and a full name wins over its parts when it is not empty.
TEST(ReadCsv, MapsTheHeadersColumnsByName) {
  struct {
    const char *name;
    std::string text, read;
  } cases[] = {
      {"English names", "Year,Month,Day,Event\n1969,7,20,Moon\n", "7/20 1969 [Moon]\n"},
      {"German names, semicolons", "Jahr;Monat;Tag;Ereignis\n1969;7;20;Mondlandung\n",
       "7/20 1969 [Mondlandung]\n"},
      {"French names with accents in capitals", "ANNÉE;MOIS;JOUR;ÉVÉNEMENT\n1969;7;20;Lune\n",
       "7/20 1969 [Lune]\n"},
      {"columns in another order", "Text,Day,Month,Year\nMoon,20,7,1969\n", "7/20 1969 [Moon]\n"},
      {"a column more, ignored and named", "Year,Month,Day,Text,Place\n1969,7,20,Moon,Houston\n",
       "7/20 1969 [Moon]\nignored the unknown column \"Place\" of test.csv\n"},
      {"columns without a meaning named once",
       "Date,Email,Event,Phone\n1969-07-20,a@x,Moon,1\n1970-01-01,b@x,x,2\n",
       "7/20 1969 [Moon]\n1/1 1970 [x]\n"
       "ignored the unknown columns \"Email\" and \"Phone\" of test.csv\n"},
      {"an unknown name named once", "Date,Extra,Event,Extra\n1969-07-20,a,Moon,b\n",
       "7/20 1969 [Moon]\nignored the unknown column \"Extra\" of test.csv\n"},
      {"a column without a name", "Date,,Event\n1969-07-20,x,Moon\n",
       "7/20 1969 [Moon]\nignored the unknown column column 2 (no name) of test.csv\n"},
      {"notes ignored without a word", "Date,Event,Notes\n1969-07-20,Moon,on TV\n",
       "7/20 1969 [Moon]\n"},
      {"empty cells after the header's last", "Date,Event,,\n1969-07-20,Moon,,\n",
       "7/20 1969 [Moon]\n"},
      {"text and name columns joined in their order",
       "Datum;Anlass;Person\n03.10.1990;Hochzeit;Anna & Ben\n",
       "10/3 1990 [Hochzeit Anna & Ben]\n"},
      {"a name before the text", "Who,Date,What\nAnna,1990-10-03,wedding\n",
       "10/3 1990 [Anna wedding]\n"},
      {"an empty cell among them", "Date,Event,Person\n1990-10-03,Wedding,\n",
       "10/3 1990 [Wedding]\n"},
      {"a birthday: NAME born", "Name,Birthday\nAda Lovelace,1815-12-10\n",
       "12/10 1815 [Ada Lovelace born]\n"},
      {"first and last names joined", "First Name,Last Name,Birthday\nAda,Lovelace,1815-12-10\n",
       "12/10 1815 [Ada Lovelace born]\n"},
      {"the last name before the first in the file",
       "Nachname;Vorname;Geburtstag\nLovelace;Ada;10.12.1815\n",
       "12/10 1815 [Ada Lovelace born]\n"},
      {"a full name before its parts",
       "Name,Given Name,Family Name,Birthday\nAda King,Ada,Lovelace,1815-12-10\n"
       ",Charles,Babbage,1791-12-26\n",
       "12/10 1815 [Ada King born]\n12/26 1791 [Charles Babbage born]\n"},
      {"a birthday and an anniversary in one row",
       "Name,Birthday,Anniversary\nAda,1815-12-10,1835-07-08\n",
       "12/10 1815 [Ada born]\n7/8 1835 [Ada married]\n"},
      {"a date with its text, and birthdays",
       "Date,Event,Name,Birthday\n1969-07-20,Moon,Neil,1930-08-05\n,,Buzz,1930-01-20\n",
       "7/20 1969 [Moon Neil]\n8/5 1930 [Neil born]\n1/20 1930 [Buzz born]\n"},
      {"birthdays without a year or a name skipped and counted",
       "Name,Birthday\nAnna,--04-12\nBen,12.04.\n,1950-04-12\nCarl,\nDora,0/0/00\n",
       "skipped 2 entries without a year, 1 date in a row without a name\n"},
      {"an event without a year skipped and counted",
       "Date,Event\n12.04.,Birthday party\n1969-07-20,Moon\n",
       "7/20 1969 [Moon]\nskipped 1 entry without a year\n"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    // ok must hold even when every row is skipped, as in the birthdays case that yields no event
    // at all.
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r), c.read) << c.name;
  }
}

// The separator is the one that splits the header, or the first row, and
// the rows after it alike, whatever the texts hold.
TEST(ReadCsv, FindsTheSeparatorFromTheFirstRows) {
  // 72000 bytes holding as many commas as semicolons. The texts therefore cannot decide the
  // separator; the fields before them must.
  const std::string long_text = repeated("a, b; ", 12000);
  struct {
    const char *name;
    std::string text, events;
  } cases[] = {
      {"semicolons, texts with commas", "Datum;Text\n20.07.1969;Mond, Landung, groß\n",
       "7/20 1969 [Mond, Landung, groß]\n"},
      {"commas, texts with semicolons", "Date,Text\n1969-07-20,Moon; landing; at last\n",
       "7/20 1969 [Moon; landing; at last]\n"},
      {"tabs, texts with both", "Date\tText\n1969-07-20\tMoon, landing; at last\n",
       "7/20 1969 [Moon, landing; at last]\n"},
      {"semicolons without a header, a text with as many commas",
       "1969;7;20;Mond, Landung, groß, schön\n", "7/20 1969 [Mond, Landung, groß, schön]\n"},
      {"semicolons where the first row is a comment with commas", "# a, b, c, d\n1969;7;20;Mond\n",
       "7/20 1969 [Mond]\n"},
      {"a first row longer than what is looked at", "1969;7;20;\"" + long_text + "\"\n1970;1;1;x\n",
       "7/20 1969 [" + long_text.substr(0, long_text.size() - 1) + "]\n1/1 1970 [x]\n"},
      {"a first row that goes on over more lines than are looked at",
       "1969;7;20;\"" + repeated("a, b;\n", 12000) + "\"\n",
       "7/20 1969 [" + repeated("a, b; ", 12000).substr(0, 12000 * 6 - 1) + "]\n"},
  };
  // The expected long texts lose one character, the trailing blank of the last "a, b; ". In the
  // case spread over many lines, each line break inside the quotes becomes one blank first, which
  // gives the same 72000 - 1 characters.
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
}

// A header that leaves an event without its date, text or name says what
// it lacks and how to name it, at its own line.
TEST(ReadCsv, AHeaderThatGivesNoEventsIsAnError) {
  struct {
    const char *name;
    std::string text, err;
  } cases[] = {
      {"no date", "Name,Email\nAnna,a@x\n",
       "1: no column holds dates: name one Date, Birthday or Anniversary, or three Year, Month "
       "and Day (the header has Name and Email)"},
      {"names that say nothing", "# made by hand\nFoo;Bar\n1;2\n",
       "2: no column holds dates: name one Date, Birthday or Anniversary, or three Year, Month "
       "and Day (the header has Foo and Bar)"},
      {"no day", "Year,Month,Text\n1969,7,Moon\n",
       "1: a year, a month and a day need a column each: name them Year, Month and Day, or give "
       "the date in one column named Date (the header has Year, Month and Text)"},
      {"a date twice over", "Date,Year,Month,Day,Text\n",
       "1: both \"Date\" and Year, Month and Day hold the date: keep one of them"},
      {"two dates", "Date,Datum,Event\n",
       "1: both \"Date\" and \"Datum\" hold the date: keep one of them"},
      {"two birthdays", "Name,Birthday,Geburtstag\n",
       "1: both \"Birthday\" and \"Geburtstag\" hold birthdays: keep one of them"},
      {"no text", "Date,Notes\n",
       "1: no column holds the events' text: name one Event, Text or Description, or Name (the "
       "header has Date and Notes)"},
      {"a birthday without names", "Birthday,Notes\n",
       "1: \"Birthday\" needs a column of names: name one Name, or First Name and Last Name (the "
       "header has Birthday and Notes)"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.err, "test.csv:" + c.err) << c.name;
  }
}

// A date in one cell has its year, so it must have been a day; its column
// and the cell are named.
TEST(ReadCsv, DatesInOneCellMustHaveBeenDays) {
  // A cell that fails gives the column's name, the cell and the reason, at the row's line. An
  // empty Date is an error even when the row has a birthday of its own.
  struct {
    const char *name;
    std::string text, err;
  } cases[] = {
      {"32 July", "Date,Event\n1969-07-32,x\n",
       "2: Date '1969-07-32' is not a date: July 1969 had no day 32"},
      {"29 February of a common year", "Datum;Anlass\n29.02.1951;x\n",
       "2: Datum '29.02.1951' is not a date: February 1951 had no day 29"},
      {"a birthday's month 13", "Name,Birthday\nAnna,1950-13-01\n",
       "2: Birthday '1950-13-01' is not a date: there is no month 13"},
      {"an empty date", "Date,Event\n1969-07-20,Moon\n,x\n",
       "3: empty Date: an event needs its date"},
      {"an empty date beside a birthday", "Date,Event,Name,Birthday\n,Party,Anna,1950-04-12\n",
       "2: empty Date: an event needs its date"},
      {"a two-digit year", "Date,Event\n03.10.90,x\n",
       "2: Date '03.10.90' has a two-digit year: give the column a date format with the year in "
       "four digits"},
      {"a day number", "Date,Event\n25000,x\n",
       "2: Date '25000' is a number, not a date: give the column a date format, such as "
       "YYYY-MM-DD"},
      {"words", "Date,Event\nspring 1950,x\n",
       "2: Date 'spring 1950' is not a date (YYYY-MM-DD, D.M.YYYY, D/M/YYYY or M/D/YYYY)"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_csv, c.text, "test.csv");
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.err, "test.csv:" + c.err) << c.name;
  }
  // 2000 is a leap year, so 29 February of it reads, where 1951's does not.
  read_result leap = read_as(read_csv, "Date,Event\n29.02.2000,Leap day\n", "test.csv");
  ASSERT_TRUE(leap.ok) << leap.err;
  EXPECT_EQ(shown(leap.events), "2/29 2000 [Leap day]\n");
}

// The file tells the order of its slashed dates by a day above 12, in any
// row and column; --date-order tells it for a file that does not.
TEST(ReadCsv, SlashedDatesTakeTheirOrderFromTheFile) {
  // One day above 12 anywhere, in a later row or in the birthday column, sets the order for every
  // slashed date in the file, including dates read before it. '03/04/1950' is 4 March once
  // '25/12/1975' is seen, and 3 April once '12/25/1975' is. In this text both rows keep day and
  // month at most 12, so nothing tells the order.
  const std::string ambiguous = "Date,Event\n03/04/1950,a\n05/06/1951,b\n";
  struct {
    const char *name;
    std::string text;
    char order;  // --date-order: 'd', 'm' or none
    std::string read, err;
  } cases[] = {
      {"day first, told by a later row", "Date,Event\n03/04/1950,a\n25/12/1975,b\n", 0,
       "4/3 1950 [a]\n12/25 1975 [b]\n", ""},
      {"month first, told by a later row", "Date,Event\n03/04/1950,a\n12/25/1975,b\n", 0,
       "3/4 1950 [a]\n12/25 1975 [b]\n", ""},
      {"a birthday in the order the dates tell",
       "Date,Event,Name,Birthday\n25/12/1975,x,Anna,03/04/1950\n", 0,
       "12/25 1975 [x Anna]\n4/3 1950 [Anna born]\n", ""},
      {"no date tells", ambiguous, 0, "",
       "test.csv:2: cannot tell whether '03/04/1950' is day/month/year or month/day/year: no "
       "slashed date in the file has a day above 12 to tell; --date-order dmy or --date-order mdy "
       "says which"},
      {"no date tells, --date-order dmy", ambiguous, 'd', "4/3 1950 [a]\n6/5 1951 [b]\n", ""},
      {"no date tells, --date-order mdy", ambiguous, 'm', "3/4 1950 [a]\n5/6 1951 [b]\n", ""},
      {"dates in both orders", "Date,Event\n13/01/1960,a\n01/13/1960,b\n", 0, "",
       "test.csv:3: Date '01/13/1960' is month/day/year, but '13/01/1960' at line 2 is "
       "day/month/year: --date-order dmy or --date-order mdy says which"},
      {"--date-order against a date", "Date,Event\n13/01/1960,a\n", 'm', "",
       "test.csv:2: Date '13/01/1960' is not a date as month/day/year, the order that "
       "--date-order gives"},
  };
  // date_order takes the case's letter, with 0 meaning no --date-order. err is compared in every
  // case, empty where the file reads, and events only when the file reads.
  for (const auto &c : cases) {
    reader_options options;
    options.date_order = c.order;
    read_result r = read_as(read_csv, c.text, "test.csv", options);
    EXPECT_EQ(r.err, c.err) << c.name;
    if (r.ok) {
      EXPECT_EQ(shown(r.events), c.read) << c.name;
    }
  }
}

// Widens each byte to two, the byte and a zero, in the order little says. This gives UTF-16 only
// for ASCII input, which is all the cases pass.
std::string utf16(const std::string &ascii, bool little) {
  std::string wide;
  for (char c : ascii) wide += little ? std::string{c, '\0'} : std::string{'\0', c};
  return wide;
}

// What is not UTF-8 is Windows-1252 where all before it was ASCII, and
// said so; a byte order mark names UTF-8 or UTF-16; --charset names any
// other. What fits none is an error at its line that names the option.
TEST(ReadCsv, ReadsTheCharacterSetsSpreadsheetsSave) {
  // The note that follows the events whenever the reader falls back to Windows-1252.
  const std::string guessed =
      "read test.csv as Windows-1252, as it is not UTF-8 (--charset names another)\n";
  // Ends each error that naming the character set with --charset would get past.
  const std::string remedy = "; --charset names the file's character set";
  // As Windows-1252, the overlong form "\xC0\xAF" reads as the two characters À and ¯, and the
  // surrogate "\xED\xA0\x80" as í, a no-break space and €. A byte that is not UTF-8 is an error
  // instead when an earlier line held UTF-8 beyond ASCII, or when UTF-8's byte order mark came
  // first. 0x81, which Windows-1252 leaves unassigned, fails either way.
  struct {
    const char *name;
    std::string bytes;
    std::string charset;  // --charset
    std::string read, err;
  } cases[] = {
      {"UTF-8", "1969,7,20,J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x8C\x95\n", "",
       "7/20 1969 [Jürgen € 🌕]\n", ""},
      {"UTF-8 after its mark",
       "\xEF\xBB\xBF"
       "1969,7,20,J\xC3\xBCrgen\n",
       "", "7/20 1969 [Jürgen]\n", ""},
      {"Windows-1252", "1969,7,20,J\xFCrgen Wei\xDF \x80 \x84x\x93 \x96\n", "",
       "7/20 1969 [Jürgen Weiß € „x“ –]\n" + guessed, ""},
      {"Windows-1252 after lines of ASCII", "1969,7,20,Moon\n1970,1,1,M\xFCnchen\n", "",
       "7/20 1969 [Moon]\n1/1 1970 [München]\n" + guessed, ""},
      {"an overlong form is not UTF-8", "1969,7,20,\xC0\xAF\n", "", "7/20 1969 [À¯]\n" + guessed,
       ""},
      {"a surrogate is not UTF-8", "1969,7,20,\xED\xA0\x80\n", "",
       "7/20 1969 [í\xC2\xA0€]\n" + guessed, ""},
      {"UTF-16LE after its mark", "\xFF\xFE" + utf16("1969\t7\t20\tMoon\r\n", true), "",
       "7/20 1969 [Moon]\n", ""},
      {"UTF-16BE after its mark", "\xFE\xFF" + utf16("1969,7,20,Moon\n", false), "",
       "7/20 1969 [Moon]\n", ""},
      {"--charset macintosh", "1969,7,20,J\x9Frgen\r", "macintosh", "7/20 1969 [Jürgen]\n", ""},
      {"--charset utf-16le without a mark", utf16("1969,7,20,Moon\n", true), "utf-16le",
       "7/20 1969 [Moon]\n", ""},
      {"--charset utf-16le and its mark", "\xFF\xFE" + utf16("1969,7,20,Moon\n", true), "UTF-16LE",
       "7/20 1969 [Moon]\n", ""},
      {"UTF-8, then not", "1969,7,20,J\xC3\xBCrgen\n1970,1,1,M\xFCnchen\n", "", "",
       "test.csv:2: not UTF-8 (byte 0xFC), though the text before it is" + remedy},
      {"UTF-8's mark, then not UTF-8",
       "\xEF\xBB\xBF"
       "1969,7,20,M\xFCnchen\n",
       "", "",
       "test.csv:1: not UTF-8 (byte 0xFC), though it begins with UTF-8's byte order mark" + remedy},
      {"neither UTF-8 nor Windows-1252", "1969,7,20,x\n1970,1,1,\x81\n", "", "",
       "test.csv:2: neither UTF-8 nor Windows-1252 (byte 0x81)" + remedy},
      {"UTF-16 cut inside a character", "\xFF\xFE" + utf16("1969,7,20,x\n", true) + "1", "", "",
       "test.csv:2: not UTF-16 (it ends inside a character)" + remedy},
      {"UTF-16 without its mark", utf16("1969,7,20,Moon\n", true), "", "",
       "test.csv:1: contains a NUL byte: it looks like UTF-16 without a byte order mark; "
       "--charset utf-16le or utf-16be reads it"},
      {"a NUL in UTF-16",
       "\xFF\xFE" + utf16("1969,7,20,x\n1970,1,1,y", true) + std::string(2, '\0'), "", "",
       "test.csv:2: contains a NUL byte"},
      {"bytes not in the charset given", "1969,7,20,\xC3\x28\n", "utf-8", "",
       "test.csv:1: not utf-8 (byte 0xC3)"},
  };
  // charset is empty unless the case gives --charset. UTF-16 without a mark shows up as NUL bytes,
  // and the error says so and names the option that reads it.
  for (const auto &c : cases) {
    reader_options options;
    options.charset = c.charset;
    read_result r = read_as(read_csv, c.bytes, "test.csv", options);
    // err is compared in every case, and what was read only when reading succeeds.
    EXPECT_EQ(r.err, c.err) << c.name;
    if (r.ok) {
      EXPECT_EQ(shown(r), c.read) << c.name;
    }
  }
}

// The input is read a mebibyte at a time: a row, a line end or a
// character across the end of a piece reads as any other, and the lines
// after it keep their numbers.
TEST(ReadCsv, ReadsWhatCrossesTheEndOfAPieceRead) {
  // One mebibyte, the size of each piece read.
  constexpr std::size_t kPiece = 1 << 20;
  struct {
    const char *name;
    std::string row;   // the row that crosses
    std::size_t at;    // the byte of it that should stand at the end of the piece
    long lines;        // the lines it takes
    std::string read;  // what it gives
  } cases[] = {
      {"a quoted line break", "1970,1,1,\"a\r\nb\"\r\n", 11, 2, "1/1 1970 [a b]\n"},
      {"a CRLF", "1970,1,1,ab\r\n", 11, 1, "1/1 1970 [ab]\n"},
      {"a character of three bytes", "1970,1,1,\xE2\x82\xAC\n", 10, 1, "1/1 1970 [€]\n"},
      {"a character of four bytes", "1970,1,1,\xF0\x9F\x8C\x95\n", 11, 1, "1/1 1970 [🌕]\n"},
      {"a doubled quote", "1970,1,1,\"a\"\"b\"\n", 11, 1, "1/1 1970 [a\"b]\n"},
  };
  for (const auto &c : cases) {
    for (std::size_t shift = 0; shift < 4; shift++) {
      // Rows of one event each, the last padded so that the row lands where
      // it should, and a bad row after it.
      std::string text = "year,month,day,text\n";
      // The crossing row will start at byte start, so its byte at sits at kPiece + shift - 2.
      // Shifts 0 to 3 put that byte on the last two bytes of the first piece and the first two of
      // the next. For the CRLF row, at 11 is the CR, so at shift 1 the CR ends one piece and the
      // LF begins the next.
      std::size_t start = kPiece + shift - 2 - c.at;
      long rows = 0;
      // Whole rows of 15 bytes are added while room for two more remains. That leaves at least 15
      // and fewer than 30 bytes for the padded row, which needs 11 besides its letters, so the
      // letter count below can never go negative.
      for (const std::string line = "1969,7,20,Moon\n"; text.size() + 2 * line.size() <= start;
           rows++)
        text += line;
      // "1969,7,20," (10 bytes), the letters and the line end fill the gap to start exactly.
      text += "1969,7,20," + std::string(start - text.size() - 11, 'x') + "\n";
      // The bad row after the crossing one shows that line numbers after the crossing stay right.
      text += c.row + "1971,13,1,bad\n";
      read_result r = read_as(read_csv, text, "test.csv");
      std::string where = std::string(c.name) + " " + std::to_string(shift);
      EXPECT_EQ(r.err,
                "test.csv:" + std::to_string(rows + c.lines + 3) + ": month '13' is not 1 to 12")
          << where;
      // Events read before the error stay in r.events: the rows, the padded row and the crossing
      // row, which is at index rows + 1.
      ASSERT_EQ(r.events.size(), static_cast<std::size_t>(rows + 2)) << where;
      EXPECT_EQ(shown_event(r.events, rows + 1), c.read) << where;
    }
  }
}

// Each exporter's file must give these same three events, with their comma, their colon and their
// doubled quotes read back.
TEST(ReadCsv, ReadsWhatSpreadsheetsExport) {
  const std::string events =
      "7/20 1969 [Apollo 11 lands on the Moon]\n"
      "11/9 1989 [The Berlin Wall falls, and the crowds cross]\n"
      "6/19 2004 [Our wedding: \"the best day\" in the rain]\n";
  for (const char *file : {"libreoffice-calc.csv", "excel.csv", "google-sheets.csv"}) {
    // Only events are compared, so notes such as a character set guess are not checked here.
    read_result r = read_as(read_csv, read_file(kExports + "/" + file), "test.csv");
    ASSERT_TRUE(r.ok) << file << ": " << r.err;
    EXPECT_EQ(shown(r.events), events) << file;
  }
}

// Each exporter's own layout: its separator, header, dates, character set
// and line ends, as it writes a sheet of a few events.
TEST(ReadCsv, ReadsTheLayoutOfEachExporter) {
  // Each case puts "read" and the file's name before this, since the note names the file read.
  const std::string guessed = " as Windows-1252, as it is not UTF-8 (--charset names another)\n";
  struct {
    const char *file;
    std::string read;
  } cases[] = {
      {"libreoffice-calc-de.csv",
       "10/3 1990 [Hochzeit Anna & Ben]\n4/12 1950 [Geburt Jürgen Weiß]\n"
       "11/9 1989 [Mauerfall, Berlin]\n"},
      {"libreoffice-calc-dates.csv",
       "7/20 1969 [Apollo 11 lands on the Moon]\n"
       "6/19 2004 [Our wedding: \"the best day\" in the rain]\n"},
      {"excel-windows-1252.csv",
       "7/20 1969 [Moon landing Neil Armstrong]\n4/12 1950 [Born Jürgen Weiß]\n"
       "11/9 1989 [Wall falls, Berlin]\nread excel-windows-1252.csv" +
           guessed},
      {"excel-de-windows-1252.csv",
       "7/20 1969 [Mondlandung]\n4/12 1950 [Jürgen Weiß geboren]\n"
       "11/9 1989 [„Mauerfall“ – große Freude]\nread excel-de-windows-1252.csv" +
           guessed},
      {"excel-utf8.csv",
       "7/20 1969 [Apollo 11 lands on the Moon]\n11/9 1989 [The Berlin Wall falls, and the crowds "
       "cross]\n6/19 2004 [Our wedding: \"the best day\" in the rain]\n"},
      {"google-sheets-birthdays.csv",
       "4/12 1950 [Anna Schmidt born]\n2/28 1962 [O'Brien, Pat born]\n"},
  };
  for (const auto &c : cases) {
    // Each file is read under its own name, because the Windows-1252 note names it.
    read_result r = read_as(read_csv, read_file(kExports + "/" + c.file), c.file);
    ASSERT_TRUE(r.ok) << c.file << ": " << r.err;
    EXPECT_EQ(shown(r), c.read) << c.file;
  }
}

// Ten times the input costs no more than about ten times as much, in
// whatever shape it comes, with commas and with semicolons.
TEST(ReadCsv, TimeAndMemoryGrowLinearlyWithTheInput) {
  // Each shape that hostile_sheet_shapes gives is tried with both separators, and grows_linearly
  // must hold for it.
  for (char separator : {',', ';'})
    for (const sheet_shape &s : hostile_sheet_shapes(separator))
      EXPECT_TRUE(grows_linearly("in.csv", s.make)) << s.name << ", separated by " << separator;
}

}  // namespace
