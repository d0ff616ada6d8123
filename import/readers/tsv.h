// SPDX-License-Identifier: BSD-2-Clause
// Reading events from tab-separated values: year, month, day, text.
#pragma once

#include "reader.h"

// Reads the events of a TSV input (reader.h). A UTF-8 byte order mark at
// the start, blank lines, lines that begin with '#' and a header line
// (year, month, day, text in any case) before the first event are
// skipped; the first invalid line is an error.
bool read_tsv(const input &input, found_events *found, std::string *err);
