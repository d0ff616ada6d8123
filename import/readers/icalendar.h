// SPDX-License-Identifier: BSD-2-Clause
// Reading the events of a calendar program's export (iCalendar, RFC 5545).
#pragma once

#include "reader.h"

// Reads one event for each VEVENT of an iCalendar input (reader.h): its
// SUMMARY, on the date of its DTSTART as written (a date, or the date
// part of a date-time in its own zone), in the year of that date. An event that
// recurs yearly appears once, in the year it began; events that recur more
// often and cancelled events are counted in found->skipped, and so are
// to-dos and journals, which are no events. The first line that cannot be
// read is an error.
bool read_icalendar(const input &input, found_events *found, std::string *err);
