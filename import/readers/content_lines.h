// SPDX-License-Identifier: BSD-2-Clause
// The content lines of vCard and iCalendar files, which share their
// syntax: [GROUP.]NAME;PARAM=VALUE;...:VALUE, long lines folded.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "text_rules.h"

// One content line, its folds undone.
struct content_line {
  long number = 0;                              // the line of the file where it starts
  std::string text;                             // the whole line
  std::string_view group, name, params, value;  // views into text; params with its first ';'
};

// Where the reading of a file's content lines stands. The file is given
// whole in bytes, or as a stream in in, of which only the line being read
// is held.
struct content_reader {
  std::string name;            // the file's, for errors
  std::string_view bytes;      // the whole file, or what is held of in
  std::istream *in = nullptr;  // the file, when it is not given whole
  std::string held;            // what is held of in, which bytes views
  std::size_t at = 0;          // where the next line starts in bytes
  long number = 0;             // the number of the last line read
  // How the file's lines end, as its first line end shows: a CR alone
  // ends lines only in a file whose first line ends so (as old Macs wrote
  // them); elsewhere a CR inside a line is the line's own.
  enum { unknown, lf, cr } line_ends = unknown;
};

// Reads the next content line: a line and the lines after it that begin
// with a blank (a space or a tab, which is dropped with the line end
// before it); line ends are CRLF or LF, or a CR alone in a file whose
// first line ends in one. Blank lines are passed over.
// Returns pulled::end after the last line, and pulled::error with
// "NAME:LINE: reason" in *err when the line holds a NUL byte.
pulled next_content_line(content_reader *reader, content_line *line, std::string *err);

// Reads the next content line as next_content_line does, but a blank line
// too, as it is: the line that a value continues on after vCard 2.1's
// quoted-printable soft line break may be empty.
pulled next_continuation_line(content_reader *reader, content_line *line, std::string *err);

// Splits line->text into group, name, params and value; the value starts
// after the first ':' outside double quotes. False if there is no such ':'.
bool split_content_line(content_line *line);

// The value of parameter name in params (";TYPE=home;VALUE=date"), name
// in any case, without its quotes; empty when it is not there.
std::string_view parameter(std::string_view params, std::string_view name);

// Whether params hold word, in any case, as a parameter without a name
// (vCard 2.1's ";QUOTED-PRINTABLE").
bool has_bare_parameter(std::string_view params, std::string_view word);
