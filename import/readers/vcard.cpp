// SPDX-License-Identifier: BSD-2-Clause
// A reader of our own: of the vCard libraries in Debian, libical's vCard
// parser (libicalvcal) reads 2.1 but refuses 3.0 files whole, belcard reads
// only 4.0, and libvformat (last released in 2003) reads all three but
// leaves 3.0's escapes and 2.1's charsets to its caller and says nothing
// of where a file is wrong. What the import needs, unfolding, parameters,
// quoted-printable, charsets (iconv) and escapes, is a few short functions.
#include "readers/vcard.h"

#include <iconv.h>

#include <cctype>
#include <vector>

#include "dates.h"
#include "failure.h"
#include "readers/content_lines.h"
#include "text_rules.h"

namespace {

// The properties that date a card, and what the date marks.
struct dated_property {
  std::string_view name;
  const char *what;
};
const dated_property kDatedProperties[] = {
    {"BDAY", "born"},
    {"ANNIVERSARY", "married"},
    {"X-ANNIVERSARY", "married"},
    {"X-EVOLUTION-ANNIVERSARY", "married"},
    {"X-MS-ANNIVERSARY", "married"},
};

// Apple's and Google's other dates: GROUP.X-ABDATE, named by
// GROUP.X-ABLabel; these labels mark an anniversary.
const std::string_view kAnniversaryLabels[] = {"_$!<Anniversary>!$_", "Anniversary"};

// A date property of a card, its value decoded.
struct card_date {
  std::string property;  // BDAY, ANNIVERSARY, ...
  std::string value;
  std::string omitted_year;  // Apple's X-APPLE-OMIT-YEAR: a year that means none
  bool as_text = false;
  const char *what = nullptr;  // null for an X-ABDATE until its label is known
  std::string group;
  long line = 0;
};

// What a card says that the import needs.
struct card {
  long begin = 0;  // the line of its BEGIN:VCARD; 0 outside a card
  std::string full_name, name, organization;
  std::vector<card_date> dates;
  std::vector<std::pair<std::string, std::string>> labels;  // X-ABLabel by group
};

// The value of a quoted-printable text: =XX is the byte XX.
std::string from_quoted_printable(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); i++) {
    auto hex = [&](std::size_t at) { return std::isxdigit(static_cast<unsigned char>(value[at])); };
    if (value[i] == '=' && i + 2 < value.size() && hex(i + 1) && hex(i + 2)) {
      bytes += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  return bytes;
}

// bytes in charset, as UTF-8; false with the reason.
bool to_utf8(const std::string &bytes, std::string_view charset, std::string *utf8,
             std::string *why) {
  iconv_t convert = iconv_open("UTF-8", std::string(charset).c_str());
  if (convert == reinterpret_cast<iconv_t>(-1))
    return fail(why, "unknown charset " + std::string(charset));
  std::string in = bytes;
  char *from = in.data();
  std::size_t left = in.size();
  utf8->assign(in.size() * 4 + 4, '\0');
  char *to = utf8->data();
  std::size_t room = utf8->size();
  bool converted = iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!converted) return fail(why, "not valid " + std::string(charset));
  utf8->resize(utf8->size() - room);
  return true;
}

bool is_quoted_printable(const content_line &line) {
  return same_ignoring_case(parameter(line.params, "ENCODING"), "QUOTED-PRINTABLE") ||
         has_bare_parameter(line.params, "QUOTED-PRINTABLE");
}

// The value of line as text: quoted-printable and charsets undone, but
// not yet its escapes; false with the reason.
bool decoded_value(const content_line &line, std::string *value, std::string *why) {
  *value = is_quoted_printable(line) ? from_quoted_printable(line.value) : std::string(line.value);
  if (value->find('\0') != std::string::npos) return fail(why, "contains a NUL byte");
  std::string_view charset = parameter(line.params, "CHARSET");
  if (charset.empty() || same_ignoring_case(charset, "UTF-8")) return true;
  std::string utf8;
  if (!to_utf8(*value, charset, &utf8, why)) return false;
  *value = utf8;
  return true;
}

// The parts of a structured value ("Family;Given;;;"), split at the
// separator where it is not escaped, with escapes undone: \, \; \\ and \n
// for a line break.
std::vector<std::string> parts(std::string_view value, char separator) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); i++) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      parts.back() += next == 'n' || next == 'N' ? '\n' : next;
    } else if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A text value with its escapes undone, on one line and trimmed.
std::string text_of(std::string_view value) {
  return std::string(trim(one_line(parts(value, '\0')[0])));
}

// Words joined by single blanks, the empty ones left out.
std::string joined(const std::vector<std::string> &words) {
  std::string line;
  for (const std::string &word : words) {
    std::string one = one_line(word);
    std::string_view w = trim(one);
    if (w.empty()) continue;
    if (!line.empty()) line += ' ';
    line += w;
  }
  return line;
}

// N (Family;Given;Additional;Prefixes;Suffixes) in reading order; a part
// may hold several names, separated by commas.
std::string name_in_reading_order(std::string_view value) {
  std::vector<std::string> n = parts(value, ';');
  n.resize(5);
  std::vector<std::string> words;
  for (int i : {3, 1, 2, 0, 4})
    for (const std::string &word : parts(n[i], ',')) words.push_back(word);
  return joined(words);
}

// How a card's date reads.
enum class date_reading { full, no_year, partial, invalid };

// The forms of a card's date, digits written as D, and how each reads.
struct date_form {
  std::string_view shape;
  date_reading reading;
};
const date_form kDateForms[] = {
    {"DDDD-DD-DD", date_reading::full}, {"DDDDDDDD", date_reading::full},
    {"--DD-DD", date_reading::no_year}, {"--DDDD", date_reading::no_year},
    {"DDDD-DD", date_reading::partial}, {"DDDD", date_reading::partial},
    {"--DD", date_reading::partial},    {"---DD", date_reading::partial},
};

// Reads a card's date in one of kDateForms, maybe followed by a time
// ("T1200"); a full or no_year date fills *year (empty for no_year),
// *month and *day.
date_reading read_card_date(std::string_view value, std::string *year, int *month, int *day) {
  value = trim(value);
  value = value.substr(0, value.find('T'));
  std::string shape(value), digits;
  for (char &c : shape)
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
      c = 'D';
    }
  for (const date_form &form : kDateForms) {
    if (shape != form.shape) continue;
    if (form.reading == date_reading::partial) return form.reading;
    std::size_t at = form.reading == date_reading::full ? 4 : 0;
    *year = digits.substr(0, at);
    *month = std::stoi(digits.substr(at, 2));
    *day = std::stoi(digits.substr(at + 2, 2));
    return valid_date(*month, *day) ? form.reading : date_reading::invalid;
  }
  return date_reading::invalid;
}

// What a date property of a card marks, or null if it is none.
const char *dated_by(std::string_view name) {
  for (const dated_property &p : kDatedProperties)
    if (same_ignoring_case(name, p.name)) return p.what;
  return nullptr;
}

std::string label_of(const card &c, const std::string &group) {
  for (const auto &label : c.labels)
    if (same_ignoring_case(label.first, group)) return label.second;
  return "";
}

bool is_anniversary_label(std::string_view label) {
  for (std::string_view anniversary : kAnniversaryLabels)
    if (same_ignoring_case(label, anniversary)) return true;
  return false;
}

// Appends the events of a card that has ended, and counts what it skips;
// false with the reason and its line.
bool end_card(const card &c, const std::string &file, event_list *events, skipped_counts *skipped,
              std::string *err) {
  std::string name = !c.full_name.empty() ? c.full_name : !c.name.empty() ? c.name : c.organization;
  for (const card_date &date : c.dates) {
    const char *what = date.what;
    if (what == nullptr && is_anniversary_label(label_of(c, date.group))) what = "married";
    if (what == nullptr) continue;
    std::string year;
    int month = 0, day = 0;
    date_reading reading =
        date.as_text ? date_reading::partial : read_card_date(date.value, &year, &month, &day);
    if (reading == date_reading::invalid)
      return fail_at(
          err, file, date.line,
          date.property + " '" + date.value + "' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)");
    if (reading == date_reading::full && year == date.omitted_year) reading = date_reading::no_year;
    if (reading == date_reading::partial) skipped->partial++;
    if (reading == date_reading::no_year) skipped->no_year++;
    if (reading != date_reading::full) continue;
    if (name.empty()) {
      skipped->unnamed++;
      continue;
    }
    events->add(year, month, day, name + " " + what);
  }
  return true;
}

// Takes what the card needs from one of its lines; false with the reason.
bool read_card_line(card *c, const content_line &line, std::string *why) {
  const char *what = dated_by(line.name);
  bool other_date = same_ignoring_case(line.name, "X-ABDATE");
  bool wanted = what != nullptr || other_date;
  for (std::string_view name : {"FN", "N", "ORG", "X-ABLabel"})
    wanted = wanted || same_ignoring_case(line.name, name);
  if (!wanted) return true;
  std::string value;
  if (!decoded_value(line, &value, why)) return false;
  if (what != nullptr || other_date) {
    card_date date;
    date.property = std::string(line.name);
    date.value = value;
    date.omitted_year = std::string(parameter(line.params, "X-APPLE-OMIT-YEAR"));
    date.as_text = same_ignoring_case(parameter(line.params, "VALUE"), "text");
    date.what = what;
    date.group = std::string(line.group);
    date.line = line.number;
    c->dates.push_back(date);
  } else if (same_ignoring_case(line.name, "FN")) {
    c->full_name = text_of(value);
  } else if (same_ignoring_case(line.name, "N")) {
    c->name = name_in_reading_order(value);
  } else if (same_ignoring_case(line.name, "ORG")) {
    c->organization = joined({parts(value, ';')[0]});
  } else {
    c->labels.emplace_back(line.group, text_of(value));
  }
  return true;
}

bool is_line(const content_line &line, std::string_view name, std::string_view value) {
  return same_ignoring_case(line.name, name) && same_ignoring_case(trim(line.value), value) &&
         line.group.empty();
}

// The next content line, split, with the lines that a quoted-printable
// value continues on joined to it (a soft line break is a final '=').
// Its name is empty when it is no NAME:VALUE line.
pulled next_vcard_line(content_reader *reader, content_line *line, std::string *err) {
  pulled next = next_content_line(reader, line, err);
  if (next != pulled::line || !split_content_line(line) || !is_quoted_printable(*line)) return next;
  content_line more;
  while (line->text.back() == '=') {
    pulled continued = next_content_line(reader, &more, err);
    if (continued == pulled::error) return continued;
    if (continued == pulled::end) break;
    line->text.pop_back();
    line->text += more.text;
  }
  split_content_line(line);  // the views again, into the longer text
  return pulled::line;
}

// Takes one line of the file into the card being read, c: the card's
// beginning, end and lines. False with "FILE:LINE: reason" in *err.
bool read_vcard_line(const content_line &line, const std::string &file, card *c,
                     found_events *found, std::string *err) {
  std::string why;
  if (line.name.empty()) {
    why = "not a vCard line (NAME:VALUE)";
  } else if (is_line(line, "BEGIN", "VCARD")) {
    if (c->begin != 0)
      why = "BEGIN:VCARD inside the card begun at line " + std::to_string(c->begin);
    *c = card();
    c->begin = line.number;
  } else if (c->begin == 0) {
    why = "outside BEGIN:VCARD ... END:VCARD";
  } else if (is_line(line, "END", "VCARD")) {
    if (!end_card(*c, file, &found->events, &found->skipped, err)) return false;
    *c = card();
  } else {
    read_card_line(c, line, &why);
  }
  return why.empty() || fail_at(err, file, line.number, why);
}

}  // namespace

bool read_vcard(const input &input, found_events *found, std::string *err) {
  std::string bytes = read_whole(input.in);
  content_reader reader;
  reader.name = input.name;
  reader.bytes = bytes;
  content_line line;
  card c;
  pulled next;
  while ((next = next_vcard_line(&reader, &line, err)) == pulled::line)
    if (!read_vcard_line(line, input.name, &c, found, err)) return false;
  if (next == pulled::error) return false;
  if (c.begin != 0) return fail_at(err, input.name, c.begin, "BEGIN:VCARD without END:VCARD");
  return true;
}
