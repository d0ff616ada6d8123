// SPDX-License-Identifier: BSD-2-Clause
// What the readers passed over, over all inputs, for the summary.
#pragma once

struct skipped_counts {
  long no_year = 0;     // calendar entries and address-book dates without a year
  long variable = 0;    // calendar entries on dates that move: Easter, weekday rules, DATE*
  long other = 0;       // other calendar lines: directives, lines a conditional switches
                        // off, settings, undated lines
  long unknown = 0;     // lines of a file read as a calendar in which no line is dated
  long partial = 0;     // address-book dates given as text, or without a month or day
  long unnamed = 0;     // address-book dates on cards without a name
  long recurring = 0;   // iCalendar events that recur more often than yearly
  long cancelled = 0;   // iCalendar events that were cancelled
  long not_events = 0;  // iCalendar to-dos and journals
  long moved = 0;       // iCalendar instances of a recurring event moved or changed (RECURRENCE-ID)
  long agents = 0;      // vCard 2.1 cards inside a card (AGENT), which are not read
  long identical = 0;   // events the same in year, month, day and text as one stored already
  long nameless = 0;    // birthdays and anniversaries in spreadsheet rows without a name
};

// One kind of thing skipped: its count, and its name in words.
struct skipped_kind {
  long skipped_counts::*count;
  const char *one, *many;
};

// Every kind, in the order the summary names them.
inline constexpr skipped_kind kSkippedKinds[] = {
    {&skipped_counts::no_year, "entry without a year", "entries without a year"},
    {&skipped_counts::variable, "entry on a variable date", "entries on variable dates"},
    {&skipped_counts::other, "other line", "other lines"},
    {&skipped_counts::unknown, "line in no format velkorn-import reads",
     "lines in no format velkorn-import reads"},
    {&skipped_counts::partial, "date given as text or without a day",
     "dates given as text or without a day"},
    {&skipped_counts::unnamed, "date on a card without a name", "dates on cards without a name"},
    {&skipped_counts::recurring, "event that recurs more often than yearly",
     "events that recur more often than yearly"},
    {&skipped_counts::cancelled, "cancelled event", "cancelled events"},
    {&skipped_counts::not_events, "to-do or journal entry", "to-dos and journal entries"},
    {&skipped_counts::moved, "moved or changed instance of a recurring event",
     "moved or changed instances of recurring events"},
    {&skipped_counts::agents, "card inside a card (AGENT)", "cards inside cards (AGENT)"},
    {&skipped_counts::identical, "identical event", "identical events"},
    {&skipped_counts::nameless, "date in a row without a name", "dates in rows without a name"},
};
