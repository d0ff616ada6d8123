// SPDX-License-Identifier: BSD-2-Clause
// Line handling that both input formats share.
#pragma once

#include <istream>
#include <string>
#include <string_view>

// Reads the next line without its line end (LF or CRLF); false at the end.
bool next_line(std::istream &in, std::string *line);

// Removes a UTF-8 byte order mark from the start of line.
void drop_byte_order_mark(std::string *line);

// Whether s holds nothing but blanks (spaces, tabs and the like).
bool is_blank_line(std::string_view s);

// s without the blanks at its ends.
std::string_view trim(std::string_view s);
