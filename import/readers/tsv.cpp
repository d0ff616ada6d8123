// SPDX-License-Identifier: BSD-2-Clause
#include "readers/tsv.h"

#include "columns.h"
#include "failure.h"
#include "text_rules.h"

bool read_tsv(const input &input, found_events *found, std::string *err) {
  std::string line;
  bool before_events = true;
  for (long number = 1; next_line(input.in, &line); number++) {
    if (number == 1) drop_byte_order_mark(&line);
    if (is_blank_line(line) || line[0] == '#') continue;
    column_fields fields = split_tabs(line);
    if (before_events && is_column_header(fields)) {
      before_events = false;
      continue;
    }
    before_events = false;
    if (!free_of_nul(line, input.name, number, err)) return false;
    std::string why;
    if (!add_columns(fields, "tab-separated", &found->events, &why))
      return fail_at(err, input.name, number, why);
  }
  return true;
}
