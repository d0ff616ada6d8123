// SPDX-License-Identifier: BSD-2-Clause
// Reading events for the importer from its two input formats: BSD
// calendar files and tab-separated values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// The events to import, in input order. Their years and texts are kept end
// to end in one buffer, so that a million events cost a few allocations,
// not a million.
struct event_list {
  // Appends one event: its year as written ("1969", "44"), its month
  // (1-12), its day (a day the month has in a leap year) and its text.
  void add(std::string_view year, int month, int day, std::string_view text);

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

// What the calendar reader passed over.
struct skip_counts {
  long entries = 0;  // dated entries without a year (holidays, observances)
  long lines = 0;    // comments, preprocessor lines, dates it cannot read
};

// Whether month and day name a day of the year; 29 February counts.
bool valid_date(int month, int day);

// If text ends in a comma, optional blanks and a year of one to four
// digits, splits it into *year and the trimmed text before the comma in
// *rest and returns true.
bool split_year(const std::string &text, std::string *year, std::string *rest);

// Appends the dated entries with a year in a BSD calendar file to events
// and counts what it skipped. Calendar files hold nothing it must refuse.
void parse_calendar(std::istream &in, event_list *events,
                    skip_counts *skipped);

// Appends the events of a TSV file (year, month, day, text) to events.
// Returns false with "LINE: reason" in *err at the first invalid line.
bool parse_tsv(std::istream &in, event_list *events,
               std::string *err);
