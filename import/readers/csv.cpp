// SPDX-License-Identifier: BSD-2-Clause
// A reader of our own: libcsv (Debian's libcsv3) takes 0.21 s to parse a
// million rows with callbacks that do nothing, more than this whole
// reader or the TSV reader take to read them into events (0.18 s), and it
// counts no lines. Scanning for the next comma or quote with memchr, as
// the TSV reader scans for tabs, keeps CSV as fast as TSV.
#include "readers/csv.h"

#include <array>
#include <cstring>

#include "columns.h"
#include "failure.h"
#include "text_rules.h"

namespace {

// The fields of a row: views into the row, or into unquoted for a quoted
// field whose doubled quotes were undone.
struct csv_row {
  column_fields fields;
  std::array<std::string, 4> unquoted;
  std::size_t last_filled = 0;  // 1 + the index of the last field that is not empty
};

enum class split_result { done, open_quote, stray_quote };

// Reads the quoted field that starts at row[at], the opening quote, into
// *field; sets *at past the closing quote.
split_result quoted_field(std::string_view row, std::size_t *at, std::string *scratch,
                          std::string_view *field) {
  std::size_t start = *at + 1;
  std::size_t quote = row.find('"', start);
  if (quote == std::string_view::npos) return split_result::open_quote;
  if (quote + 1 >= row.size() || row[quote + 1] != '"') {
    *field = row.substr(start, quote - start);
    *at = quote + 1;
    return split_result::done;
  }
  scratch->assign(row.substr(start, quote + 1 - start));
  for (std::size_t from = quote + 2;; from = quote + 2) {
    quote = row.find('"', from);
    if (quote == std::string_view::npos) return split_result::open_quote;
    if (quote + 1 < row.size() && row[quote + 1] == '"') {
      scratch->append(row.substr(from, quote + 1 - from));
      continue;
    }
    scratch->append(row.substr(from, quote - from));
    *field = *scratch;
    *at = quote + 1;
    return split_result::done;
  }
}

// Splits row at its commas into r's fields; open_quote when a quoted field
// goes on past the end of row, stray_quote for text after a closing
// quote. A quote inside a field that is not quoted is kept as it is.
split_result split_row(std::string_view row, csv_row *r) {
  r->fields.count = 0;
  r->last_filled = 0;
  for (std::size_t at = 0;;) {
    at = skip_blanks(row, at);
    std::string_view field;
    std::size_t end;
    if (at < row.size() && row[at] == '"') {
      std::string scratch;
      std::string *into = r->fields.count < 4 ? &r->unquoted[r->fields.count] : &scratch;
      split_result quoted = quoted_field(row, &at, into, &field);
      if (quoted != split_result::done) return quoted;
      end = skip_blanks(row, at);
      if (end < row.size() && row[end] != ',') return split_result::stray_quote;
    } else {
      end = row.find(',', at);
      if (end == std::string_view::npos) end = row.size();
      field = row.substr(at, end - at);
      if (!field.empty() && is_blank(field.back())) field = trim(field);
    }
    if (r->fields.count < 4) r->fields.f[r->fields.count] = field;
    if (!field.empty()) r->last_filled = r->fields.count + 1;
    r->fields.count++;
    if (end >= row.size()) return split_result::done;
    at = end + 1;
  }
}

// Checks a row and appends its event, unless it is empty, a comment or
// the header; false with the reason. lines: the row spans lines.
bool add_row(csv_row *r, bool lines, bool *before_events, event_list *events, std::string *why) {
  column_fields &fields = r->fields;
  if (r->last_filled == 0 || (fields.f[0].size() > 0 && fields.f[0][0] == '#')) return true;
  // A spreadsheet writes empty cells up to its widest row's last column.
  if (fields.count > 4) fields.count = r->last_filled > 4 ? r->last_filled : 4;
  if (*before_events && is_column_header(fields)) {
    *before_events = false;
    return true;
  }
  *before_events = false;
  for (std::size_t i = 0; lines && i < 4 && i < fields.count; i++)
    if (fields.f[i].find('\n') != std::string_view::npos) {
      r->unquoted[i] = one_line(fields.f[i]);
      fields.f[i] = r->unquoted[i];
    }
  return add_columns(fields, "comma-separated", events, why);
}

}  // namespace

bool read_csv(const input &input, found_events *found, std::string *err) {
  const std::string &name = input.name;
  std::string line, row;  // row: the lines of a row that spans lines
  csv_row r;
  bool before_events = true;
  long row_start = 1;  // the line the row starts on
  for (long number = 1; next_line(input.in, &line); number++) {
    if (number == 1) drop_byte_order_mark(&line);
    if (row.empty()) {
      row_start = number;
    } else {
      row += '\n';  // a line break inside a quoted field
      row += line;
    }
    std::string_view whole = row.empty() ? line : row;
    split_result split = split_row(whole, &r);
    if (split == split_result::open_quote) {
      if (row.empty()) row = line;
      continue;
    }
    if (!free_of_nul(whole, name, row_start, err)) return false;
    std::string why;
    if (split == split_result::stray_quote)
      why = "text after a closing quote: quote the whole field and double the quotes inside it";
    if (!why.empty() || !add_row(&r, number > row_start, &before_events, &found->events, &why))
      return fail_at(err, name, row_start, why);
    row.clear();
  }
  if (!row.empty()) return fail_at(err, name, row_start, "a quoted field is not closed");
  return true;
}
