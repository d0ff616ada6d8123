// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/calendar.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "calendar/preprocessor.h"
#include "columns.h"
#include "dates.h"
#include "failure.h"
#include "text_rules.h"
#include "year.h"

namespace {

const char *const kMonths[] = {"january",   "february", "march",    "april",
                               "may",       "june",     "july",     "august",
                               "september", "october",  "november", "december"};

// The month (1-12) that word names in English, in full or shortened to
// three letters or more ("Jun", "June", "Sept"), in any case; or 0.
int month_named(std::string_view word) {
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; m++)
    if (starts_with_ignoring_case(kMonths[m], word)) return m + 1;
  return 0;
}

// Whether word names what calendar(1) computes anew each year: a weekday
// rule ("SunFirst", "Thursday"), a season or a moon phase.
bool names_moving_day(std::string_view word) {
  for (std::string_view day : {"sun", "mon", "tue", "wed", "thu", "fri", "sat"})
    if (starts_with_ignoring_case(word, day)) return true;
  for (std::string_view event : {"newmoon", "fullmoon", "marequinox", "sepequinox", "junsolstice",
                                 "decsolstice", "chinesenewyear"})
    if (word.size() == event.size() && starts_with_ignoring_case(word, event)) return true;
  return false;
}

// The parts of a date field: numbers, words, stars; blanks, '/' and '.'
// only separate them.
struct date_token {
  char kind;  // 'n' number, 'w' word, '*' star
  std::string_view text;
};

// Splits field into tokens; false if it holds anything else ('+', '-', ...).
bool tokenize(std::string_view field, std::vector<date_token> *tokens) {
  for (std::size_t i = 0; i < field.size();) {
    unsigned char c = field[i];
    std::size_t start = i;
    if (c == ' ' || c == '/' || c == '.') {
      i++;
    } else if (c == '*') {
      tokens->push_back({'*', field.substr(i++, 1)});
    } else if (std::isdigit(c) || std::isalpha(c)) {
      bool digit = std::isdigit(c);
      while (i < field.size() && (digit ? std::isdigit(static_cast<unsigned char>(field[i]))
                                        : std::isalpha(static_cast<unsigned char>(field[i]))))
        i++;
      tokens->push_back({digit ? 'n' : 'w', field.substr(start, i - start)});
    } else {
      return false;
    }
  }
  return true;
}

calendar_date fixed_date(int month, int day) {
  calendar_date date;
  if (month == 0 ? day >= 1 && day <= 31 : valid_date(month, day)) {
    date.kind = calendar_date::fixed;
    date.month = month;
    date.day = day;
  }
  return date;
}

// Reads the fixed forms of a date from its tokens.
calendar_date fixed_date(const std::vector<date_token> &t) {
  std::string pattern;
  for (const date_token &token : t) pattern += token.kind;
  if (pattern == "nn") {
    int month = small_number(t[0].text), day = small_number(t[1].text);
    // Two numbers are month and day, unless only the other way round fits.
    if (month > 12 && day >= 1 && day <= 12) std::swap(month, day);
    return month >= 1 ? fixed_date(month, day) : calendar_date{};
  }
  if (pattern == "wn" && month_named(t[0].text))
    return fixed_date(month_named(t[0].text), small_number(t[1].text));
  if (pattern == "nw" && month_named(t[1].text))
    return fixed_date(month_named(t[1].text), small_number(t[0].text));
  if (pattern == "w" && month_named(t[0].text)) return fixed_date(month_named(t[0].text), 1);
  if (pattern == "n" && small_number(t[0].text) >= 1) return fixed_date(small_number(t[0].text), 1);
  if (pattern == "*n") return fixed_date(0, small_number(t[1].text));
  return {};
}

}  // namespace

calendar_date read_date(std::string_view field, const std::vector<std::string> &easter_names) {
  field = trim(field);
  calendar_date moving;
  moving.kind = calendar_date::variable;
  if (field.empty()) return {};
  if (field.back() == '*') return moving;
  std::vector<date_token> tokens;
  if (tokenize(field, &tokens)) {
    calendar_date date = fixed_date(tokens);
    if (date.kind == calendar_date::fixed) return date;
  }
  for (std::string_view name : {"easter", "paskha"})
    if (starts_with_ignoring_case(field, name)) return moving;
  for (const std::string &name : easter_names)
    if (!name.empty() && starts_with_ignoring_case(field, name)) return moving;
  // Weekday rules such as "May Sun+2" hold signs; look at their words.
  std::string words(field);
  for (char &c : words)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = ' ';
  tokens.clear();
  tokenize(words, &tokens);
  for (const date_token &token : tokens)
    if (token.kind == 'w' && names_moving_day(token.text)) return moving;
  return {};
}

namespace {

// The state of one read_calendar: what it has read and the entry it is
// gathering.
struct calendar_reader {
  event_list *events;
  skipped_counts *counts;
  // The names that the latest Easter=NAME and Paskha=NAME lines gave: as in
  // calendar(1), a later line replaces the name an earlier one gave.
  std::vector<std::string> easter_names{"", ""};
  long dated_lines = 0;
  long tsv_lines = 0;
  enum { no_entry, gathering, passing } state = no_entry;
  calendar_date date;
  std::string text;
};

// Ends the entry being gathered: stored if it has a year, else counted.
void finish_entry(calendar_reader *r) {
  if (r->state == calendar_reader::gathering) {
    std::string year, rest;
    if (!find_year(r->text, &year, &rest)) {
      r->counts->no_year++;
    } else {
      for (int month = 1; month <= 12; month++)
        if (r->date.month == month || (r->date.month == 0 && valid_date(month, r->date.day)))
          r->events->add(year, month, r->date.day, rest);
    }
  }
  r->state = calendar_reader::no_entry;
  r->text.clear();
}

void add_part(calendar_reader *r, std::string_view part) {
  part = trim(part);
  if (part.empty()) return;
  if (!r->text.empty()) r->text += ' ';
  r->text += part;
}

// NAME=value, as in LANG=UTF-8 or Easter=Pasen.
bool is_setting(std::string_view line, std::string *name, std::string *value) {
  std::size_t equals = line.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  for (std::size_t i = 0; i < equals; i++)
    if (!std::isalnum(static_cast<unsigned char>(line[i])) && line[i] != '_') return false;
  *name = std::string(line.substr(0, equals));
  *value = std::string(trim(line.substr(equals + 1)));
  return true;
}

// A directive, or a line that a conditional switched off: counted. It
// leaves the entry open, as in calendar(1), which never sees it.
void read_passed_over(calendar_reader *r, std::string_view line) {
  if (!is_blank_line(line)) r->counts->other++;
}

// A line that begins with a tab continues the entry being gathered.
void read_continuation(calendar_reader *r, std::string_view line) {
  if (r->state == calendar_reader::gathering) add_part(r, line);
  if (r->state == calendar_reader::no_entry && !is_blank_line(line)) r->counts->other++;
}

// A line without a tab: a setting, which leaves the entry open, as in
// calendar(1), or an undated line, which ends it.
void read_untabbed(calendar_reader *r, std::string_view line) {
  std::string setting, value;
  if (is_setting(line, &setting, &value)) {
    if ((setting == "Easter" || setting == "Paskha") && !value.empty())
      r->easter_names[setting == "Easter" ? 0 : 1] = value;
  } else {
    finish_entry(r);
  }
  r->counts->other++;
}

// A line whose date stands before its first tab, at tab: it begins an
// entry when the date is fixed and text follows. A variable date, or a
// date without text, which calendar(1) does not show, takes its
// continuation lines with it.
void read_dated(calendar_reader *r, std::string_view line, std::size_t tab) {
  finish_entry(r);
  if (looks_like_tsv(line)) r->tsv_lines++;
  calendar_date date = read_date(line.substr(0, tab), r->easter_names);
  if (date.kind != calendar_date::none) r->dated_lines++;
  std::string_view first = line.substr(tab + 1);
  if (date.kind == calendar_date::fixed && !is_blank_line(first)) {
    r->state = calendar_reader::gathering;
    r->date = date;
    add_part(r, first);
    return;
  }
  r->state =
      date.kind == calendar_date::none ? calendar_reader::no_entry : calendar_reader::passing;
  if (date.kind == calendar_date::variable) r->counts->variable++;
  else r->counts->other++;
}

// Reads one line that the preprocessor passed on, by its kind.
void read_line(calendar_reader *r, const source_line &source) {
  std::string_view line = source.text;
  if (!source.for_reader) return read_passed_over(r, line);
  if (!line.empty() && line[0] == '\t') return read_continuation(r, line);
  if (is_blank_line(line)) return;
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return read_untabbed(r, line);
  read_dated(r, line, tab);
}

}  // namespace

bool read_calendar(const input &input, found_events *found, std::string *err) {
  const std::string &name = input.name;
  skipped_counts *counts = &found->skipped;
  calendar_reader r;
  r.events = &found->events;
  r.counts = counts;
  long other_before = counts->other;
  std::string bytes = read_whole(input.in);
  if (input.in.bad()) return fail_at(err, name, 0, std::strerror(EIO));
  preprocessor p;
  start_preprocessing(&p, name, std::move(bytes), input.options.calendar_folder);
  source_line line;
  pulled next;
  while ((next = next_source_line(&p, &line, err)) == pulled::line) read_line(&r, line);
  if (next == pulled::error) return false;
  finish_entry(&r);
  if (r.dated_lines == 0 && r.tsv_lines > 0)
    return fail_at(err, name, 0,
                   "no calendar dates, but lines of TSV (year, month, day, text); "
                   "use --format tsv to read it as TSV");
  if (r.dated_lines == 0) {
    // Nothing in it reads as a calendar: it is some other kind of file.
    counts->unknown += counts->other - other_before;
    counts->other = other_before;
  }
  return true;
}
