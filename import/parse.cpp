// SPDX-License-Identifier: BSD-2-Clause
#include "parse.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// The blanks that trim and split_year pass over: space, tab, carriage return, newline, form feed
// and vertical tab.
const char *const kBlanks = " \t\r\n\f\v";

std::string trim(const std::string &s) {
  size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string::npos) return "";
  size_t last = s.find_last_not_of(kBlanks);
  // Keeps what lies between the first and last non-blank: "  ab " has first 2 and last 3, giving
  // "ab".
  return s.substr(first, last - first + 1);
}

bool all_digits(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A line without the carriage return of a CRLF file.
bool next_line(std::istream &in, std::string *line) {
  if (!std::getline(in, *line)) return false;
  // Drops one trailing '\r', so CRLF and LF files give the same lines.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Reads "MM/DD<TAB>" at the start of line into month and day.
bool calendar_date(const std::string &line, int *month, int *day) {
  // The length check comes first so that line[5] is in range; "04/12\tMoon" passes, with exactly
  // two digits on each side of the slash.
  if (line.size() < 6 || line[2] != '/' || line[5] != '\t') return false;
  std::string mm = line.substr(0, 2), dd = line.substr(3, 2);
  if (!all_digits(mm) || !all_digits(dd)) return false;
  *month = std::atoi(mm.c_str());
  *day = std::atoi(dd.c_str());
  // With no year known, valid_date lets 29 February through.
  return valid_date(*month, *day);
}

// A calendar entry being gathered: its date and the trimmed parts of its
// first line and continuation lines.
struct pending_entry {
  // Whether month, day and text hold an entry that finish has not yet handed on; finish does
  // nothing while it is false.
  bool open = false;
  int month = 0, day = 0;
  std::string text;

  void add(const std::string &part) {
    std::string t = trim(part);
    if (t.empty()) return;
    // The parts are joined by one space, so a tab-indented continuation reads as part of the same
    // sentence.
    if (!text.empty()) text += ' ';
    text += t;
  }

  void finish(event_list *events, skip_counts *skipped) {
    if (!open) return;
    open = false;
    std::string year, rest;
    // "Moon landing, 1969" gives year "1969" and rest "Moon landing"; an entry with no trailing
    // year is only counted.
    if (split_year(text, &year, &rest))
      events->add(year, month, day, rest);
    else
      skipped->entries++;
    text.clear();
  }
};

}  // namespace

void event_list::add(std::string_view year, int month, int day, std::string_view text) {
  // The offset is taken before the append, so at points to the year and the text follows it; month
  // and day fit a byte because both callers check valid_date first.
  entries.push_back({bytes.size(), static_cast<std::uint32_t>(year.size()),
                     static_cast<std::uint32_t>(text.size()),
                     static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)});
  bytes.append(year);
  bytes.append(text);
}

bool valid_date(int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

bool split_year(const std::string &text, std::string *year, std::string *rest) {
  size_t end = text.find_last_not_of(kBlanks);
  if (end == std::string::npos) return false;
  size_t digits = 0;
  // The digits <= end bound stops before end - digits would go below zero.
  while (digits <= end && std::isdigit(static_cast<unsigned char>(text[end - digits])))
    digits++;
  // Fails on more than four digits, or when nothing is left before the digits where a comma could
  // stand.
  if (digits == 0 || digits > 4 || digits > end) return false;
  // For "Moon landing, 1969": end is 17 and digits is 4, so comma starts at 13 (a space), steps
  // back to the ',' at 12, and rest is "Moon landing".
  size_t comma = end - digits;
  while (comma > 0 && (text[comma] == ' ' || text[comma] == '\t')) comma--;
  if (text[comma] != ',') return false;
  *year = text.substr(end - digits + 1, digits);
  *rest = trim(text.substr(0, comma));
  return true;
}

void parse_calendar(std::istream &in, event_list *events,
                    skip_counts *skipped) {
  pending_entry entry;
  bool in_comment = false;
  std::string line;
  while (next_line(in, &line)) {
    std::string bare = trim(line);
    // A comment line first closes any open entry and is counted as skipped.
    if (in_comment || bare.compare(0, 2, "/*") == 0) {
      entry.finish(events, skipped);
      in_comment = bare.find("*/", in_comment ? 0 : 2) == std::string::npos;
      skipped->lines++;
      continue;
    }
    int month, day;
    // A tab-led line continues only an open entry; otherwise it fails the date check and is
    // counted below.
    if (!line.empty() && line[0] == '\t' && entry.open) {
      entry.add(line);
    } else if (calendar_date(line, &month, &day)) {
      entry.finish(events, skipped);
      entry.open = true;
      entry.month = month;
      entry.day = day;
      entry.add(line.substr(6));
    } else {
      entry.finish(events, skipped);
      // A blank line also ends an entry, but it is not counted as skipped.
      if (!bare.empty()) skipped->lines++;
    }
  }
  // Hands on the last entry when the input ends.
  entry.finish(events, skipped);
}

namespace {

// The fields of a TSV line, as views into it: the first four, and how
// many there are.
struct tsv_fields {
  std::array<std::string_view, 4> f;
  std::size_t count = 0;
};

tsv_fields split_tabs(std::string_view line) {
  tsv_fields fields;
  for (size_t start = 0;; fields.count++) {
    size_t tab = line.find('\t', start);
    // When no tab is left, tab - start is larger than the rest, so substr takes all of it; fields
    // after the fourth are counted but not kept.
    if (fields.count < fields.f.size()) fields.f[fields.count] = line.substr(start, tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // The loop counts one field per tab, so this adds the last one: "1969\t7\t20\tMoon" gives 4.
  fields.count++;
  return fields;
}

// A whole number of one or two digits, or -1.
int small_number(std::string_view s) {
  // "007" is refused, so the month and day checks fail on it.
  if (s.empty() || s.size() > 2) return -1;
  int n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Checks one TSV line's fields and appends the event; false with the reason.
bool add_tsv_event(const tsv_fields &fields, event_list *events, std::string *why) {
  if (fields.count != 4) {
    *why = "expected 4 tab-separated fields (year, month, day, text), found " +
           std::to_string(fields.count);
    return false;
  }
  const auto &f = fields.f;
  if (f[0].empty()) {
    *why = "empty year";
    return false;
  }
  int month = small_number(f[1]);
  if (month < 1 || month > 12) {
    *why = "month '" + std::string(f[1]) + "' is not 1 to 12";
    return false;
  }
  int day = small_number(f[2]);
  if (!valid_date(month, day)) {
    *why = "day '" + std::string(f[2]) + "' is not a day of month " + std::to_string(month);
    return false;
  }
  events->add(f[0], month, day, f[3]);
  return true;
}

}  // namespace

bool parse_tsv(std::istream &in, event_list *events,
               std::string *err) {
  std::string line;
  // Every line is numbered, skipped ones too, so the number in *err matches the file.
  for (long number = 1; next_line(in, &line); number++) {
    if (line.empty() || line[0] == '#') continue;
    // The header is passed over only as the first line; anywhere else it fails as a bad month.
    if (number == 1 && line == "year\tmonth\tday\ttext") continue;
    std::string why;
    if (!add_tsv_event(split_tabs(line), events, &why)) {
      *err = std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}
