// SPDX-License-Identifier: BSD-2-Clause
// Reading events from comma-separated values (CSV) as spreadsheets save them
// (RFC 4180): by commas, or by semicolons where the sheet's language writes
// its decimal point as a comma.
#pragma once

#include "reader.h"

// Reads the events of a CSV input (reader.h), a spreadsheet saved as text
// (spreadsheet.h) whose cells are separated by commas, semicolons or tabs,
// whichever its first rows show, in that order of preference.
bool read_csv(const input &input, found_events *found, std::string *err);
