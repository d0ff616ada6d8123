// SPDX-License-Identifier: BSD-2-Clause
// The rules for reading text that every input format shares: lines and
// their ends, blanks, case, the small numbers that months and days are
// written in, and the NUL byte that no text may hold.
#pragma once

#include <istream>
#include <string>
#include <string_view>

// The lines of a text held whole, pulled one at a time.
struct line_reader {
  std::string_view text;
  // Whether text is only the start of what there is to read, so that a
  // line it does not end (or ends in a CR, which an LF may follow) is not
  // whole yet.
  bool more_to_come = false;
  std::size_t at = 0;  // where the next line starts
  long number = 0;     // the number of the line last pulled
  // The first LF and the first CR at or after at, or npos; a search for
  // each serves every line before what it found, so that a file of one
  // kind of line end is not searched to its end for the other at each line.
  bool sought = false;
  std::size_t next_lf = 0, next_cr = 0;
};

// Pulls the next line of reader's text into *line, without its line end:
// LF, CRLF, or a CR alone, as old Mac files end their lines. False at the
// end of the text, and where more is to come, at a line not whole yet.
bool next_line(line_reader *reader, std::string_view *line);

// What pulling the next line of an input gave: a line, the end, or an
// error whose reason the puller has set.
enum class pulled { line, end, error };

// The number of the line of text that holds text[at], its lines ended as
// next_line ends them.
long line_number_at(std::string_view text, std::size_t at);

// The whole of in, for readers that look ahead or back across lines.
std::string read_whole(std::istream &in);

// The UTF-8 byte order mark, which some programs write before a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes a UTF-8 byte order mark from the start of line.
void drop_byte_order_mark(std::string *line);

// Whether s holds nothing but blanks (spaces, tabs and the like).
bool is_blank_line(std::string_view s);

// The position of the first character of s at or after at that is not a
// space or a tab (s.size() if none).
std::size_t skip_blanks(std::string_view s, std::size_t at);

// Whether c is a blank of any kind: a space, a tab, a line end, a form
// feed or a vertical tab.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// s without the blanks (of any kind) at its ends. Inline, for the readers
// trim every cell they read.
inline std::string_view trim(std::string_view s) {
  std::size_t first = 0, end = s.size();
  while (first < end && is_space(s[first])) first++;
  while (end > first && is_space(s[end - 1])) end--;
  return s.substr(first, end - first);
}

// text as one line, since an entry is one line: where text holds line
// breaks (LF, CR or CRLF), its lines, trimmed and without the empty ones,
// joined by single blanks; any other text as it is.
std::string one_line(std::string_view text);

// text as a message quotes it: as it is, or where it is longer than most
// bytes, cut before a character that would pass most, and "..." after it.
std::string shortened(std::string_view text, std::size_t most = 40);

// Whether a and b are the same letters, in any case.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Whether s begins with head, in any case.
bool starts_with_ignoring_case(std::string_view s, std::string_view head);

// Whether s ends with tail, in any case.
bool ends_with_ignoring_case(std::string_view s, std::string_view tail);

// The value of one or two decimal digits ("7", "07", "31"), or -1 for
// anything else.
int small_number(std::string_view s);

// Whether line number of file is free of NUL bytes, which would end its
// text early in velkorn; false with "FILE:LINE: contains a NUL byte" in
// *err if not.
bool free_of_nul(std::string_view line, const std::string &file, long number, std::string *err);
