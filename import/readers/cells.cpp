// SPDX-License-Identifier: BSD-2-Clause
// A row is split once, as its lines come: a quoted cell that goes on past
// a line's end carries on with the next line, so that a cell of many
// lines costs no more than its bytes (the reader that split each line's
// row again took 17 s for a field of 200,000 lines).
#include "readers/cells.h"

#include <cctype>

#include "failure.h"

namespace {

// Where the first character at or after at stands that is not a blank
// (a space, or a tab where tabs do not separate cells).
std::size_t skip_blanks_but(std::string_view line, std::size_t at, char separator) {
  while (at < line.size() && (line[at] == ' ' || (line[at] == '\t' && separator != '\t'))) at++;
  return at;
}

// text with each doubled quote made one.
std::string undoubled(std::string_view text) {
  std::string once;
  once.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); at++) {
    once += text[at];
    if (text[at] == '"') at++;
  }
  return once;
}

// Where line starts in the reader's text.
std::size_t offset_of(const row_reader &reader, std::string_view line) {
  return static_cast<std::size_t>(line.data() - reader.lines.text.data());
}

// Whether line, the line last pulled, is free of NUL bytes; false with
// the error if not.
bool line_free_of_nul(const row_reader &reader, std::string_view line, std::string *err) {
  std::size_t start = offset_of(reader, line);
  if (reader.first_nul < start || reader.first_nul >= start + line.size()) return true;
  return free_of_nul(line, reader.name, reader.lines.number, err);
}

// A string of reader's to hold a cell of the current row; the first of
// the row when used is 0.
std::string *room_for_cell(row_reader *reader, std::size_t *used) {
  if (*used == reader->unquoted.size()) reader->unquoted.emplace_back();
  return &reader->unquoted[(*used)++];
}

// Reads the quoted cell whose opening quote is at (*line)[*at] into
// *cell, pulling the lines it goes on to into *line; sets *at past its
// closing quote. pulled_row::more where it goes on past the window,
// pulled_row::error with the error in *err.
pulled_row quoted_cell(row_reader *reader, long row_line, std::string_view *line, std::size_t *at,
                       std::size_t *used, std::string_view *cell, std::string *err) {
  std::size_t start = offset_of(*reader, *line) + *at + 1;
  bool doubled = false, spans = false;
  for (std::size_t from = *at + 1;;) {
    std::size_t quote = line->find('"', from);
    if (quote == std::string_view::npos) {
      if (!next_line(&reader->lines, line)) {
        if (reader->lines.more_to_come) return pulled_row::more;
        fail_at(err, reader->name, row_line, "a quoted field is not closed");
        return pulled_row::error;
      }
      if (!line_free_of_nul(*reader, *line, err)) return pulled_row::error;
      spans = true;
      from = 0;
      continue;
    }
    if (quote + 1 < line->size() && (*line)[quote + 1] == '"') {
      doubled = true;
      from = quote + 2;
      continue;
    }
    std::string_view raw =
        reader->lines.text.substr(start, offset_of(*reader, *line) + quote - start);
    *at = quote + 1;
    if (!doubled && !spans) {
      *cell = raw;
      return pulled_row::row;
    }
    std::string *held = room_for_cell(reader, used);
    *held = doubled ? undoubled(raw) : std::string(raw);
    if (spans) *held = one_line(*held);
    *cell = *held;
    return pulled_row::row;
  }
}

// Whether a cell of a line that a quote opens and text follows after its
// closing quote is taken as written, quotes and all: in a tab-separated
// file, where quotes were never more than text before spreadsheets wrote
// such files ("I have a dream" speech), so long as the quote closes on
// its own line; a comma-separated file follows RFC 4180.
bool keeps_quotes_as_written(char separator, std::string_view line,
                             std::string_view line_of_quote) {
  return separator == '\t' && line.data() == line_of_quote.data();
}

}  // namespace

void read_rows_of(row_reader *reader, std::string_view text, long lines_before, bool more_to_come) {
  reader->lines = line_reader();
  reader->lines.text = text;
  reader->lines.more_to_come = more_to_come;
  reader->lines.number = lines_before;
  reader->first_nul = text.find('\0');
  reader->row_at = 0;
  reader->lines_before = lines_before;
}

pulled_row next_row(row_reader *reader, cell_row *row, std::string *err) {
  reader->row_at = reader->lines.at;
  reader->lines_before = reader->lines.number;
  row->cells.clear();
  row->filled = 0;
  row->comment = false;
  std::string_view line;
  if (!next_line(&reader->lines, &line))
    return reader->lines.more_to_come ? pulled_row::more : pulled_row::end;
  row->line = reader->lines.number;
  if (!line_free_of_nul(*reader, line, err)) return pulled_row::error;
  char separator = reader->separator;
  std::size_t at = skip_blanks_but(line, 0, separator), used = 0;
  row->comment = at < line.size() && line[at] == '#';
  if (row->comment) return pulled_row::row;
  for (;;) {
    at = skip_blanks_but(line, at, separator);
    std::string_view cell;
    std::size_t end;
    bool as_written = true;
    if (at < line.size() && line[at] == '"') {
      std::string_view line_of_quote = line;
      std::size_t quote_at = at;
      pulled_row quoted = quoted_cell(reader, row->line, &line, &at, &used, &cell, err);
      if (quoted == pulled_row::more) row->cells.emplace_back();  // the cell begun
      if (quoted != pulled_row::row) return quoted;
      end = skip_blanks_but(line, at, separator);
      as_written = end < line.size() && line[end] != separator;
      if (as_written && !keeps_quotes_as_written(separator, line, line_of_quote)) {
        fail_at(
            err, reader->name, row->line,
            "text after a closing quote: quote the whole field and double the quotes inside it");
        return pulled_row::error;
      }
      if (as_written) at = quote_at;
    }
    if (as_written) {
      end = line.find(separator, at);
      if (end == std::string_view::npos) end = line.size();
      cell = trim(line.substr(at, end - at));
    }
    row->cells.push_back(cell);
    if (!cell.empty()) row->filled = row->cells.size();
    if (end >= line.size()) return pulled_row::row;
    at = end + 1;
  }
}

std::string separator_name(char separator) {
  switch (separator) {
    case ',':
      return "comma";
    case ';':
      return "semicolon";
    case '\t':
      return "tab";
    default:
      return std::string("'") + separator + "'";
  }
}

char separator_named(std::string_view word) {
  for (char separator : {',', ';', '\t'})
    if (word == separator_name(separator)) return separator;
  if (word.size() != 1) return '\0';
  unsigned char c = static_cast<unsigned char>(word[0]);
  bool usable = c == '\t' || (std::ispunct(c) && c != '"');
  return usable ? word[0] : '\0';
}
