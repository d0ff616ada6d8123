// SPDX-License-Identifier: BSD-2-Clause
#include "input_format.h"

#include <sys/stat.h>

#include <fstream>
#include <string_view>

#include "text_rules.h"

const char *const kFormatsRead = "BSD calendar, TSV, CSV, vCard and iCalendar files";

namespace {

struct format_name {
  std::string_view word;  // what --format takes
  input_format format;
};
const format_name kFormatNames[] = {{"tsv", input_format::tsv},
                                    {"csv", input_format::csv},
                                    {"calendar", input_format::calendar},
                                    {"vcard", input_format::vcard},
                                    {"icalendar", input_format::icalendar}};

struct name_ending {
  std::string_view ending;
  input_format format;
};
const name_ending kNameEndings[] = {{".tsv", input_format::tsv},     {".csv", input_format::csv},
                                    {".vcf", input_format::vcard},   {".vcard", input_format::vcard},
                                    {".ics", input_format::icalendar}, {".ical", input_format::icalendar}};

struct first_line {
  std::string_view line;
  input_format format;
};
const first_line kFirstLines[] = {{"BEGIN:VCARD", input_format::vcard},
                                  {"BEGIN:VCALENDAR", input_format::icalendar}};

// The first line of the regular file at path, without a byte order mark
// and blanks; empty for anything else. Nothing else is opened, so that a
// FIFO's bytes are left for its reader.
std::string first_line_of(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  std::ifstream in(path, std::ios::binary);
  std::string start(64, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  drop_byte_order_mark(&start);
  std::string_view text = trim(start);
  return std::string(trim(text.substr(0, text.find_first_of("\r\n"))));
}

}  // namespace

bool format_named(const std::string &word, input_format *format) {
  for (const format_name &name : kFormatNames)
    if (word == name.word) {
      *format = name.format;
      return true;
    }
  return false;
}

input_format format_of(const std::string &file) {
  if (file == "-") return input_format::tsv;
  for (const name_ending &name : kNameEndings)
    if (file.size() > name.ending.size() && ends_with_ignoring_case(file, name.ending))
      return name.format;
  std::string line = first_line_of(file);
  for (const first_line &first : kFirstLines)
    if (same_ignoring_case(line, first.line)) return first.format;
  return input_format::calendar;
}
