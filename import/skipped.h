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
};
