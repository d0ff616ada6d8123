// SPDX-License-Identifier: BSD-2-Clause
// The rules for reading text that every input format shares: lines and
// their ends, blanks, case, the small numbers that months and days are
// written in, and the NUL byte that no text may hold.
#pragma once

#include <istream>
#include <string>
#include <string_view>

// Reads the next line without its line end (LF or CRLF); false at the end.
bool next_line(std::istream &in, std::string *line);

// What pulling the next line of an input gave: a line, the end, or an
// error whose reason the puller has set.
enum class pulled { line, end, error };

// The whole of in, for readers that look ahead or back across lines.
std::string read_whole(std::istream &in);

// The UTF-8 byte order mark, which some programs write before a text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes a UTF-8 byte order mark from the start of line.
void drop_byte_order_mark(std::string *line);

// Whether s holds nothing but blanks (spaces, tabs and the like).
bool is_blank_line(std::string_view s);

// Whether c is a blank inside a line: a space or a tab.
bool is_blank(char c);

// The position of the first character of s at or after at that is not a
// space or a tab (s.size() if none).
std::size_t skip_blanks(std::string_view s, std::size_t at);

// s without the blanks at its ends.
std::string_view trim(std::string_view s);

// text as one line, since an entry is one line: where text holds line
// breaks (LF, CR or CRLF), its lines, trimmed and without the empty ones,
// joined by single blanks; any other text as it is.
std::string one_line(std::string_view text);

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
