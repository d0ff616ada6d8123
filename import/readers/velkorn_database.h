// SPDX-License-Identifier: BSD-2-Clause
// velkorn's own databases as an input, such as the chronology a package
// ships, so that one's own dates can be added to it.
#pragma once

#include <string>

#include "reader.h"

// Appends the rows of the table velkorn of the SQLite database that
// input holds, as velkorn reads them: the year and the text as text, by
// their positions (the second and fifth columns), and the day that
// velkorn shows the row on, by the columns month and day. A text's line
// breaks become blanks. The file may come from anywhere and is read as
// hostile (velkorn_database.cpp says how). Returns false with "NAME:
// reason" (with "row N: " before the reason for a row, counted in the
// table's order) in *err when the table is missing or is no plain table
// of five columns or more, a year or text is NULL or holds a NUL byte, a
// row falls on no day, a log beside the file holds changes not in it, or
// the file is not a database or is damaged.
bool read_velkorn_database(const input &input, found_events *found, std::string *err);
