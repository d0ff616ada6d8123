// SPDX-License-Identifier: BSD-2-Clause
#include "readers/header.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "columns.h"
#include "failure.h"
#include "text_rules.h"

namespace {

// One entry of kNames. role_named copies the entries into a map with emplace, which keeps the
// first entry for a name, so a name listed twice would keep its first role.
struct named_role {
  // A name not written in folded form can never match, because every header cell is folded before
  // lookup: "First Name" folds to "firstname" and "Prénom" to "prénom".
  const char *name;  // folded: lower case, no blanks, '_', '-' or '.'
  column_role role;
};

// The names of columns that people give them in English, German, French,
// Spanish and Italian, with and without accents.
const named_role kNames[] = {
    {"year", column_role::year},
    {"jahr", column_role::year},
    {"année", column_role::year},
    {"annee", column_role::year},
    {"año", column_role::year},
    {"anno", column_role::year},
    {"month", column_role::month},
    {"monat", column_role::month},
    {"mois", column_role::month},
    {"mes", column_role::month},
    {"mese", column_role::month},
    {"day", column_role::day},
    {"tag", column_role::day},
    {"jour", column_role::day},
    {"día", column_role::day},
    {"dia", column_role::day},
    {"giorno", column_role::day},
    {"date", column_role::date},
    {"eventdate", column_role::date},
    {"when", column_role::date},
    {"datum", column_role::date},
    {"wann", column_role::date},
    {"quand", column_role::date},
    {"fecha", column_role::date},
    {"cuándo", column_role::date},
    {"cuando", column_role::date},
    {"data", column_role::date},
    {"quando", column_role::date},
    {"text", column_role::text},
    {"event", column_role::text},
    {"description", column_role::text},
    {"what", column_role::text},
    {"title", column_role::text},
    {"summary", column_role::text},
    {"subject", column_role::text},
    {"occasion", column_role::text},
    {"ereignis", column_role::text},
    {"anlass", column_role::text},
    {"beschreibung", column_role::text},
    {"was", column_role::text},
    {"titel", column_role::text},
    {"betreff", column_role::text},
    {"texte", column_role::text},
    {"événement", column_role::text},
    {"evenement", column_role::text},
    {"quoi", column_role::text},
    {"titre", column_role::text},
    {"texto", column_role::text},
    {"evento", column_role::text},
    {"acontecimiento", column_role::text},
    {"descripción", column_role::text},
    {"descripcion", column_role::text},
    {"qué", column_role::text},
    {"título", column_role::text},
    {"titulo", column_role::text},
    {"testo", column_role::text},
    {"descrizione", column_role::text},
    {"cosa", column_role::text},
    {"titolo", column_role::text},
    {"occasione", column_role::text},
    {"name", column_role::full_name},
    {"fullname", column_role::full_name},
    {"displayname", column_role::full_name},
    {"who", column_role::full_name},
    {"person", column_role::full_name},
    {"wer", column_role::full_name},
    {"qui", column_role::full_name},
    {"personne", column_role::full_name},
    {"nomcomplet", column_role::full_name},
    {"quién", column_role::full_name},
    {"quien", column_role::full_name},
    {"persona", column_role::full_name},
    {"nombrecompleto", column_role::full_name},
    {"chi", column_role::full_name},
    {"nomecompleto", column_role::full_name},
    {"firstname", column_role::first_name},
    {"givenname", column_role::first_name},
    {"forename", column_role::first_name},
    {"vorname", column_role::first_name},
    {"prénom", column_role::first_name},
    {"prenom", column_role::first_name},
    {"nombre", column_role::first_name},
    {"nome", column_role::first_name},
    {"middlename", column_role::middle_name},
    {"additionalname", column_role::middle_name},
    {"zweitervorname", column_role::middle_name},
    {"secondnombre", column_role::middle_name},
    {"segundonombre", column_role::middle_name},
    {"secondonome", column_role::middle_name},
    {"lastname", column_role::last_name},
    {"surname", column_role::last_name},
    {"familyname", column_role::last_name},
    {"nachname", column_role::last_name},
    {"familienname", column_role::last_name},
    {"nom", column_role::last_name},
    {"nomdefamille", column_role::last_name},
    {"apellido", column_role::last_name},
    {"apellidos", column_role::last_name},
    {"cognome", column_role::last_name},
    {"birthday", column_role::birthday},
    {"birthdate", column_role::birthday},
    {"dateofbirth", column_role::birthday},
    {"born", column_role::birthday},
    {"geburtstag", column_role::birthday},
    {"geburtsdatum", column_role::birthday},
    {"geboren", column_role::birthday},
    {"anniversaire", column_role::birthday},
    {"datedenaissance", column_role::birthday},
    {"naissance", column_role::birthday},
    {"cumpleaños", column_role::birthday},
    {"cumpleanos", column_role::birthday},
    {"fechadenacimiento", column_role::birthday},
    {"nacimiento", column_role::birthday},
    {"compleanno", column_role::birthday},
    {"datadinascita", column_role::birthday},
    {"nascita", column_role::birthday},
    {"anniversary", column_role::anniversary},
    {"weddinganniversary", column_role::anniversary},
    {"weddingday", column_role::anniversary},
    {"wedding", column_role::anniversary},
    {"jahrestag", column_role::anniversary},
    {"hochzeitstag", column_role::anniversary},
    {"hochzeit", column_role::anniversary},
    {"anniversairedemariage", column_role::anniversary},
    {"mariage", column_role::anniversary},
    {"aniversario", column_role::anniversary},
    {"aniversariodeboda", column_role::anniversary},
    {"boda", column_role::anniversary},
    {"anniversario", column_role::anniversary},
    {"anniversariodimatrimonio", column_role::anniversary},
    {"matrimonio", column_role::anniversary},
    {"notes", column_role::ignored},
    {"note", column_role::ignored},
    {"comment", column_role::ignored},
    {"comments", column_role::ignored},
    {"remarks", column_role::ignored},
    {"notizen", column_role::ignored},
    {"notiz", column_role::ignored},
    {"anmerkung", column_role::ignored},
    {"anmerkungen", column_role::ignored},
    {"kommentar", column_role::ignored},
    {"bemerkung", column_role::ignored},
    {"bemerkungen", column_role::ignored},
    {"commentaire", column_role::ignored},
    {"commentaires", column_role::ignored},
    {"remarque", column_role::ignored},
    {"remarques", column_role::ignored},
    {"notas", column_role::ignored},
    {"nota", column_role::ignored},
    {"comentario", column_role::ignored},
    {"comentarios", column_role::ignored},
    {"observaciones", column_role::ignored},
    {"commento", column_role::ignored},
    {"commenti", column_role::ignored},
};

// name as kNames writes names: ASCII letters and the accented capitals of
// Latin-1 (À to Þ, in UTF-8) in lower case, without blanks, '_', '-' and
// '.'.
std::string folded(std::string_view name) {
  std::string fold;
  for (std::size_t i = 0; i < name.size(); i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Blanks and separators are dropped anywhere in the name, not only at its ends, so "date of
    // birth" and "date_of_birth" both give "dateofbirth".
    if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.') continue;
    fold += static_cast<char>(std::tolower(c));
    // 0xC3 begins the two-byte UTF-8 forms of À to ÿ, and it is appended as is on the line before.
    // A second byte from 0x80 to 0x9E is a capital, and adding 0x20 gives its small letter: "É"
    // (C3 89) becomes "é" (C3 A9). The second byte is consumed here, so it is never tested as a
    // blank. A 0xC3 at the very end is kept alone.
    if (c == 0xC3 && i + 1 < name.size()) {
      unsigned char next = static_cast<unsigned char>(name[++i]);
      bool capital = next >= 0x80 && next <= 0x9E && next != 0x97;  // 0x97: '×'
      fold += static_cast<char>(capital ? next + 0x20 : next);
    }
  }
  return fold;
}

// 1 + the index of the last of cells that is not empty; 0 if none.
std::size_t filled_of(const std::vector<std::string_view> &cells) {
  // Example: {"a", "", "b", "", ""} gives 3, and all-empty or no cells give 0.
  std::size_t filled = cells.size();
  while (filled > 0 && cells[filled - 1].empty()) filled--;
  return filled;
}

// Whether cells read as the four columns of a file without a header.
bool reads_as_four_columns(const std::vector<std::string_view> &cells) {
  int month, day;
  std::string why;
  // More than four cells pass only if every cell past the fourth is empty, since row_width then
  // returns 4. For example, {"2024","3","15","Trip",""} passes the width test but
  // {"2024","3","15","Trip","x"} gives 5 and fails. The month, day and reason that
  // read_year_month_day writes are thrown away; only whether it succeeds matters.
  return cells.size() >= 4 && row_width(cells.size(), filled_of(cells), 4) == 4 &&
         read_year_month_day(cells[0], cells[1], cells[2], &month, &day, &why);
}

// Whether a cell begins with a digit, as a year, a date or a number does.
bool begins_with_a_digit(const std::vector<std::string_view> &cells) {
  for (std::string_view cell : cells)
    if (!cell.empty() && std::isdigit(static_cast<unsigned char>(cell[0]))) return true;
  return false;
}

// What a column of role holds, in a message: "the date".
const char *held(column_role role) {
  // place_once calls this only with year, month, day, date, birthday or anniversary, so the
  // default answers for date.
  switch (role) {
    case column_role::year:
      return "the year";
    case column_role::month:
      return "the month";
    case column_role::day:
      return "the day";
    case column_role::birthday:
      return "birthdays";
    case column_role::anniversary:
      return "anniversaries";
    default:
      return "the date";
  }
}

// Sets *column to the index of the column named name, which has role,
// unless another column has it already: false with the reason.
bool place_once(int *column, int index, column_role role, const sheet_layout &layout,
                std::string *why) {
  // A column already placed is kept, and the later one is refused. Both indexes fall within names,
  // because layout_of names every column before placing any. Example: "Date" at 0 and "Datum" at 2
  // give: both "Date" and "Datum" hold the date: keep one of them.
  if (*column >= 0) {
    *why = "both \"" + layout.names[*column] + "\" and \"" + layout.names[index] + "\" hold " +
           held(role) + ": keep one of them";
    return false;
  }
  *column = index;
  return true;
}

// Places column index, whose role is role, in *layout; false with the
// reason where another column holds the same.
bool place_column(int index, column_role role, sheet_layout *layout, std::string *why) {
  switch (role) {
    case column_role::year:
      return place_once(&layout->year, index, role, *layout, why);
    case column_role::month:
      return place_once(&layout->month, index, role, *layout, why);
    case column_role::day:
      return place_once(&layout->day, index, role, *layout, why);
    case column_role::date:
      return place_once(&layout->date, index, role, *layout, why);
    case column_role::birthday:
      return place_once(&layout->birthday, index, role, *layout, why);
    case column_role::anniversary:
      return place_once(&layout->anniversary, index, role, *layout, why);
    case column_role::text:
      layout->text.push_back(index);
      return true;
    case column_role::full_name:
    case column_role::first_name:
    case column_role::middle_name:
    case column_role::last_name:
      // The first name column of either kind adds kTheName to text once, where that column stands
      // among the text columns. "Name,Event" gives text {kTheName, 1}, and "Event,Name" gives {0,
      // kTheName}.
      if (layout->full_names.empty() && layout->name_parts.empty())
        layout->text.push_back(kTheName);
      (role == column_role::full_name ? layout->full_names : layout->name_parts).push_back(index);
      return true;
    case column_role::ignored:
      return true;
    // Unknown breaks out of the switch and is collected below. It never fails the header.
    case column_role::unknown:
      break;
  }
  const std::string &name = layout->names[index];
  std::string named =
      name.empty() ? "column " + std::to_string(index + 1) + " (no name)" : "\"" + name + "\"";
  // The set drops a repeated name and the vector keeps first-seen order for messages. Two unnamed
  // columns stay distinct because their numbers differ.
  if (layout->unknown_names.insert(named).second) layout->unknown.push_back(named);
  return true;
}

// The name parts in reading order: first, middle, last names, each in
// the header's order.
void order_name_parts(const std::vector<std::string_view> &header, sheet_layout *layout) {
  // Each part's role is read again from its header cell. Three passes, one per role, keep header
  // order within a role, so "Last,First" gives name_parts {1, 0}.
  std::vector<int> ordered;
  for (column_role role :
       {column_role::first_name, column_role::middle_name, column_role::last_name})
    for (int index : layout->name_parts)
      if (role_named(header[index]) == role) ordered.push_back(index);
  layout->name_parts = ordered;
}

// Whether the layout says where every event's date, text and name come
// from; false with what is missing and what to do.
bool check_layout(const sheet_layout &layout, std::string *why) {
  // Quotes at most eight of the names, then counts the rest ("A, B, … and 3 more").
  const std::string found = " (the header has " + names_in_words(layout.names, 8) + ")";
  // Year, month and day are all or nothing. One or two of them is an error even if a Date column
  // exists.
  int year_month_day = (layout.year >= 0) + (layout.month >= 0) + (layout.day >= 0);
  if (year_month_day != 0 && year_month_day != 3)
    return fail(why,
                "a year, a month and a day need a column each: name them Year, Month and "
                "Day, or give the date in one column named Date" +
                    found);
  if (year_month_day == 3 && layout.date >= 0)
    return fail(why, "both \"" + layout.names[layout.date] +
                         "\" and Year, Month and Day hold the date: keep one of them");
  bool dated = year_month_day == 3 || layout.date >= 0;
  bool named = !layout.full_names.empty() || !layout.name_parts.empty();
  // Birthday or anniversary columns alone date their events, so a file of names and birthdays
  // needs neither Date nor text.
  if (!dated && layout.birthday < 0 && layout.anniversary < 0)
    return fail(why,
                "no column holds dates: name one Date, Birthday or Anniversary, or three "
                "Year, Month and Day" +
                    found);
  // kTheName counts as text, so a Name column satisfies this.
  if (dated && layout.text.empty())
    return fail(why,
                "no column holds the events' text: name one Event, Text or Description, "
                "or Name" +
                    found);
  // The error quotes the birthday column when there is one, else the anniversary column.
  if ((layout.birthday >= 0 || layout.anniversary >= 0) && !named)
    return fail(
        why, "\"" + layout.names[layout.birthday >= 0 ? layout.birthday : layout.anniversary] +
                 "\" needs a column of names: name one Name, or First Name and Last Name" + found);
  return true;
}

}  // namespace

column_role role_named(std::string_view name) {
  // Built once, at the first call, from kNames.
  static const std::unordered_map<std::string, column_role> kRoles = [] {
    std::unordered_map<std::string, column_role> roles;
    for (const named_role &named : kNames) roles.emplace(named.name, named.role);
    return roles;
  }();
  // A miss, an empty name included, gives unknown.
  auto found = kRoles.find(folded(name));
  return found == kRoles.end() ? column_role::unknown : found->second;
}

// headed stays false: the names come from kFourColumns, not from a header row.
sheet_layout four_columns() {
  sheet_layout layout;
  layout.names.assign(kFourColumns.begin(), kFourColumns.end());
  layout.year = 0;
  layout.month = 1;
  layout.day = 2;
  layout.text = {3};
  return layout;
}

bool is_header(const std::vector<std::string_view> &cells) {
  // A first row that reads as a year, month, day and text is data, whatever its cells hold.
  // Otherwise "Date,Event" is a header by its known names, and "Alpha,Beta" is one by having two
  // cells with no leading digit. A single unknown cell like "Alpha" is not a header.
  if (reads_as_four_columns(cells)) return false;
  return known_columns(cells) > 0 || (cells.size() >= 2 && !begins_with_a_digit(cells));
}

std::size_t known_columns(const std::vector<std::string_view> &cells) {
  // Returns 4 for such a row even where its cells name no known column. Otherwise ignored columns
  // such as Notes also count as known.
  if (reads_as_four_columns(cells)) return 4;
  std::size_t known = 0;
  for (std::string_view cell : cells)
    if (role_named(cell) != column_role::unknown) known++;
  return known;
}

// Replaces all of *layout, even when it returns false, with a partly placed layout.
bool layout_of(const std::vector<std::string_view> &header, sheet_layout *layout,
               std::string *why) {
  *layout = sheet_layout();
  layout->headed = true;
  // Trailing empty header cells, which spreadsheets pad rows with, are not columns. An empty cell
  // between names is one, and it is reported as "column N (no name)".
  std::size_t width = filled_of(header);
  for (std::size_t i = 0; i < width; i++) layout->names.push_back(shortened(header[i]));
  for (std::size_t i = 0; i < width; i++)
    if (!place_column(static_cast<int>(i), role_named(header[i]), layout, why)) return false;
  // Runs after every column is placed, since name_parts is complete only then.
  order_name_parts(header, layout);
  return check_layout(*layout, why);
}

std::size_t row_width(std::size_t cells, std::size_t filled, std::size_t width) {
  // Rows no wider than the layout keep their count. Wider rows count to their last filled cell but
  // never below width: with width 4, 6 cells with 5 filled give 5, and 6 cells with 3 filled give
  // 4.
  return cells > width ? std::max(width, filled) : cells;
}

std::string names_in_words(const std::vector<std::string> &names, std::size_t most) {
  std::size_t shown = names.size() > most ? most : names.size();
  std::size_t rest = names.size() - shown;
  std::string words;
  for (std::size_t i = 0; i < shown; i++)
    words += (i == 0 ? "" : i + 1 == shown && rest == 0 ? " and " : ", ") + names[i];
  if (rest > 0) words += " and " + std::to_string(rest) + " more";
  return words;
}
