// SPDX-License-Identifier: BSD-2-Clause
// Reading the events of a calendar program's export (iCalendar, RFC 5545).
#pragma once

#include "reader.h"

// Reads one event for each VEVENT of an iCalendar input (reader.h): its
// SUMMARY, on the date of its DTSTART, in the year of that date. A date is
// taken as written, and so is the date of a date-time in a zone of its
// own (TZID) or in none; a date-time in UTC is on the date it was in the
// calendar's zone (X-WR-TIMEZONE), else in the local zone (TZ). An event
// that recurs yearly appears once, in the year it began; events that
// recur more often, moved or changed instances of a recurring event
// (RECURRENCE-ID) and cancelled events are counted in found->skipped, and
// so are to-dos and journals, which are no events. The first line that
// cannot be read is an error. The input is read a line at a time.
bool read_icalendar(const input &input, found_events *found, std::string *err);
