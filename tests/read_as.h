// SPDX-License-Identifier: BSD-2-Clause
// A reader of the importer's run on a text, and what it found as text,
// for comparing in tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "reader.h"

// What a reader gave: whether it read the text, its error, and what it
// found.
struct read_result {
  bool ok = false;
  std::string err;
  event_list events;
  skipped_counts skipped;
  std::vector<std::string> notes;
};

// Runs read on text as the input named name, with options.
inline read_result read_as(reader read, const std::string &text, const std::string &name,
                           const reader_options &options = {}) {
  std::istringstream in(text);
  found_events found;
  read_result r;
  r.ok = read({in, name, options}, &found, &r.err);
  r.events = std::move(found.events);
  r.skipped = found.skipped;
  r.notes = std::move(found.notes);
  return r;
}

// One "MONTH/DAY YEAR [TEXT]" line per event, in input order.
inline std::string shown(const event_list &events) {
  std::string s;
  for (std::size_t i = 0; i < events.size(); i++)
    s += std::to_string(events.month(i)) + "/" + std::to_string(events.day(i)) + " " +
         std::string(events.year(i)) + " [" + std::string(events.text(i)) + "]\n";
  return s;
}

// Every count skipped that is not zero, as the summary names it: "1 entry
// without a year, 2 other lines".
inline std::string shown(const skipped_counts &skipped) {
  std::string line;
  for (const skipped_kind &kind : kSkippedKinds) {
    long n = skipped.*kind.count;
    if (n == 0) continue;
    if (!line.empty()) line += ", ";
    line += std::to_string(n) + " " + (n == 1 ? kind.one : kind.many);
  }
  return line;
}
