// SPDX-License-Identifier: BSD-2-Clause
// What every reader of an input format is given and what it fills: one
// signature, so that one table (input_format.h) names them all.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "event_list.h"
#include "skipped.h"

// What the readers find, over all the inputs of an import.
struct found_events {
  event_list events;
  skipped_counts skipped;
  // What the summary tells about an input besides the counts: a character
  // set guessed, columns passed over ("read old.csv as Windows-1252").
  std::vector<std::string> notes;
};

// What a reader may be told besides its input.
struct reader_options {
  // Where a calendar file's includes are looked for after its own folder.
  std::string calendar_folder = "/usr/share/calendar";
  // What separates the cells of TSV and CSV files; '\0': found from each.
  char separator = '\0';
  // The order of day and month in their slashed dates: 'd' (12/04/1950),
  // 'm' (04/12/1950), or '\0': told by each file.
  char date_order = '\0';
  // Their character set (as iconv names it); empty: found from each.
  std::string charset;
};

// One input: its bytes, its name as given (for "NAME:LINE: reason") and
// the options of the import.
struct input {
  std::istream &in;
  const std::string &name;
  const reader_options &options;
};

// Appends the events of one input to found->events and counts in
// found->skipped what it passes over. Returns false with "NAME:LINE:
// reason" (or "NAME: reason" for the input as a whole) in *err at what
// cannot be read.
using reader = bool (*)(const input &input, found_events *found, std::string *err);
