// SPDX-License-Identifier: BSD-2-Clause
#include "columns.h"

#include "dates.h"
#include "failure.h"
#include "text_rules.h"

column_fields split_tabs(std::string_view line) {
  column_fields fields;
  for (std::size_t start = 0;; fields.count++) {
    std::size_t tab = line.find('\t', start);
    if (fields.count < fields.f.size()) fields.f[fields.count] = line.substr(start, tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  fields.count++;
  return fields;
}

bool looks_like_tsv(std::string_view line) {
  column_fields fields = split_tabs(line);
  return fields.count == 4 && small_number(fields.f[1]) >= 0 && small_number(fields.f[2]) >= 0;
}

bool is_column_header(const column_fields &fields) {
  static const char *const kNames[] = {"year", "month", "day", "text"};
  if (fields.count != 4) return false;
  for (std::size_t i = 0; i < 4; i++)
    if (!same_ignoring_case(fields.f[i], kNames[i])) return false;
  return true;
}

bool add_columns(const column_fields &fields, const char *separated, event_list *events,
                 std::string *why) {
  if (fields.count != 4)
    return fail(why, std::string("expected 4 ") + separated +
                         " fields (year, month, day, text), found " + std::to_string(fields.count));
  const auto &f = fields.f;
  if (is_blank_line(f[0])) return fail(why, "empty year");
  int month = small_number(f[1]);
  if (month < 1 || month > 12) return fail(why, "month '" + std::string(f[1]) + "' is not 1 to 12");
  int day = small_number(f[2]);
  if (!valid_date(month, day))
    return fail(why,
                "day '" + std::string(f[2]) + "' is not a day of month " + std::to_string(month));
  events->add(f[0], month, day, f[3]);
  return true;
}
