// SPDX-License-Identifier: BSD-2-Clause
// Reading events from BSD calendar files, as calendar(1) reads them:
// the preprocessor first (calendar/preprocessor.h: comments, includes, conditionals,
// macros), then each line's date is read, continuation lines are gathered
// into the entry's text, and the year is found in that text (year.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader.h"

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
calendar_date read_date(std::string_view field, const std::vector<std::string> &easter_names = {});

// Reads the dated entries with a year of a calendar input (reader.h) and
// of the files it includes, looked for in its folder, then in
// options.calendar_folder. Counts what it passes over: entries without a
// year, on variable dates, other lines, and, when no line of the file is
// dated, all its lines as unknown. An error when the preprocessor fails
// (next_source_line) or when the file reads as TSV rather than as a
// calendar ("NAME: reason").
bool read_calendar(const input &input, found_events *found, std::string *err);
