// SPDX-License-Identifier: BSD-2-Clause
// The first step of reading a calendar file, which calendar(1) leaves to
// cpp -traditional: lines that end in a backslash joined to the next,
// comments removed, #include followed, the groups of #if, #ifdef,
// #ifndef, #elif and #else kept or switched off, and the macros of
// #define replaced in the text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The folder where included files are looked for after the including
// file's own: /usr/share/calendar.
extern std::string system_calendar_folder;

// How many files may be open at once, the first one included: an include
// deeper than that is an error, as in cpp. No calendar file comes near.
constexpr std::size_t kDeepestInclude = 200;

// A line of a calendar file, as the preprocessor passes it on.
struct source_line {
  const std::string &file;  // the file's name, as given or as its include found it
  long number;              // where the line starts in that file
  std::string_view text;    // its text, comments removed and macros replaced
  // false for a directive, and for a line that a conditional switches off
  bool for_reader;
};

// Told each line in turn; false, with the reason in *err, stops the reading.
using line_reader = std::function<bool(const source_line &line, std::string *err)>;

// The text with each backslash at a line's end (blanks may follow it)
// removed together with the line end: the next line continues the line.
// The line ends removed follow the joined line, so that the lines after
// it keep their numbers.
std::string join_continued_lines(std::string text);

// The text with every /* ... */ comment removed, except inside quotes
// ('...' or "...", which end at the end of the line; a backslash escapes
// the character after it). A comment that spans lines joins the text
// after it to the line where it began and leaves its other lines empty,
// so that line numbers stay as they were.
std::string strip_comments(std::string_view text);

// Passes each line of the calendar file name, whose bytes are text, and
// of the files it includes, at the place of their #include, to read.
// An include is looked for in the including file's folder, then in
// system_calendar_folder; it is opened without blocking, must be a regular
// file, and is read once however often it is included. Directives are
// read only where their line starts with '#'. Returns false with
// "FILE:LINE: reason" in *err when a line holds a NUL byte (free_of_nul),
// a directive cannot be read or is out of place, a conditional is left
// open, an include cannot be read or nests deeper than kDeepestInclude,
// macros grow the text beyond their bound (macros.h), or read fails.
bool preprocess(const std::string &name, std::string text, const line_reader &read,
                std::string *err);
