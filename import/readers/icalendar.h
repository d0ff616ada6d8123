// SPDX-License-Identifier: BSD-2-Clause
// Reading the events of a calendar program's export (iCalendar, RFC 5545).
#pragma once

#include <istream>
#include <string>

#include "event_list.h"
#include "skipped.h"

// Appends one event for each VEVENT of the iCalendar input named file,
// whose bytes come from in: its SUMMARY,
// on the date of its DTSTART as written (a date, or the date part of a
// date-time in its own zone), in the year of that date. An event that
// recurs yearly appears once, in the year it began; events that recur more
// often and cancelled events are counted in *skipped, and so are to-dos and
// journals, which are no events. Returns false with "FILE:LINE: reason" in *err
// at the first line that cannot be read.
bool read_icalendar(std::istream &in, const std::string &file, event_list *events,
                    skipped_counts *skipped, std::string *err);
