// SPDX-License-Identifier: BSD-2-Clause
// Reading events from a spreadsheet saved as text, as CSV and TSV files
// are: the character set, the separator, the header and the rows.
#pragma once

#include <string_view>

#include "reader.h"

// Reads the events of a spreadsheet saved as text (reader.h), whose cells
// are separated by the one of separators (in the order preferred) that
// fits its first rows best, unless the options name one.
//
// Its text is in the options' character set, else in UTF-8 or UTF-16 as a
// byte order mark says, else in UTF-8, else in Windows-1252 (a note says
// so). Lines end in LF, CRLF or CR. Empty rows and lines that begin with
// '#' are skipped. The first other row is the header when it is one
// (header.h): its columns give each row's events; else every row is year,
// month, day and text. A row with a date, or a year, month and day, gives
// an event whose text is its text and name cells, in their order, joined
// by a blank; a birthday gives "NAME born", an anniversary "NAME married".
// Dates without a year and birthdays without a name are skipped and
// counted; columns of no known name are passed over, and a note names
// them. The first row that does not fit is an error at the line it
// starts on.
bool read_spreadsheet(const input &input, std::string_view separators, found_events *found,
                      std::string *err);
