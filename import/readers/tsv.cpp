// SPDX-License-Identifier: BSD-2-Clause
#include "readers/tsv.h"

#include "readers/spreadsheet.h"

bool read_tsv(const input &input, found_events *found, std::string *err) {
  // Tab is preferred, then semicolon, then comma; tab is used when none splits the first row.
  return read_spreadsheet(input, "\t;,", found, err);
}
