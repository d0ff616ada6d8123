// SPDX-License-Identifier: BSD-2-Clause
#include "columns.h"

#include "dates.h"
#include "failure.h"
#include "text_rules.h"

namespace {

// The fields of one line: the first four, and how many there are.
struct column_fields {
  // Views into the caller's line, so they stay valid only while that line's bytes do; fields past
  // the fourth are counted but not kept.
  std::array<std::string_view, 4> f;
  std::size_t count = 0;
};

// The fields of a line of tab-separated values.
column_fields split_tabs(std::string_view line) {
  column_fields fields;
  for (std::size_t start = 0;; fields.count++) {
    std::size_t tab = line.find('\t', start);
    // On the last field tab is npos, and substr clamps the overlong length to the rest of the
    // line.
    if (fields.count < fields.f.size()) fields.f[fields.count] = line.substr(start, tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // The loop breaks before counting the last field: "1969\t7\t20\tMoon" leaves the loop at 3 and
  // ends with 4, and an empty line gives 1.
  fields.count++;
  return fields;
}

}  // namespace

bool looks_like_tsv(std::string_view line) {
  column_fields fields = split_tabs(line);
  // Only the field count, the month and the day are checked here; the year and the text may hold
  // anything.
  return fields.count == 4 && small_number(fields.f[1]) >= 0 && small_number(fields.f[2]) >= 0;
}

bool read_year_month_day(std::string_view year, std::string_view month, std::string_view day,
                         int *month_number, int *day_number, std::string *why) {
  if (is_blank_line(year)) return fail(why, "empty year");
  *month_number = small_number(month);
  if (*month_number < 1 || *month_number > 12)
    return fail(why, "month '" + shortened(month) + "' is not 1 to 12");
  *day_number = small_number(day);
  // No year is known here, so 29 February passes for every year.
  if (!valid_date(*month_number, *day_number))
    return fail(
        why, "day '" + shortened(day) + "' is not a day of month " + std::to_string(*month_number));
  return true;
}
