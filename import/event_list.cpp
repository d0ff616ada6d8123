// SPDX-License-Identifier: BSD-2-Clause
#include "event_list.h"

void event_list::add(std::string_view year, int month, int day, std::string_view text) {
  entries.push_back({bytes.size(), static_cast<std::uint32_t>(year.size()),
                     static_cast<std::uint32_t>(text.size()), static_cast<std::uint8_t>(month),
                     static_cast<std::uint8_t>(day)});
  bytes.append(year);
  bytes.append(text);
}

void event_list::reserve_for(std::uint64_t input_bytes) {
  // A line of TSV holds its year and text and at least three tabs, a
  // month, a day and a line end: no more than an entry per ten bytes.
  constexpr std::uint64_t kBytesPerEntry = 10;
  try {
    bytes.reserve(static_cast<std::size_t>(input_bytes));
    entries.reserve(static_cast<std::size_t>(input_bytes / kBytesPerEntry));
  } catch (const std::exception &) {
    // bad_alloc or length_error: grow as the events come instead.
  }
}
