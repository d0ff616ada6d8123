// SPDX-License-Identifier: BSD-2-Clause
// Reading events from comma-separated values (CSV) as spreadsheets save them
// (RFC 4180): year, month, day, text.
#pragma once

#include <istream>
#include <string>

#include "event_list.h"

// Appends the events of the CSV input named name, whose bytes come from
// in, to events. Fields may be quoted, with
// commas, doubled quotes and line breaks inside; a line break inside a
// field becomes a blank, and a quote inside a field that is not quoted is
// kept. Blanks around a field that is not quoted are dropped, and so are
// empty fields after the fourth. A UTF-8 byte order mark at the start,
// empty rows, rows whose first field begins with '#' and a header row
// (year, month, day, text in any case) before the first event are
// skipped. Returns false with "NAME:LINE: reason" in *err at the first
// invalid row, LINE being where the row starts.
bool read_csv(std::istream &in, const std::string &name, event_list *events, std::string *err);
