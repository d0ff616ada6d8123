// SPDX-License-Identifier: BSD-2-Clause
#include "year.h"

#include <cctype>

#include "text_rules.h"

namespace {

struct era {
  std::string_view name;
  bool before_christ;
};

// Longer names first, so that "BCE" is not read as "BC" and an "E".
const era kEras[] = {{"B.C.E.", true}, {"BCE", true}, {"B.C.", true},  {"BC", true},
                     {"A.D.", false},  {"AD", false}, {"C.E.", false}, {"CE", false}};

bool is_digit(std::string_view s, std::size_t at) {
  return at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]));
}

// A comma between two digits, as in 45,000: part of a number.
bool in_number(std::string_view text, std::size_t comma) {
  return comma > 0 && is_digit(text, comma - 1) && is_digit(text, comma + 1);
}

// A year read in a text, and where it ends there.
struct year_reading {
  std::string year;
  std::size_t end;
};

// Calls want on each reading of a year at text[at] (one to four digits
// that no digit follows, then an optional blank and era: "1797 BC" reads
// with its era first, then as "1797") until want returns true; returns
// whether one did.
template <typename Want>
bool read_year_at(std::string_view text, std::size_t at, Want want) {
  std::size_t digits = 0;
  while (is_digit(text, at + digits)) digits++;
  if (digits == 0 || digits > 4) return false;
  std::string number(text.substr(at, digits));
  std::size_t after = at + digits;
  std::size_t era_at = after < text.size() && text[after] == ' ' ? after + 1 : after;
  for (const era &e : kEras)
    if (text.substr(era_at, e.name.size()) == e.name &&
        want(year_reading{e.before_christ ? number + " BC" : number, era_at + e.name.size()}))
      return true;
  return want(year_reading{number, after});
}

// Rule one: the text ends in a comma, blanks, the year and an optional period.
bool year_at_end(std::string_view text, std::string *year, std::string *rest) {
  std::size_t comma = text.rfind(',');
  if (comma == std::string_view::npos || in_number(text, comma)) return false;
  std::size_t at = skip_blanks(text, comma + 1);
  return read_year_at(text, at, [&](const year_reading &r) {
    std::string_view tail = text.substr(r.end);
    if (!tail.empty() && tail != ".") return false;
    *year = r.year;
    *rest = std::string(trim(text.substr(0, comma)));
    return true;
  });
}

// Rule two: the leftmost ", YEAR," inside the text.
bool year_inside(std::string_view text, std::string *year, std::string *rest) {
  for (std::size_t comma = text.find(','); comma != std::string_view::npos;
       comma = text.find(',', comma + 1)) {
    if (in_number(text, comma)) continue;
    std::size_t at = skip_blanks(text, comma + 1);
    bool found = read_year_at(text, at, [&](const year_reading &r) {
      std::size_t next = skip_blanks(text, r.end);
      if (next >= text.size() || text[next] != ',' || in_number(text, next)) return false;
      std::string_view before = trim(text.substr(0, comma));
      std::string_view after = trim(text.substr(next + 1));
      *year = r.year;
      *rest = std::string(before);
      if (!before.empty() && !after.empty()) *rest += ", ";
      *rest += after;
      return true;
    });
    if (found) return true;
  }
  return false;
}

}  // namespace

bool counts_back(std::string_view era) {
  for (const auto &[name, before_christ] : kEras)
    if (era == name) return before_christ;
  return false;
}

bool find_year(std::string_view text, std::string *year, std::string *rest) {
  text = trim(text);
  return year_at_end(text, year, rest) || year_inside(text, year, rest);
}
