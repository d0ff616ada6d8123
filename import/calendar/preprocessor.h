// SPDX-License-Identifier: BSD-2-Clause
// The first step of reading a calendar file, which calendar(1) leaves to
// cpp -traditional: lines that end in a backslash joined to the next,
// comments removed, #include followed, the groups of #if, #ifdef,
// #ifndef, #elif and #else kept or switched off, and the macros of
// #define replaced in the text. The calendar reader pulls its lines one
// at a time, as the other readers pull theirs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/macros.h"
#include "text_rules.h"

// How many files may be open at once, the first one included: an include
// deeper than that is an error, as in cpp. No calendar file comes near.
constexpr std::size_t kDeepestInclude = 200;

// A line of a calendar file, as the preprocessor passes it on; its views
// hold until the next line is pulled.
struct source_line {
  std::string_view file;  // the file's name, as given or as its include found it
  long number = 0;        // where the line starts in that file
  std::string_view text;  // its text, comments removed and macros replaced
  // false for a directive, and for a line that a conditional switches off
  bool for_reader = false;
};

// An #if, #ifdef or #ifndef whose #endif has not come yet.
struct conditional {
  std::string opened_by;  // "#if", "#ifdef" or "#ifndef", for an error
  long line;              // where it was opened
  bool outer_active;      // whether the lines around it are read
  bool active;            // whether the lines of the group at hand are read
  bool taken;             // whether a group has been chosen: later ones are not
  bool else_seen;
};

// A file being read: its text, ready for its directives, how far it has
// been read and the conditionals open in it.
struct open_file {
  std::string name;
  std::string text;
  std::size_t at = 0;
  long number = 0;  // of the line last taken
  std::vector<conditional> conditionals;
};

// The whole reading of one calendar file: the files open, the innermost
// last (read in a loop, so that no input can exhaust the program's
// stack), those read so far by device and inode, and the macros.
struct preprocessor {
  std::vector<open_file> files;
  std::set<std::pair<dev_t, ino_t>> files_read;
  macro_table macros;
  std::string calendar_folder;  // where includes are looked for after the file's own folder
  std::string pending;          // a directive passed on, to be obeyed at the next pull
  std::string replaced;         // the last line with its macros replaced
};

// Starts reading the calendar file name, whose bytes are text. Its
// includes are looked for in the including file's folder, then in
// calendar_folder; each is opened without blocking, must be a plain file
// on disk (a regular file, not one of the kernel's in /proc or /sys), and
// is read once however often it is included. Lines may end in LF, CRLF
// or CR, and a byte order mark is dropped at the start of any line.
void start_preprocessing(preprocessor *p, const std::string &name, std::string text,
                         const std::string &calendar_folder);

// Pulls the next line of the file, or of a file it includes, at the place
// of its #include. Directives are read only where their line starts with
// '#'. Returns pulled::end after the last line, and pulled::error with
// "FILE:LINE: reason" in *err when a line holds a NUL byte (free_of_nul),
// a directive cannot be read or is out of place, a conditional is left
// open, an include cannot be read or nests deeper than kDeepestInclude,
// or macros grow the text beyond their bound (macros.h).
pulled next_source_line(preprocessor *p, source_line *line, std::string *err);

// Reads the open file fd, whose size says size bytes, into *bytes: no
// more than that, so that a file that never ends cannot run the import
// out of memory. False with the reason in *why when it cannot be read or
// holds more than its size says.
bool read_sized_file(int fd, std::uint64_t size, std::string *bytes, std::string *why);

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
