// SPDX-License-Identifier: BSD-2-Clause
#include "text_rules.h"

#include <cctype>
#include <iterator>

#include "failure.h"

namespace {

const char *const kBlanks = " \t\r\n\f\v";

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

bool next_line(std::istream &in, std::string *line) {
  if (!std::getline(in, *line)) return false;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::string read_whole(std::istream &in) {
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void drop_byte_order_mark(std::string *line) {
  if (line->compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
    line->erase(0, kByteOrderMark.size());
}

bool is_blank_line(std::string_view s) {
  return s.find_first_not_of(kBlanks) == std::string_view::npos;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks(std::string_view s, std::size_t at) {
  while (at < s.size() && is_blank(s[at])) at++;
  return at;
}

std::string_view trim(std::string_view s) {
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::string one_line(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
  std::string joined;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = trim(text.substr(start, end - start));
    if (!piece.empty()) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    start = end + 1;
  }
  return joined;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (!same_letter(a[i], b[i])) return false;
  return true;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && same_ignoring_case(s.substr(0, head.size()), head);
}

bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && same_ignoring_case(s.substr(s.size() - tail.size()), tail);
}

int small_number(std::string_view s) {
  if (s.empty() || s.size() > 2) return -1;
  int n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool free_of_nul(std::string_view line, const std::string &file, long number, std::string *err) {
  if (line.find('\0') == std::string_view::npos) return true;
  return fail_at(err, file, number, "contains a NUL byte");
}
