// SPDX-License-Identifier: BSD-2-Clause
// A reader of our own: libcsv (Debian's libcsv3) takes 0.21 s to parse a
// million rows with callbacks that do nothing, more than this whole
// reader or the TSV reader take to read them into events (0.18 s), and it
// counts no lines. Scanning for the next separator or quote with memchr,
// as for tabs, keeps CSV as fast as TSV.
#include "readers/csv.h"

#include "readers/spreadsheet.h"

bool read_csv(const input &input, found_events *found, std::string *err) {
  return read_spreadsheet(input, ",;\t", found, err);
}
