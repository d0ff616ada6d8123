// SPDX-License-Identifier: BSD-2-Clause
#include "readers/tsv.h"

#include <string_view>

#include "columns.h"
#include "failure.h"
#include "text_rules.h"

namespace {

column_fields split_tabs(std::string_view line) {
  column_fields fields;
  for (size_t start = 0;; fields.count++) {
    size_t tab = line.find('\t', start);
    if (fields.count < fields.f.size()) fields.f[fields.count] = line.substr(start, tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  fields.count++;
  return fields;
}

}  // namespace

bool looks_like_tsv(std::string_view line) {
  column_fields fields = split_tabs(line);
  return fields.count == 4 && small_number(fields.f[1]) >= 0 && small_number(fields.f[2]) >= 0;
}

bool read_tsv(std::istream &in, const std::string &name, event_list *events,
              std::string *err) {
  std::string line;
  bool before_events = true;
  for (long number = 1; next_line(in, &line); number++) {
    if (number == 1) drop_byte_order_mark(&line);
    if (is_blank_line(line) || line[0] == '#') continue;
    column_fields fields = split_tabs(line);
    if (before_events && is_column_header(fields)) {
      before_events = false;
      continue;
    }
    before_events = false;
    if (!free_of_nul(line, name, number, err)) return false;
    std::string why;
    if (!add_columns(fields, "tab-separated", events, &why)) return fail_at(err, name, number, why);
  }
  return true;
}
