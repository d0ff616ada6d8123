// SPDX-License-Identifier: BSD-2-Clause
#include "readers/icalendar.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "read_as.h"
#include "shared_names.h"

namespace {

using namespace std::string_literals;

// A calendar holding these lines; its events start at line 3.
std::string calendar(const std::string &lines) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + lines + "END:VCALENDAR\r\n";
}

// An event with these lines.
std::string event(const std::string &lines) {
  return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n";
}

TEST(ReadIcalendar, ReadsEachEventOnTheDateItStarts) {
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
      {"an empty calendar", calendar(""), "", ""},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_icalendar, c.text, "test.ics");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.name;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.name;
  }
}

TEST(ReadIcalendar, WhatCannotBeReadIsAnErrorAtItsLine) {
  struct {
    std::string text;
    const char *err;
  } cases[] = {
      {calendar(event("SUMMARY:x\r\nDTSTART:1950x412\r\n")),
       "5: DTSTART '1950x412' is not a date or a date-time"},
      {calendar(event("SUMMARY:x\r\nDTSTART:19501312\r\n")), "5: DTSTART '19501312' is not a date"},
      {calendar(event("SUMMARY:x\r\nDTSTART:19500230\r\n")), "5: DTSTART '19500230' is not a date"},
      {calendar(event("DTSTART:19500101\r\nRRULE:FREQ=SOMETIMES\r\n")),
       "5: RRULE 'FREQ=SOMETIMES' cannot be read"},
      {calendar(event("SUMMARY:No start\r\n")), "3: VEVENT without DTSTART"},
      {calendar(event("DTSTART:19500101\r\nno colon here\r\n")),
       "5: not an iCalendar line (NAME:VALUE)"},
      {calendar("BEGIN:VEVENT\r\nDTSTART:19500101\r\nEND:VTODO\r\n"),
       "5: END:VTODO inside the VEVENT begun at line 3"},
      {calendar(event("DTSTART:19500101\r\n")) + "SUMMARY:stray\r\n",
       "7: outside BEGIN:VCALENDAR ... END:VCALENDAR"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19500101\r\n",
       "2: BEGIN:VEVENT without END:VEVENT"},
      {"BEGIN:VCARD\r\nFN:Ada\r\nEND:VCARD\r\n", "1: outside BEGIN:VCALENDAR ... END:VCALENDAR"},
      {"07/20\tMoon landing, 1969\n", "1: not an iCalendar line (NAME:VALUE)"},
      {calendar(event("DTSTART:19500101\r\nSUMMARY:a\0b\r\n"s)), "5: contains a NUL byte"},
  };
  for (const auto &c : cases) {
    read_result r = read_as(read_icalendar, c.text, "test.ics");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.err, "test.ics:" + std::string(c.err)) << c.text;
  }
}

TEST(ReadIcalendar, ReadsWhatCalendarProgramsExport) {
  struct {
    const char *file, *events, *skipped;
  } cases[] = {
      {"google-calendar.ics",
       "4/12 1950 [Mum born]\n6/15 2019 [Moved into the flat on Kastanienallee, Berlin]\n",
       "1 event that recurs more often than yearly, 1 cancelled event"},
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
    read_result r = read_as(read_icalendar, read_file(kExports + "/" + c.file), "test.ics");
    ASSERT_TRUE(r.ok) << c.file << ": " << r.err;
    EXPECT_EQ(shown(r.events), c.events) << c.file;
    EXPECT_EQ(shown(r.skipped), c.skipped) << c.file;
  }
}

}  // namespace
