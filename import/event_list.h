// SPDX-License-Identifier: BSD-2-Clause
// The events the importer has read, whatever their format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The events to import, in input order. Their years and texts are kept end
// to end in one buffer, so that a million events cost a few allocations,
// not a million.
struct event_list {
  // Appends one event: its year as written ("1969", "44 BC"), its month
  // (1-12), its day (a day the month has in a leap year) and its text.
  void add(std::string_view year, int month, int day, std::string_view text);

  // Makes room for input_bytes of input at once, where memory allows, so
  // that a large input is not copied again and again as it grows. An
  // input too large for that is still read, growing as it goes.
  void reserve_for(std::uint64_t input_bytes);

  std::size_t size() const { return entries.size(); }
  std::string_view year(std::size_t i) const {
    return std::string_view(bytes).substr(entries[i].at, entries[i].year_size);
  }
  std::string_view text(std::size_t i) const {
    return std::string_view(bytes).substr(entries[i].at + entries[i].year_size,
                                          entries[i].text_size);
  }
  int month(std::size_t i) const { return entries[i].month; }
  int day(std::size_t i) const { return entries[i].day; }

  struct entry {
    std::size_t at;  // where the year starts in bytes; the text follows it
    std::uint32_t year_size, text_size;
    std::uint8_t month, day;
  };
  std::string bytes;
  std::vector<entry> entries;
};
