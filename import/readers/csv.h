// SPDX-License-Identifier: BSD-2-Clause
// Reading events from comma-separated values (CSV) as spreadsheets save them
// (RFC 4180): year, month, day, text.
#pragma once

#include "reader.h"

// Reads the events of a CSV input (reader.h). Fields may be quoted, with
// commas, doubled quotes and line breaks inside; a line break inside a
// field becomes a blank, and a quote inside a field that is not quoted is
// kept. Blanks around a field that is not quoted are dropped, and so are
// empty fields after the fourth. A UTF-8 byte order mark at the start,
// empty rows, rows whose first field begins with '#' and a header row
// (year, month, day, text in any case) before the first event are
// skipped. The first invalid row is an error at the line where it starts.
bool read_csv(const input &input, found_events *found, std::string *err);
