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
