// SPDX-License-Identifier: BSD-2-Clause
// The importer's events as text, for comparing in tests.
#pragma once

#include <string>

#include "event_list.h"

// One "MONTH/DAY YEAR [TEXT]" line per event, in input order.
inline std::string shown(const event_list &events) {
  std::string s;
  for (std::size_t i = 0; i < events.size(); i++)
    s += std::to_string(events.month(i)) + "/" + std::to_string(events.day(i)) + " " +
         std::string(events.year(i)) + " [" + std::string(events.text(i)) + "]\n";
  return s;
}

#include "skipped.h"

// What was skipped, the counts that are not zero: "no year 1, recurring 2".
inline std::string shown(const skipped_counts &s) {
  std::string line;
  auto add = [&line](const char *what, long n) {
    if (n == 0) return;
    if (!line.empty()) line += ", ";
    line += std::string(what) + " " + std::to_string(n);
  };
  add("no year", s.no_year);
  add("variable", s.variable);
  add("other", s.other);
  add("partial", s.partial);
  add("unnamed", s.unnamed);
  add("recurring", s.recurring);
  add("cancelled", s.cancelled);
  add("not events", s.not_events);
  return line;
}
