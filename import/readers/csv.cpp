// SPDX-License-Identifier: BSD-2-Clause
// A reader of our own (readers/spreadsheet.cpp): libcsv (Debian's
// libcsv3) takes 0.21 s to parse a million rows with callbacks that do
// nothing, nearly all the 0.22 s that this reader takes to read them into
// events with their header, dates and character set, and it counts no
// lines, which every error names.
#include "readers/csv.h"

#include "readers/spreadsheet.h"

bool read_csv(const input &input, found_events *found, std::string *err) {
  return read_spreadsheet(input, ",;\t", found, err);
}
