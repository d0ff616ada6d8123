// SPDX-License-Identifier: BSD-2-Clause
// Reading events from BSD calendar files, as calendar(1) reads them:
// comments are stripped and includes followed, then each line's date is
// read, continuation lines are gathered into the entry's text, and the
// year is found in that text (year.h).
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "event_list.h"
#include "skipped.h"

// The folder where included files are looked for after the including
// file's own: /usr/share/calendar.
extern std::string system_calendar_folder;

// The text with every /* ... */ comment removed. A comment that spans
// lines joins the text after it to the line where it began and leaves its
// other lines empty, so that line numbers stay as they were.
std::string strip_comments(std::string_view text);

// What a date before an entry's tab says.
struct calendar_date {
  enum kind_t { none, fixed, variable } kind = none;
  int month = 0;  // 1-12; 0 for "* DD", that day of every month that has it
  int day = 0;
};

// Reads the date field of a line (what stands before its first tab):
// MM/DD, M/D, Mon DD, DD Mon, Month DD, a month alone (its first day) and
// * DD are fixed; DATE*, Easter and its offsets, weekday rules, seasons and
// moon phases are variable; anything else is none. easter_names are the
// names that Easter=NAME and Paskha=NAME lines gave, which, like Easter and
// Paskha, begin a variable date in any case.
calendar_date read_date(std::string_view field,
                        const std::vector<std::string> &easter_names = {});

// Appends the dated entries with a year in the calendar file named name,
// whose bytes come from in, to events and counts what it passed over in
// *counts: entries without a year, on variable dates, other lines, and,
// when no line of the file is dated, all its lines as unknown.
// Included files are looked for in name's folder, then in
// system_calendar_folder, and each is read once. Returns false with
// "FILE:LINE: reason" in *err when an include cannot be read or a line
// holds a NUL byte, or with
// "NAME: reason" when the file reads as TSV rather than as a calendar.
bool read_calendar(std::istream &in, const std::string &name, event_list *events,
                   skipped_counts *counts, std::string *err);
