// SPDX-License-Identifier: BSD-2-Clause
// Reading events from BSD calendar files, as calendar(1) reads them:
// the preprocessor first (preprocessor.h: comments, includes, conditionals,
// macros), then each line's date is read, continuation lines are gathered
// into the entry's text, and the year is found in that text (year.h).
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "event_list.h"
#include "calendar/preprocessor.h"
#include "skipped.h"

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
// whose bytes come from in, and in the files it includes, to events and
// counts what it passed over in *counts: entries without a year, on
// variable dates, other lines, and, when no line of the file is dated,
// all its lines as unknown. Returns false with "FILE:LINE: reason" in
// *err when the preprocessor fails (preprocess) or a line holds a NUL
// byte, or with "NAME: reason" when the file reads as TSV rather than as
// a calendar.
bool read_calendar(std::istream &in, const std::string &name, event_list *events,
                   skipped_counts *counts, std::string *err);
