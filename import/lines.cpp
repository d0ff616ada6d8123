// SPDX-License-Identifier: BSD-2-Clause
#include "lines.h"

namespace {
const char *const kBlanks = " \t\r\n\f\v";
}

bool next_line(std::istream &in, std::string *line) {
  if (!std::getline(in, *line)) return false;
  // getline stops at LF only, so one trailing CR is dropped for CRLF files; a CR elsewhere stays.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

void drop_byte_order_mark(std::string *line) {
  // A line shorter than three bytes compares unequal and is left as it is.
  if (line->compare(0, 3, "\xEF\xBB\xBF") == 0) line->erase(0, 3);
}

bool is_blank_line(std::string_view s) {
  return s.find_first_not_of(kBlanks) == std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // first was found, so last is found too: "  ab \n" gives 2 and 3, thus "ab".
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}
