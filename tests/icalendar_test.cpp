// SPDX-License-Identifier: BSD-2-Clause
#include "readers/icalendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "fixtures.h"
#include "read_as.h"
#include "scaling.h"
#include "shared_names.h"

namespace {

using namespace std::string_literals;

// A calendar holding these lines; its events start at line 3.
std::string calendar(const std::string &lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + lines + "END:VCALENDAR\r\n";
}

// An event with these lines.
std::string event(const std::string &lines) {
  // BEGIN:VEVENT takes a line of its own, so the event's first property sits one line below it,
  // and END:VEVENT follows the last of `lines`.
  return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n";
}

// count lines, each "BEGIN:NAME" or "END:NAME".
std::string repeated(int count, const std::string &line) {
  std::string lines;
  // Each line gets its own CRLF, and a count of zero gives an empty string. A `line` that holds
  // CRLFs itself, as the VTIMEZONE block below does, gets one only after its last part.
  for (int i = 0; i < count; i++) lines += line + "\r\n";
  return lines;
}

// The local zone (TZ) set to a zone for as long as it lives.
struct local_zone {
  // Sets TZ for the whole process, so every case that reads date-times in the local zone sees this
  // zone until the object is destroyed.
  explicit local_zone(const char *zone) {
    // The pointer getenv returns may not outlive the setenv below, so the old value is copied into
    // `saved` first.
    const char *old = std::getenv("TZ");
    if (old != nullptr) saved = old;
    // Kept apart from `saved` so that a TZ that was unset can be told from one set to an empty
    // string.
    had = old != nullptr;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it, localtime could keep converting in the zone
    // it had cached.
    tzset();
  }
  ~local_zone() {
    // A TZ that was unset before is removed again, not left empty, so later tests run in the zone
    // they would have had.
    if (had) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    // Rereads TZ once more, so the restored zone takes effect before the next test converts a
    // time.
    tzset();
  }
  // Whether TZ was set when the object was made.
  bool had;
  // TZ's value at construction, meaningful only when `had` is true.
  std::string saved;
};

// Each case gives a whole file and the events and skip summary it must yield, with the local zone
// pinned to UTC.
TEST(ReadIcalendar, ReadsEachEventOnTheDateItStarts) {
  // UTC times without X-WR-TIMEZONE are dated in the local zone, as the next test shows, so UTC
  // keeps 20190615T223000Z on 6/15 here; in Tokyo it would fall on 6/16.
  local_zone utc("UTC");
  // `events` is the expected shown() text, one "month/day year [text]" line per event in file
  // order. `skipped` is the expected summary of what was left out, empty when nothing was.
  struct {
    const char *name;
    std::string text, events, skipped;
  } cases[] = {
      {"a date", calendar(event("SUMMARY:Mum born\r\nDTSTART;VALUE=DATE:19500412\r\n")),
       "4/12 1950 [Mum born]\n", ""},
      {"a date-time in its own zone, as written",
       calendar(event("DTSTART;TZID=Europe/Berlin:19991231T233000\r\nSUMMARY:Late\r\n") +
                event("DTSTART:20190615T223000Z\r\nSUMMARY:In UTC\r\n") +
                event("DTSTART:20000101T000000\r\nSUMMARY:Floating\r\n")),
       "12/31 1999 [Late]\n6/15 2019 [In UTC]\n1/1 2000 [Floating]\n", ""},
      {"yearly events once, in the year they began",
       calendar(event("DTSTART;VALUE=DATE:19500412\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:Mum born\r\n") +
                event("DTSTART;VALUE=DATE:20040619\r\nRRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=6\r\n"
                      "SUMMARY:Wedding\r\n")),
       "4/12 1950 [Mum born]\n6/19 2004 [Wedding]\n", ""},
      {"events that recur more often, and cancelled ones, skipped and counted",
       calendar(
           event("DTSTART:20230109T190000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:Choir\r\n") +
           event("DTSTART:20230101T100000\r\nRRULE:FREQ=MONTHLY\r\nSUMMARY:Rent\r\n") +
           event("DTSTART:20230101T100000\r\nRRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Course\r\n") +
           event("DTSTART:20200321\r\nSTATUS:CANCELLED\r\nSUMMARY:Party\r\n") +
           event("DTSTART:20200322\r\nSTATUS:CONFIRMED\r\nSUMMARY:Kept\r\n")),
       "3/22 2020 [Kept]\n", "3 events that recur more often than yearly, 1 cancelled event"},
      {"to-dos and journals are no events; alarms belong to theirs",
       calendar("BEGIN:VTODO\r\nDTSTART:20240101\r\nSUMMARY:Passport\r\nEND:VTODO\r\n"
                "BEGIN:VJOURNAL\r\nDTSTART:20240101\r\nSUMMARY:Memo\r\nEND:VJOURNAL\r\n" +
                event("DTSTART:19890109\r\nSUMMARY:Party\r\nBEGIN:VALARM\r\nTRIGGER:-P1D\r\n"
                      "ACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nSUMMARY:Alarm\r\nEND:VALARM\r\n")),
       "1/9 1989 [Party]\n", "2 to-dos and journal entries"},
      // A VEVENT nested in a to-do is the to-do's: its start is not read.
      {"an event inside a to-do is none of the calendar's",
       calendar("BEGIN:VTODO\r\nSUMMARY:Plan\r\nBEGIN:VEVENT\r\nDTSTART:not a date\r\n"
                "SUMMARY:Inner\r\nEND:VEVENT\r\nEND:VTODO\r\n" +
                event("DTSTART:19890109\r\nSUMMARY:Party\r\n")),
       "1/9 1989 [Party]\n", "1 to-do or journal entry"},
      {"escapes and folds undone, line breaks made blanks",
       calendar(event("DTSTART:19890109\r\nSUMMARY:Grandpa\\, 80\\; all\\ncame\r\n  in\r\n")),
       "1/9 1989 [Grandpa, 80; all came in]\n", ""},
      {"no SUMMARY is an empty text", calendar(event("DTSTART:19890109\r\n")), "1/9 1989 []\n", ""},
      {"names in any case, LF ends, two calendars",
       "begin:vcalendar\nbegin:vevent\ndtstart:19890109\nsummary:One\nend:vevent\nend:vcalendar\n" +
           calendar(event("DTSTART:19900109\r\nSUMMARY:Two\r\n")),
       "1/9 1989 [One]\n1/9 1990 [Two]\n", ""},
      {"a property the import does not read may be broken",
       calendar(event("DTSTART:19890109\r\nGEO:not a place\r\nBOGUS:x\r\nSUMMARY:Kept\r\n")),
       "1/9 1989 [Kept]\n", ""},
      {"29 February", calendar(event("DTSTART:20000229\r\nSUMMARY:Leap\r\n")), "2/29 2000 [Leap]\n",
       ""},
      {"moved or changed instances of a recurring event skipped and counted",
       calendar(event("UID:c1\r\nDTSTART:20230109T190000\r\nRRULE:FREQ=WEEKLY\r\n"
                      "SUMMARY:Choir\r\n") +
                event("UID:c1\r\nRECURRENCE-ID:20230116T190000\r\nDTSTART:20230117T193000\r\n"
                      "SUMMARY:Choir\r\n") +
                event("UID:c1\r\nrecurrence-id:20230123T190000\r\nDTSTART:20230123T190000\r\n"
                      "STATUS:CANCELLED\r\nSUMMARY:Choir\r\n") +
                event("UID:b1\r\nDTSTART;VALUE=DATE:19500412\r\nRRULE:FREQ=YEARLY\r\n"
                      "SUMMARY:Mum born\r\n") +
                event("UID:b1\r\nRECURRENCE-ID;VALUE=DATE:20200412\r\n"
                      "DTSTART;VALUE=DATE:20200413\r\nSUMMARY:Mum's 70th, a day late\r\n")),
       "4/12 1950 [Mum born]\n",
       "1 event that recurs more often than yearly, "
       "3 moved or changed instances of recurring events"},
      {"line ends of a CR alone, as old Macs wrote them",
       "BEGIN:VCALENDAR\rBEGIN:VEVENT\rDTSTART:19890109\rSUMMARY:Party in the\r  old mill\r"
       "END:VEVENT\rEND:VCALENDAR\r",
       "1/9 1989 [Party in the old mill]\n", ""},
      {"escapes that iCalendar has not kept as written, never a NUL or a line end",
       calendar(event("DTSTART:19890109\r\nSUMMARY:C:\\Temp\\0\\r\\t\\:\\\\x\\\r\n")),
       "1/9 1989 [C:\\Temp\\0\\r\\t\\:\\x\\]\n", ""},
      {"properties the import does not read may hold an unbalanced quote",
       "BEGIN:VCALENDAR\r\nX-WR-CALNAME;X-A=\"Home:Family\r\n"
       "BEGIN:VTIMEZONE\r\nBEGIN:STANDARD\r\nDTSTART;X-B=\"1:19701025T030000\r\n"
       "END:STANDARD\r\nEND:VTIMEZONE\r\n" +
           event("DTSTART:19890109\r\nATTENDEE;CN=\"Ann Smith:mailto:ann@example.org\r\n"
                 "SUMMARY:Party\r\nBEGIN:VALARM\r\nSUMMARY;X-C=\"x:Soon\r\nEND:VALARM\r\n") +
           "END:VCALENDAR\r\n",
       "1/9 1989 [Party]\n", ""},
      {"components nested ten deep",
       calendar(event("DTSTART:19890109\r\nSUMMARY:Party\r\n" + repeated(8, "BEGIN:VALARM") +
                      repeated(8, "END:VALARM"))),
       "1/9 1989 [Party]\n", ""},
      {"an empty calendar", calendar(""), "", ""},
  };
  // Every case is read in turn under the same UTC zone.
  for (const auto &c : cases) {
    // read_as runs read_icalendar on the text as if it came from a file named test.ics, the name
    // that error messages begin with.
    read_result r = read_as(read_icalendar, c.text, "test.ics");
    // ASSERT ends the whole test at the first case that fails to read, so later cases go unchecked
    // until that one passes.
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    // The case name is streamed into the failure message, so a mismatch tells which case it was.
    EXPECT_EQ(shown(r.events), c.events) << c.name;
    // The counts are phrased in singular or plural, so "1 cancelled event" and "3 events that
    // recur..." are both checked word for word.
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.name;
  }
}

// The days in this table are the ones the calendar's user saw.
TEST(ReadIcalendar, DatesATimeInUtcInTheCalendarsZone) {
  // Each case sets its own process zone, chosen apart from the calendar's, so a date that came out
  // in the local zone instead of X-WR-TIMEZONE's would differ. For example, 19500301T230400Z is
  // 00:04 on 3/2 in Berlin, one hour ahead of UTC, but still 3/1 in New York.
  struct {
    const char *name, *local_zone;
    std::string text, events;
  } cases[] = {
      {"a birth at 00:04 in Berlin, written in UTC the day before", "America/New_York",
       "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:Europe/Berlin\r\n" +
           event("DTSTART:19500301T230400Z\r\nSUMMARY:Mum born\r\n") + "END:VCALENDAR\r\n",
       "3/2 1950 [Mum born]\n"},
      {"a minute to midnight in Berlin stays on its day", "Asia/Tokyo",
       "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:Europe/Berlin\r\n" +
           event("DTSTART:20161231T225900Z\r\nSUMMARY:Dinner\r\n") +
           event("DTSTART:20160630T215900Z\r\nSUMMARY:Summer\r\n") + "END:VCALENDAR\r\n",
       "12/31 2016 [Dinner]\n6/30 2016 [Summer]\n"},
      {"7:30 pm in New York, written in UTC the next day", "Europe/Berlin",
       "BEGIN:VCALENDAR\r\nx-wr-timezone:America/New_York\r\n" +
           event("DTSTART:20230110T003000Z\r\nSUMMARY:Concert\r\n") + "END:VCALENDAR\r\n",
       "1/9 2023 [Concert]\n"},
      {"into another year and onto 29 February", "UTC",
       "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:Europe/Berlin\r\n" +
           event("DTSTART:19991231T233000Z\r\nSUMMARY:Millennium\r\n") +
           event("DTSTART:20000228T233000Z\r\nSUMMARY:Leap\r\n") + "END:VCALENDAR\r\n",
       "1/1 2000 [Millennium]\n2/29 2000 [Leap]\n"},
      {"without X-WR-TIMEZONE, in the local zone", "America/New_York",
       calendar(event("DTSTART:20230110T003000Z\r\nSUMMARY:Concert\r\n")), "1/9 2023 [Concert]\n"},
      {"without X-WR-TIMEZONE, in a local zone ahead of UTC", "Asia/Tokyo",
       calendar(event("DTSTART:20230109T200000Z\r\nSUMMARY:Flight\r\n")), "1/10 2023 [Flight]\n"},
      {"a time in a zone of its own, a floating time and a date as written", "Asia/Tokyo",
       "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:America/New_York\r\n" +
           event("DTSTART;TZID=Europe/Berlin:19991231T233000\r\nSUMMARY:Own zone\r\n") +
           event("DTSTART:20000101T000000\r\nSUMMARY:Floating\r\n") +
           event("DTSTART;VALUE=DATE:19500412\r\nSUMMARY:Date\r\n") + "END:VCALENDAR\r\n",
       "12/31 1999 [Own zone]\n1/1 2000 [Floating]\n4/12 1950 [Date]\n"},
      {"each calendar of a file in its own zone", "UTC",
       "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:Asia/Tokyo\r\n" +
           event("DTSTART:20230109T200000Z\r\nSUMMARY:Tokyo\r\n") + "END:VCALENDAR\r\n" +
           calendar(event("DTSTART:20230109T200000Z\r\nSUMMARY:Here\r\n")),
       "1/10 2023 [Tokyo]\n1/9 2023 [Here]\n"},
  };
  // Cases run one after another, each in its own local zone.
  for (const auto &c : cases) {
    // Made inside the loop, so its destructor restores TZ at the end of each case, and no case's
    // zone carries over into the next or into later tests.
    local_zone zone(c.local_zone);
    // Every case must read without error.
    read_result r = read_as(read_icalendar, c.text, "test.ics");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    // 20230110T003000Z in New York, five hours behind UTC in January, is 19:30 on 1/9, the "1/9
    // 2023" expected, whatever the process zone is.
    EXPECT_EQ(shown(r.events), c.events) << c.name;
  }
}

// Each case gives input that must be refused, with the line and message the error must carry.
TEST(ReadIcalendar, WhatCannotBeReadIsAnErrorAtItsLine) {
  // Pinned to UTC like the first test, so no case's outcome depends on the zone the tests were
  // started in.
  local_zone utc("UTC");
  // A second calendar in the file, its lines numbered from 7 on.
  std::string first = calendar(event("DTSTART:19500101\r\n"));
  struct {
    const char *name;
    std::string text;
    const char *err;
  } cases[] = {
      {"DTSTART not a date", calendar(event("SUMMARY:x\r\nDTSTART:1950x412\r\n")),
       "5: DTSTART '1950x412' is not a date or a date-time"},
      {"a 13th month", calendar(event("SUMMARY:x\r\nDTSTART:19501312\r\n")),
       "5: DTSTART '19501312' is not a date"},
      {"30 February", calendar(event("SUMMARY:x\r\nDTSTART:19500230\r\n")),
       "5: DTSTART '19500230' is not a date"},
      {"29 February of a year that was not leap",
       calendar(event("DTSTART;VALUE=DATE:20230229\r\n")), "4: DTSTART '20230229' is not a date"},
      {"29 February of a century that was not leap", calendar(event("DTSTART:19000229T120000\r\n")),
       "4: DTSTART '19000229T120000' is not a date"},
      {"29 February in UTC of a year that was not leap",
       calendar(event("DTSTART:20230229T230000Z\r\n")),
       "4: DTSTART '20230229T230000Z' is not a date"},
      {"a 25th hour", calendar(event("DTSTART:20190615T253000Z\r\n")),
       "4: DTSTART '20190615T253000Z' is not a date or a date-time"},
      {"a date-time said to be a date", calendar(event("DTSTART;VALUE=DATE:20190615T100000\r\n")),
       "4: DTSTART '20190615T100000' is not a date"},
      {"RRULE not a rule", calendar(event("DTSTART:19500101\r\nRRULE:FREQ=SOMETIMES\r\n")),
       "5: RRULE 'FREQ=SOMETIMES' cannot be read"},
      {"properties in lower case", calendar(event("summary:x\r\ndtstart:19500230\r\n")),
       "5: dtstart '19500230' is not a date"},
      {"a rule in lower case", calendar(event("DTSTART:19500101\r\nrrule:freq=sometimes\r\n")),
       "5: rrule 'freq=sometimes' cannot be read"},
      {"no DTSTART", calendar(event("SUMMARY:No start\r\n")), "3: VEVENT without DTSTART"},
      {"in a second calendar", first + calendar(event("SUMMARY:x\r\nDTSTART:19500230\r\n")),
       "11: DTSTART '19500230' is not a date"},
      {"no DTSTART in a second calendar", first + calendar(event("SUMMARY:No start\r\n")),
       "9: VEVENT without DTSTART"},
      {"no colon", calendar(event("DTSTART:19500101\r\nno colon here\r\n")),
       "5: not an iCalendar line (NAME:VALUE)"},
      {"an unbalanced quote in a property the import reads",
       calendar(event("DTSTART;TZID=\"Europe/Berlin:20200101T100000\r\n")),
       "4: not an iCalendar line (NAME:VALUE)"},
      {"components that do not nest", calendar("BEGIN:VEVENT\r\nDTSTART:19500101\r\nEND:VTODO\r\n"),
       "5: END:VTODO inside the VEVENT begun at line 3"},
      {"components nested too deeply",
       calendar(event("DTSTART:19500101\r\n" + repeated(300000, "BEGIN:VALARM"))),
       "13: components nested too deeply"},
      {"a line after the calendar", calendar(event("DTSTART:19500101\r\n")) + "SUMMARY:stray\r\n",
       "7: outside BEGIN:VCALENDAR ... END:VCALENDAR"},
      {"an END after the calendar", calendar("") + "END:VCALENDAR\r\n",
       "4: outside BEGIN:VCALENDAR ... END:VCALENDAR"},
      {"a calendar without its end", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19500101\r\n",
       "2: BEGIN:VEVENT without END:VEVENT"},
      {"an address book", "BEGIN:VCARD\r\nFN:Ada\r\nEND:VCARD\r\n",
       "1: outside BEGIN:VCALENDAR ... END:VCALENDAR"},
      {"a BSD calendar file", "07/20\tMoon landing, 1969\n",
       "1: not an iCalendar line (NAME:VALUE)"},
      {"a NUL byte", calendar(event("DTSTART:19500101\r\nSUMMARY:a\0b\r\n"s)),
       "5: contains a NUL byte"},
      {"a zone that is none",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-TIMEZONE:Mars/Olympus_Mons\r\n" +
           event("DTSTART:20230109T200000Z\r\n") + "END:VCALENDAR\r\n",
       "3: X-WR-TIMEZONE 'Mars/Olympus_Mons' is not a time zone"},
      {"a zone that is a path",
       "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-TIMEZONE:../zoneinfo/Europe/Berlin\r\n" +
           event("DTSTART:20230109T200000Z\r\n") + "END:VCALENDAR\r\n",
       "3: X-WR-TIMEZONE '../zoneinfo/Europe/Berlin' is not a time zone"},
  };
  // Each case is checked, even after one fails.
  for (const auto &c : cases) {
    read_result r = read_as(read_icalendar, c.text, "test.ics");
    // EXPECT rather than ASSERT, so one case that reads without error does not hide the rest.
    EXPECT_FALSE(r.ok) << c.name;
    // Errors take the form "file:line: message", the file being the name given to read_as.
    EXPECT_EQ(r.err, "test.ics:" + std::string(c.err)) << c.name;
  }
}

// Reads the exports of five calendar programs, kept as files under kExports, and checks their
// events and skip summaries.
TEST(ReadIcalendar, ReadsWhatCalendarProgramsExport) {
  // Los Angeles is hours behind Berlin, so events after midnight in Berlin would land on the day
  // before if they were dated in the local zone instead of the calendar's.
  local_zone elsewhere("America/Los_Angeles");
  // `file` names an export under kExports. `events` and `skipped` are the expected shown() texts,
  // `skipped` empty when nothing was left out.
  struct {
    const char *file, *events, *skipped;
  } cases[] = {
      // In UTC but for the birthday and the choir; the calendar's zone is
      // Berlin's, where the move and the birth were after midnight.
      {"google-calendar.ics",
       "4/12 1950 [Mum born]\n6/16 2019 [Moved into the flat on Kastanienallee, Berlin]\n"
       "3/2 2010 [Lena born]\n9/20 2018 [Mahler's Ninth at the Philharmonie]\n",
       "1 event that recurs more often than yearly, 1 cancelled event, "
       "1 moved or changed instance of a recurring event"},
      {"apple-calendar.ics",
       "6/7 2008 [Wedding of L\xC3\xA9"
       "a and Th\xC3\xA9o in Saint-\xC3\x89milion]\n",
       ""},
      {"thunderbird.ics", "10/1 1998 [First day at the university of Vienna]\n",
       "1 to-do or journal entry"},
      {"evolution.ics",
       "1/9 1989 [Grandpa's 80th birthday party in the old mill; all twelve grandchildren came]\n",
       "1 to-do or journal entry"},
      {"outlook.ics", "3/4 1977 [Wedding anniversary]\n",
       "1 event that recurs more often than yearly"},
  };
  for (const auto &c : cases) {
    // Every export is read under the name test.ics, whatever its file name, so error messages look
    // alike across cases.
    read_result r = read_as(read_icalendar, read_file(kExports + "/" + c.file), "test.ics");
    ASSERT_TRUE(r.ok) << c.file << ": " << r.err;
    // The events must come out in the order the export lists them.
    EXPECT_EQ(shown(r.events), c.events) << c.file;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.file;
  }
}

// The hostile shapes: each line kind repeated, nested or made long, and
// libical's share with it.
TEST(ReadIcalendar, TimeAndMemoryGrowLinearlyWithTheInput) {
  // A plain all-day event that several shapes put beside their large part.
  const std::string moon = event("DTSTART;VALUE=DATE:19690720\r\nSUMMARY:Moon\r\n");
  // Builds a property whose value is continued over folded lines: each fold is CRLF plus a space,
  // and each line holds 74 'x'. For a size of 100000, that is 1352 lines (the loop's ceiling of
  // 100000/74) and an unfolded value of 1352 * 74 + 1 = 100049 characters.
  auto folded = [](const std::string &name, std::size_t size) {
    std::string line = name + ":";
    for (std::size_t i = 0; i < size; i += 74) line += std::string(74, 'x') + "\r\n ";
    return line + "x\r\n";
  };
  // Parameters of a name that libical does not know, which cost it time
  // that grew with their square.
  auto parameters = [](const std::string &name, int count, const std::string &value) {
    // Appends `count` copies of ";Z=1"; for example, parameters("DTSTART", 2, "19690720") gives
    // "DTSTART;Z=1;Z=1:19690720" plus CRLF.
    std::string line = name;
    for (int i = 0; i < count; i++) line += ";Z=1";
    return line + ":" + value + "\r\n";
  };
  // Each shape's maker takes a multiplier and returns an input whose size grows in proportion to
  // it. The numbers in the shape names are those the makers give for a multiplier of ten.
  struct {
    const char *shape;
    std::function<std::string(int)> make;
  } shapes[] = {
      {"many events",
       [&](int times) {
         std::string events;
         // Every event has its own UID, a UTC time and a yearly rule, so each is read, dated in
         // the calendar's Berlin zone and kept, not skipped.
         for (int i = 0; i < 20000 * times; i++)
           events += event("UID:" + std::to_string(i) +
                           "@example.org\r\nDTSTART:20190615T223000Z\r\nSUMMARY:Event " +
                           std::to_string(i) + "\r\nRRULE:FREQ=YEARLY\r\n");
         return "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:Europe/Berlin\r\n" + events + "END:VCALENDAR\r\n";
       }},
      {"many calendars, each in a zone",
       [&](int times) {
         std::string calendars;
         // Each calendar names its zone again with X-WR-TIMEZONE, so the zone is taken up once per
         // calendar, 5000 times per step of the multiplier.
         for (int i = 0; i < 5000 * times; i++)
           calendars += "BEGIN:VCALENDAR\r\nX-WR-TIMEZONE:America/New_York\r\n" +
                        event("DTSTART:20230110T003000Z\r\nSUMMARY:Concert\r\n") +
                        "END:VCALENDAR\r\n";
         return calendars;
       }},
      {"components nested 280,000 deep",
       [&](int times) { return calendar(moon + repeated(28000 * times, "BEGIN:VALARM")); }},
      {"alarms nested as deep as they may",
       [&](int times) {
         std::string events;
         // Each event nests alarms ten levels deep, counting the calendar and the event, the most
         // the first test reads.
         for (int i = 0; i < 5000 * times; i++)
           events += event("DTSTART:19690720\r\nSUMMARY:Moon\r\n" + repeated(8, "BEGIN:VALARM") +
                           repeated(8, "END:VALARM"));
         return calendar(events);
       }},
      {"one DTSTART with 200,000 parameters",
       [&](int times) {
         // The parameters sit on a DTSTART, a property the reader does read, and the moon event is
         // put before it.
         return calendar(moon + event(parameters("DTSTART", 20000 * times, "19690720")));
       }},
      {"a property not read with 200,000 parameters and a quote that never closes",
       [&](int times) {
         // The opening quote in the name part never closes, so every ";Z=1" and the colon after
         // them stand inside it. The property is one the reader skips, which the first test allows
         // to hold an unbalanced quote.
         return calendar(
             event("DTSTART:19690720\r\n" + parameters("X-NOTE;X-Q=\"", 20000 * times, "x")));
       }},
      {"a long folded SUMMARY",
       [&](int times) {
         // SUMMARY is read, so all its folds are joined into the event's text.
         return calendar(event("DTSTART:19690720\r\n" + folded("SUMMARY", 100000 * times)));
       }},
      {"a long folded line not read",
       [&](int times) {
         // The same folding on DESCRIPTION, a property the reader passes over.
         return calendar(event("DTSTART:19690720\r\n" + folded("DESCRIPTION", 100000 * times)));
       }},
      {"a long RRULE",
       [&](int times) {
         std::string days;
         // Makes BYDAY a list of MO entries ending in TU, so the list does not end in a trailing
         // comma.
         for (int i = 0; i < 20000 * times; i++) days += "MO,";
         return calendar(moon +
                         event("DTSTART:19690720\r\nRRULE:FREQ=YEARLY;BYDAY=" + days + "TU\r\n"));
       }},
      {"many properties not read",
       [&](int times) {
         // Each note carries a parameter and ends in CRLF from repeated.
         return calendar(event("DTSTART:19690720\r\nSUMMARY:Moon\r\n" +
                               repeated(20000 * times, "X-NOTE;LANGUAGE=en:a note")));
       }},
      {"many components not read",
       [&](int times) {
         // Each block is a VTIMEZONE holding a STANDARD. Its inner lines carry their own CRLFs,
         // and repeated adds the one after the final END:VTIMEZONE.
         return calendar(moon + repeated(5000 * times,
                                         "BEGIN:VTIMEZONE\r\nTZID:X\r\nBEGIN:STANDARD\r\n"
                                         "DTSTART:19701025T030000\r\nEND:STANDARD\r\n"
                                         "END:VTIMEZONE"));
       }},
  };
  // The file name "in.ics" is passed along with each maker.
  for (const auto &s : shapes) EXPECT_TRUE(grows_linearly("in.ics", s.make)) << s.shape;
}

}  // namespace
