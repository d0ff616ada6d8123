// SPDX-License-Identifier: BSD-2-Clause
// The year of a calendar entry, found in its text.
#pragma once

#include <string>
#include <string_view>

// Finds the year in a calendar entry's text. A year is one to four digits,
// optionally followed by a blank and an era (BC, B.C., BCE, B.C.E. give
// "N BC"; AD, A.D., CE, C.E. give "N"). The text either ends in a comma,
// blanks, the year and an optional period ("Earth created, 4004BC."), or
// holds ", YEAR," ("Wilhelm Beer born, 1797, first astronomer to map
// Mars"); the leftmost such year counts. A comma between two digits
// belongs to a number ("45,000,000"), never to a year. Returns true with
// the year in *year and the text without it in *rest: the part before the
// comma, or the parts before and after joined by ", ", trimmed.
bool find_year(std::string_view text, std::string *year, std::string *rest);

// Whether era is one that counts years back from the first (BC, B.C., BCE,
// B.C.E.), as find_year reads eras; AD, A.D., CE and C.E. count forward.
bool counts_back(std::string_view era);
