// SPDX-License-Identifier: BSD-2-Clause
// A spreadsheet's header row: what the name of each column says it holds,
// in English, German, French, Spanish and Italian, and the layout of the
// rows that follows from it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// What a column holds.
enum class column_role {
  unknown,  // a name the importer does not know
  ignored,  // notes and comments
  year,
  month,
  day,
  date,       // a date in one cell
  text,       // the event's text
  full_name,  // a name as a whole
  first_name,
  middle_name,
  last_name,
  birthday,     // a person's birthday: "NAME born"
  anniversary,  // a wedding anniversary: "NAME married"
};

// The role that a header cell's name gives its column: the name is read in
// any case, with or without blanks, '_', '-' and '.' ("First name",
// "first_name", "FIRSTNAME").
column_role role_named(std::string_view name);

// Where, in the columns the event's text is joined from, the name goes.
inline constexpr int kTheName = -1;

// What the columns of a file's rows hold.
struct sheet_layout {
  // The columns' names, as the header writes them (shortened, for only
  // messages quote them).
  std::vector<std::string> names;
  bool headed = false;  // whether a header row gave them
  int year = -1, month = -1, day = -1, date = -1, birthday = -1, anniversary = -1;
  std::vector<int> full_names;  // columns of names as a whole
  std::vector<int> name_parts;  // first, middle and last names, in reading order
  // The columns the event's text is joined from, in order; kTheName where
  // the name stands among them.
  std::vector<int> text;
  // The columns whose names say nothing the importer reads, each name once.
  std::vector<std::string> unknown;
  std::unordered_set<std::string> unknown_names;
};

// The layout of a file without a header: year, month, day, text.
sheet_layout four_columns();

// Whether the cells of a file's first row are its header: they do not read
// as year, month, day and text, and name a column the importer knows, or
// are two or more of which none begins with a digit, as a year or a date
// would.
bool is_header(const std::vector<std::string_view> &cells);

// How many of cells name a column the importer knows (as a role other than
// unknown); or 4 where they read as year, month, day and text.
std::size_t known_columns(const std::vector<std::string_view> &cells);

// The layout that the header's cells give; false with the reason in *why
// where the header names no dates, or no text or name for them, or two
// columns for one thing.
bool layout_of(const std::vector<std::string_view> &header, sheet_layout *layout, std::string *why);

// How many columns a row of cells has against a layout of width columns:
// a spreadsheet writes empty cells up to its widest row's last column, so
// that cells past width count only up to the last that is not empty.
std::size_t row_width(std::size_t cells, std::size_t filled, std::size_t width);

// names as a list for people: "A", "A and B", "A, B and C"; past most
// names, the rest counted: "A, B and 3 more".
std::string names_in_words(const std::vector<std::string> &names, std::size_t most);
