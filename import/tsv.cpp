// SPDX-License-Identifier: BSD-2-Clause
#include "tsv.h"

#include <array>
#include <string_view>

#include "dates.h"
#include "failure.h"
#include "text_rules.h"

namespace {

// The fields of a TSV line, as views into it: the first four, and how
// many there are.
struct tsv_fields {
  std::array<std::string_view, 4> f;
  std::size_t count = 0;
};

tsv_fields split_tabs(std::string_view line) {
  tsv_fields fields;
  // count rises once per tab and the increment after the loop adds the last field, so "1\t2\t3\t4"
  // gives 4; fields past the fourth are counted but not kept, so the error can say how many there
  // were.
  for (size_t start = 0;; fields.count++) {
    size_t tab = line.find('\t', start);
    // At the last field tab is npos, and substr then keeps the rest of the line.
    if (fields.count < fields.f.size()) fields.f[fields.count] = line.substr(start, tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  fields.count++;
  return fields;
}

bool is_header(const std::string &line) {
  return same_ignoring_case(line, "year\tmonth\tday\ttext");
}

// Checks one TSV line's fields and appends the event; false with the reason.
bool add_tsv_event(const tsv_fields &fields, event_list *events, std::string *why) {
  if (fields.count != 4)
    return fail(why, "expected 4 tab-separated fields (year, month, day, text), found " +
                         std::to_string(fields.count));
  const auto &f = fields.f;
  if (is_blank_line(f[0])) return fail(why, "empty year");
  int month = small_number(f[1]);
  if (month < 1 || month > 12)
    return fail(why, "month '" + std::string(f[1]) + "' is not 1 to 12");
  int day = small_number(f[2]);
  if (!valid_date(month, day))
    return fail(why, "day '" + std::string(f[2]) + "' is not a day of month " +
                         std::to_string(month));
  events->add(f[0], month, day, f[3]);
  return true;
}

}  // namespace

bool looks_like_tsv(const std::string &line) {
  tsv_fields fields = split_tabs(line);
  // Checks only that month and day are one or two digits, not their range; add_tsv_event checks
  // that when the line is read.
  return fields.count == 4 && small_number(fields.f[1]) >= 0 && small_number(fields.f[2]) >= 0;
}

bool read_tsv(std::istream &in, const std::string &name, event_list *events,
              std::string *err) {
  std::string line;
  bool before_events = true;
  for (long number = 1; next_line(in, &line); number++) {
    if (number == 1) drop_byte_order_mark(&line);
    // The blank test comes first, so line[0] is never read on an empty line; blank and comment
    // lines are skipped before the header and NUL checks.
    if (is_blank_line(line) || line[0] == '#') continue;
    // A header is taken as such only as the first line that is neither blank nor a comment; later,
    // the same line fails as an event.
    if (before_events && is_header(line)) {
      before_events = false;
      continue;
    }
    before_events = false;
    if (!free_of_nul(line, name, number, err)) return false;
    std::string why;
    if (!add_tsv_event(split_tabs(line), events, &why)) return fail_at(err, name, number, why);
  }
  return true;
}
