// SPDX-License-Identifier: BSD-2-Clause
#include "input_format.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "calendar/calendar.h"
#include "readers/charset.h"
#include "readers/csv.h"
#include "readers/icalendar.h"
#include "readers/tsv.h"
#include "readers/vcard.h"
#include "readers/velkorn_database.h"
#include "text_rules.h"
#include "writing/file_kind.h"

namespace {

const input_format kFormats[] = {
    {"tsv", "TSV", "spreadsheets saved with tabs", {".tsv"}, "", read_tsv},
    {"csv", "CSV", "spreadsheets saved as CSV", {".csv"}, "", read_csv},
    {"calendar", "BSD calendar", "BSD calendar files", {}, "", read_calendar},
    {"vcard", "vCard", "address books (vCard)", {".vcf", ".vcard"}, "BEGIN:VCARD", read_vcard},
    {"icalendar",
     "iCalendar",
     "calendars (iCalendar)",
     {".ics", ".ical"},
     "BEGIN:VCALENDAR",
     read_icalendar},
    {"velkorn",
     "velkorn database",
     "velkorn's own databases",
     {},
     "",
     read_velkorn_database,
     kSqliteHeader},
};

// Standard input is read as TSV, and a file that neither its name nor
// its first line places as a BSD calendar file.
const input_format &kStandardInputFormat = kFormats[0];
const input_format &kAnyOtherFormat = kFormats[2];

// The first bytes of the regular file at path; empty for anything else.
// Nothing else is opened, so that a FIFO's bytes are left for its reader.
std::string start_of(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  std::ifstream in(path, std::ios::binary);
  std::string start(64, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start;
}

// The first line in start, without a byte order mark and blanks.
std::string first_line_in(std::string start) {
  drop_byte_order_mark(&start);
  std::string_view text = trim(start);
  return std::string(trim(text.substr(0, text.find_first_of("\r\n"))));
}

// The format whose first bytes start begins with, or null.
const input_format *format_by_first_bytes(std::string_view start) {
  for (const input_format &format : kFormats)
    if (!format.first_bytes.empty() &&
        start.substr(0, format.first_bytes.size()) == format.first_bytes)
      return &format;
  return nullptr;
}

bool ends_in(const std::string &file, const input_format &format) {
  for (std::string_view ending : format.endings)
    if (!ending.empty() && file.size() > ending.size() && ends_with_ignoring_case(file, ending))
      return true;
  return false;
}

// The words joined as a list: "a, b and c", with last between the last two.
template <typename Words>
std::string listed(const Words &words, const char *last) {
  std::string list;
  for (std::size_t i = 0; i < words.size(); i++)
    list += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + std::string(words[i]);
  return list;
}

// bytes as text, a NUL shown as \0: "SQLite format 3\0".
std::string shown_bytes(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  return shown;
}

// Where a file of the format is told by: "  .vcf .vcard, BEGIN:VCARD".
std::string told_by(const input_format &format) {
  std::string told;
  for (std::string_view ending : format.endings)
    if (!ending.empty()) told += (told.empty() ? "" : " ") + std::string(ending);
  for (std::string_view start : {format.first_line, format.first_bytes})
    if (!start.empty()) told += (told.empty() ? "" : ", ") + shown_bytes(start);
  return told.empty() ? "any other file" : told;
}

// text followed by blanks up to width columns.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

const input_format *format_named(std::string_view word) {
  for (const input_format &format : kFormats)
    if (word == format.name) return &format;
  return nullptr;
}

const input_format &format_of(const std::string &file, const input_format *forced) {
  if (file == "-") return forced != nullptr ? *forced : kStandardInputFormat;
  std::string start = start_of(file);
  if (const input_format *format = format_by_first_bytes(start)) return *format;
  if (forced != nullptr) return *forced;
  for (const input_format &format : kFormats)
    if (ends_in(file, format)) return format;
  // Text in UTF-16 is what Excel saves as "Unicode Text", tab-separated.
  if (starts_with_utf16_mark(start)) return kStandardInputFormat;
  std::string line = first_line_in(start);
  for (const input_format &format : kFormats)
    if (!format.first_line.empty() && same_ignoring_case(line, format.first_line)) return format;
  return kAnyOtherFormat;
}

std::string format_names() {
  std::vector<std::string_view> names;
  for (const input_format &format : kFormats) names.push_back(format.name);
  return listed(names, " or ");
}

std::string formats_in_words() {
  std::vector<std::string_view> words = {kAnyOtherFormat.in_words};
  for (const input_format &format : kFormats)
    if (&format != &kAnyOtherFormat) words.push_back(format.in_words);
  return listed(words, " and ") + " files";
}

std::string formats_usage() {
  std::size_t name_width = 0, told_width = 0;
  for (const input_format &format : kFormats) {
    name_width = std::max(name_width, format.name.size() + 2);
    told_width = std::max(told_width, told_by(format).size() + 2);
  }
  std::string standard(kStandardInputFormat.name);
  std::string usage =
      "Each FILE is read in the FORMAT that its first bytes (whatever --format\n"
      "says), its name's ending or its first line gives (a file in UTF-16 as " +
      standard + "),\nelse as " + std::string(kAnyOtherFormat.name) +
      "; a FILE of - is standard input, read as " + standard + ":\n";
  for (const input_format &format : kFormats)
    usage += "  " + padded(std::string(format.name), name_width) +
             padded(told_by(format), told_width) + std::string(format.holds) + "\n";
  return usage;
}
