// SPDX-License-Identifier: BSD-2-Clause
// Reading events from tab-separated values: year, month, day, text, or a
// spreadsheet saved with tabs (Excel's "Unicode Text").
#pragma once

#include "reader.h"

// Reads the events of a TSV input (reader.h), a spreadsheet saved as text
// (spreadsheet.h) whose cells are separated by tabs, semicolons or commas,
// whichever its first rows show, in that order of preference.
bool read_tsv(const input &input, found_events *found, std::string *err);
