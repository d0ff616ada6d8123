// SPDX-License-Identifier: BSD-2-Clause
// The rows of a spreadsheet saved as text, and their cells: separated by
// a comma, a semicolon or a tab, and quoted as RFC 4180 quotes them.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "text_rules.h"

// One row: its cells, and the line it starts on.
struct cell_row {
  std::vector<std::string_view> cells;
  long line = 0;
  std::size_t filled = 0;  // 1 + the index of its last cell that is not empty
  bool comment = false;    // a line that begins with '#', whose cells are not read
};

// The rows of a text, or of a window on it, pulled one at a time.
struct row_reader {
  row_reader(char separator, const std::string &name) : separator(separator), name(name) {}
  line_reader lines;
  char separator;
  const std::string &name;  // the file's name, for "NAME:LINE: reason"
  // Where the text's first NUL byte is, or npos: found once, so that no
  // line needs searching for one.
  std::size_t first_nul = std::string_view::npos;
  // Where the row being pulled starts in the text, and the number of the
  // line before it.
  std::size_t row_at = 0;
  long lines_before = 0;
  // The cells that differ from their text in the file: quoted cells with
  // doubled quotes or line breaks inside. Kept from row to row, so that
  // their room is allocated once; a deque, so that a row's cells stay in
  // place while more are added.
  std::deque<std::string> unquoted;
};

// Sets the text that reader pulls rows from: a window on the file whose
// first line is line lines_before + 1, and more_to_come where the window
// does not reach the end of the file.
void read_rows_of(row_reader *reader, std::string_view text, long lines_before, bool more_to_come);

// What pulling a row gave.
enum class pulled_row { row, end, more, error };

// Pulls the next row into *row. A cell may be quoted, and then holds the
// separator, doubled quotes and line breaks (LF, CRLF, CR), which become a
// blank; a quote inside a cell that is not quoted is kept as it is, and
// blanks around a cell that is not quoted are dropped. A line whose first
// character is '#' is a comment, pulled as a row of no cells. Returns
// pulled_row::more where the row goes on past a window that more text
// follows, with the cells it began in *row: read_rows_of must then be
// given a window that starts at reader->row_at; and pulled_row::error with "NAME:LINE: reason" in
// *err for a line with a NUL byte, text after a closing quote, or a quoted cell not closed.
pulled_row next_row(row_reader *reader, cell_row *row, std::string *err);

// The name of the separator in messages: "comma", "semicolon", "tab" or
// the character in quotes.
std::string separator_name(char separator);

// The separator that word names: "comma", "semicolon", "tab", or one
// character that is no letter, digit, blank, quote or line end (",", ";",
// "|", a tab); '\0' for any other word.
char separator_named(std::string_view word);
