// SPDX-License-Identifier: BSD-2-Clause
#include "readers/header.h"

#include <gtest/gtest.h>

namespace {

// Turns each role into the word the tables expect, so that a mismatch shows as readable text in
// EXPECT_STREQ.
const char *role_word(column_role role) {
  switch (role) {
    case column_role::unknown:
      return "unknown";
    case column_role::ignored:
      return "ignored";
    case column_role::year:
      return "year";
    case column_role::month:
      return "month";
    case column_role::day:
      return "day";
    case column_role::date:
      return "date";
    case column_role::text:
      return "text";
    case column_role::full_name:
      return "full name";
    case column_role::first_name:
      return "first name";
    case column_role::middle_name:
      return "middle name";
    case column_role::last_name:
      return "last name";
    case column_role::birthday:
      return "birthday";
    case column_role::anniversary:
      return "anniversary";
  }
  // Reached only by a value outside the listed enumerators.
  return "";
}

// The cases show matching that ignores letter case, accented capitals included, and surrounding
// spaces. They also accept an unaccented form and a space, underscore, hyphen or nothing between
// words. Near misses such as "Years" or "Yea", and the empty string, stay unknown, so the whole
// name must match.
TEST(RoleNamed, KnowsNamesInFiveLanguagesInAnyCase) {
  struct {
    const char *name;
    const char *role;
  } cases[] = {
      {"Year", "year"},
      {"JAHR", "year"},
      {"Année", "year"},
      {"ANNÉE", "year"},
      {"annee", "year"},
      {"Año", "year"},
      {"AÑO", "year"},
      {"Anno", "year"},
      {"Month", "month"},
      {"Monat", "month"},
      {"Mois", "month"},
      {"Mes", "month"},
      {"Mese", "month"},
      {"Day", "day"},
      {"Tag", "day"},
      {"Jour", "day"},
      {"Día", "day"},
      {"Giorno", "day"},
      {"Date", "date"},
      {"Datum", "date"},
      {"Fecha", "date"},
      {"Data", "date"},
      {"When", "date"},
      {"Event", "text"},
      {"Text", "text"},
      {"Description", "text"},
      {"What", "text"},
      {"Anlass", "text"},
      {"Ereignis", "text"},
      {"Événement", "text"},
      {"Descripción", "text"},
      {"Evento", "text"},
      {"Descrizione", "text"},
      {"Name", "full name"},
      {"Who", "full name"},
      {"Person", "full name"},
      {"Wer", "full name"},
      {"Quién", "full name"},
      {"First Name", "first name"},
      {"first_name", "first name"},
      {"FIRSTNAME", "first name"},
      {"Given Name", "first name"},
      {"Vorname", "first name"},
      {"Prénom", "first name"},
      {"Nombre", "first name"},
      {"Middle Name", "middle name"},
      {"Last Name", "last name"},
      {"Surname", "last name"},
      {"Nachname", "last name"},
      {"Nom", "last name"},
      {"Apellidos", "last name"},
      {"Cognome", "last name"},
      {"Birthday", "birthday"},
      {"Date of birth", "birthday"},
      {"Birth-Date", "birthday"},
      {"Geburtstag", "birthday"},
      {"Anniversaire", "birthday"},
      {"Cumpleaños", "birthday"},
      {"Compleanno", "birthday"},
      {"Anniversary", "anniversary"},
      {"Wedding anniversary", "anniversary"},
      {"Hochzeitstag", "anniversary"},
      {"Aniversario", "anniversary"},
      {"Notes", "ignored"},
      {"Notizen", "ignored"},
      {"Kommentar", "ignored"},
      {"Remarques", "ignored"},
      {"Notas", "ignored"},
      {"Commenti", "ignored"},
      {"  Year  ", "year"},
      {"E-mail", "unknown"},
      {"Phone", "unknown"},
      {"", "unknown"},
      {"Years", "unknown"},
      {"Yea", "unknown"},
  };
  for (const auto &c : cases) EXPECT_STREQ(role_word(role_named(c.name)), c.role) << c.name;
}

// By these cases, a row counts as data when any cell begins with a digit, even beside a known
// name. A lone cell counts as a header only if its name is known. Digits later in a cell, as in
// "Q2", still allow a header.
TEST(IsHeader, TellsAHeaderFromARowOfData) {
  struct {
    const char *name;
    std::vector<std::string_view> cells;
    bool header;
  } cases[] = {
      {"the four names", {"year", "month", "day", "text"}, true},
      {"known names", {"Datum", "Anlass"}, true},
      {"unknown names without digits", {"Foo", "Bar"}, true},
      {"an event", {"1969", "7", "20", "Moon"}, false},
      {"an event whose text is a column's name", {"1969", "7", "20", "Event"}, false},
      {"an event with a bad month", {"1969", "Jul", "20", "x"}, false},
      {"unknown names that hold digits", {"Column 1", "Q2"}, true},
      {"a cell that begins with a digit", {"x", "2nd"}, false},
      {"one cell of no known name", {"BEGIN:VCARD"}, false},
      {"one cell of a known name", {"Birthday"}, true},
  };
  for (const auto &c : cases) EXPECT_EQ(is_header(c.cells), c.header) << c.name;
}

// Up to most names are all listed, with the last two joined by "and". Beyond that, the first most
// are listed and the rest only counted: five names with most 3 give "A, B, C and 2 more".
TEST(NamesInWords, ListsAndCountsTheRest) {
  struct {
    std::vector<std::string> names;
    std::size_t most;
    const char *words;
  } cases[] = {
      {{"A"}, 3, "A"},
      {{"A", "B"}, 3, "A and B"},
      {{"A", "B", "C"}, 3, "A, B and C"},
      {{"A", "B", "C", "D", "E"}, 3, "A, B, C and 2 more"},
  };
  // Streaming the expected words labels which case failed.
  for (const auto &c : cases) EXPECT_EQ(names_in_words(c.names, c.most), c.words) << c.words;
}

}  // namespace
