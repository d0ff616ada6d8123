// SPDX-License-Identifier: BSD-2-Clause
// The file is read a mebibyte at a time into a window, not whole: held
// whole, a million rows (75 MB) took 169 MB at the peak instead of 112 MB,
// and 9% more time.
#include "readers/spreadsheet.h"

#include <algorithm>
#include <utility>

#include "columns.h"
#include "failure.h"
#include "readers/cell_date.h"
#include "readers/cells.h"
#include "readers/charset.h"
#include "readers/header.h"
#include "readers/separator.h"
#include "text_rules.h"

namespace {

// What reading one file keeps from row to row.
struct sheet {
  char separator = ',';
  sheet_layout layout = four_columns();
  slashed_dates slashed;
  std::string name, text;  // the row's name and an event's text, their room kept
};

// How many of a layout's columns a message lists.
constexpr std::size_t kNamesListed = 8;

// "expected 3 semicolon-separated fields (Datum, Anlass, Person), found 2".
std::string width_fault(const sheet &s, std::size_t found) {
  const std::vector<std::string> &names = s.layout.names;
  std::string listed;
  for (std::size_t i = 0; i < names.size() && i < kNamesListed; i++)
    listed += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kNamesListed) listed += ", ...";
  return "expected " + std::to_string(names.size()) + " " + separator_name(s.separator) +
         "-separated fields (" + listed + "), found " + std::to_string(found);
}

// Puts the column and the cell before the reason a cell gave: "Datum
// '31.02.1950' is not a date: ..."; returns false.
bool cell_fault(const std::string &column, std::string_view cell, std::string *why) {
  *why = column + " '" + shortened(cell) + "' " + *why;
  return false;
}

// Appends cell, trimmed, to *text, after a blank where text holds some.
void append_part(std::string *text, std::string_view cell) {
  cell = trim(cell);
  if (cell.empty()) return;
  if (!text->empty()) *text += ' ';
  text->append(cell);
}

// Reads the row's name into s->name: its full names, else its first,
// middle and last names, joined by blanks.
void read_name(const cell_row &row, sheet *s) {
  s->name.clear();
  for (int column : s->layout.full_names) append_part(&s->name, row.cells[column]);
  if (!s->name.empty()) return;
  for (int column : s->layout.name_parts) append_part(&s->name, row.cells[column]);
}

// The text of the row's event: its text and name in their order, joined
// by blanks in s->text; a text of one column is that column's cell.
std::string_view read_text(const cell_row &row, sheet *s) {
  auto part = [&](int column) {
    return column == kTheName ? std::string_view(s->name) : row.cells[column];
  };
  if (s->layout.text.size() == 1) return trim(part(s->layout.text[0]));
  s->text.clear();
  for (int column : s->layout.text) append_part(&s->text, part(column));
  return s->text;
}

// Adds the event of text on a date read from the cell of column at line;
// a slashed date whose order the file has not told yet waits for it.
bool add_on_date(const cell_date &date, std::string_view cell, int column, long line,
                 std::string_view text, sheet *s, found_events *found, std::string *why) {
  int month = date.month, day = date.day;
  if (date.form == cell_date::form::slashed) {
    bool waits = false;
    if (!place_slashed(date, cell, line, &s->slashed, &month, &day, &waits, why))
      return cell_fault(s->layout.names[column], cell, why);
    if (waits) s->slashed.waiting.push_back(found->events.size());
  }
  found->events.add(std::to_string(date.year), month, day, text);
  return true;
}

// Whether the row is about a person's dates alone: a birthday or an
// anniversary, and no text of an event of its own.
bool holds_only_a_person_date(const cell_row &row, const sheet_layout &layout) {
  for (int column : layout.text)
    if (column != kTheName && !trim(row.cells[column]).empty()) return false;
  for (int column : {layout.birthday, layout.anniversary})
    if (column >= 0 && !trim(row.cells[column]).empty()) return true;
  return false;
}

// Adds the event of a row's date, or its year, month and day.
bool add_dated_event(const cell_row &row, sheet *s, found_events *found, std::string *why) {
  std::string_view text = read_text(row, s);
  const sheet_layout &layout = s->layout;
  if (layout.date < 0) {
    int month, day;
    if (!read_year_month_day(row.cells[layout.year], row.cells[layout.month], row.cells[layout.day],
                             &month, &day, why))
      return false;
    found->events.add(trim(row.cells[layout.year]), month, day, text);
    return true;
  }
  std::string_view cell = row.cells[layout.date];
  cell_date date;
  if (!read_cell_date(cell, &date, why)) return cell_fault(layout.names[layout.date], cell, why);
  switch (date.form) {
    case cell_date::form::empty:
      if (holds_only_a_person_date(row, layout)) return true;
      return fail(why, "empty " + layout.names[layout.date] + ": an event needs its date");
    case cell_date::form::no_year:
      found->skipped.no_year++;
      return true;
    default:
      return add_on_date(date, cell, layout.date, row.line, text, s, found, why);
  }
}

// Adds the event "NAME what" of the date in the row's column, if any.
bool add_person_event(const cell_row &row, int column, const char *what, sheet *s,
                      found_events *found, std::string *why) {
  if (column < 0) return true;
  std::string_view cell = row.cells[column];
  cell_date date;
  if (!read_cell_date(cell, &date, why)) return cell_fault(s->layout.names[column], cell, why);
  if (date.form == cell_date::form::empty) return true;
  if (date.form == cell_date::form::no_year) {
    found->skipped.no_year++;
    return true;
  }
  if (s->name.empty()) {
    found->skipped.nameless++;
    return true;
  }
  s->text = s->name + " " + what;
  return add_on_date(date, cell, column, row.line, s->text, s, found, why);
}

// Checks a row against the layout and adds its events; false with the
// reason.
bool add_row(const cell_row &row, sheet *s, found_events *found, std::string *why) {
  const sheet_layout &layout = s->layout;
  std::size_t width = row_width(row.cells.size(), row.filled, layout.names.size());
  if (width != layout.names.size()) return fail(why, width_fault(*s, width));
  read_name(row, s);
  if ((layout.date >= 0 || layout.year >= 0) && !add_dated_event(row, s, found, why)) return false;
  return add_person_event(row, layout.birthday, "born", s, found, why) &&
         add_person_event(row, layout.anniversary, "married", s, found, why);
}

// How much text is read at a time, at the least.
constexpr std::size_t kWindow = 1 << 20;

// Reads the start of the file's text into *window, enough to find its
// separator by.
bool read_start(utf8_reader *source, std::string *window, std::string *err) {
  while (!source->ended && separator_sample(*window) == 0)
    if (!read_utf8(source, std::max(window->size(), kWindow), 0, window, err)) return false;
  return true;
}

// Drops the rows read from *window and reads more text after the row
// being read, at least as much again, so that a row of any length is
// read again no more than a few times.
bool read_on(utf8_reader *source, row_reader *rows, std::string *window, std::string *err) {
  window->erase(0, rows->row_at);
  long lines_before = rows->lines_before;
  if (!read_utf8(source, std::max(window->size(), kWindow), lines_before, window, err))
    return false;
  read_rows_of(rows, *window, lines_before, !source->ended);
  return true;
}

// Reads the rows, the first of them perhaps the header, into found.
bool read_rows(utf8_reader *source, std::string *window, row_reader *rows, sheet *s,
               found_events *found, std::string *err) {
  cell_row row;
  for (bool first = true;;) {
    pulled_row p = next_row(rows, &row, err);
    if (p == pulled_row::more && !read_on(source, rows, window, err)) return false;
    if (p == pulled_row::more) continue;
    if (p != pulled_row::row) return p == pulled_row::end;
    if (row.comment || row.filled == 0) continue;
    std::string why;
    if (std::exchange(first, false) && is_header(row.cells)) {
      if (!layout_of(row.cells, &s->layout, &why)) return fail_at(err, rows->name, row.line, why);
      continue;
    }
    if (!add_row(row, s, found, &why)) return fail_at(err, rows->name, row.line, why);
  }
}

// Gives the slashed dates that waited the order the file told; false with
// the error where it told none.
bool place_waiting(const sheet &s, const std::string &name, event_list *events, std::string *err) {
  std::string untold = untold_order(s.slashed);
  if (!untold.empty()) return fail_at(err, name, s.slashed.first_waiting_at, untold);
  if (swap_waiting(s.slashed))
    for (std::size_t i : s.slashed.waiting)
      std::swap(events->entries[i].month, events->entries[i].day);
  return true;
}

}  // namespace

bool read_spreadsheet(const input &input, std::string_view separators, found_events *found,
                      std::string *err) {
  const std::string &name = input.name;
  const reader_options &options = input.options;
  utf8_reader source(input.in, options.charset, name);
  std::string window;
  if (!read_start(&source, &window, err)) return false;
  sheet s;
  s.separator = options.separator != '\0' ? options.separator
                                          : find_separator(window, separators, source.ended);
  s.slashed.given = options.date_order != '\0';
  if (s.slashed.given)
    s.slashed.order = options.date_order == 'd' ? date_order::day_first : date_order::month_first;
  row_reader rows(s.separator, name);
  read_rows_of(&rows, window, 0, !source.ended);
  if (!read_rows(&source, &window, &rows, &s, found, err) ||
      !place_waiting(s, name, &found->events, err))
    return false;
  if (source.guessed != nullptr)
    found->notes.push_back("read " + name + " as " + source.guessed +
                           ", as it is not UTF-8 (--charset names another)");
  if (!s.layout.unknown.empty())
    found->notes.push_back(std::string(s.layout.unknown.size() == 1
                                           ? "ignored the unknown column "
                                           : "ignored the unknown columns ") +
                           names_in_words(s.layout.unknown, 10) + " of " + name);
  return true;
}
