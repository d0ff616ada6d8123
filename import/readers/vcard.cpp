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
#include <cerrno>
#include <unordered_map>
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

// The labels of other dates that mark a birthday or an anniversary; a
// date of any other label is "NAME: LABEL".
const dated_property kLabelledDates[] = {{"Anniversary", "married"}, {"Birthday", "born"}};

// Apple writes its own labels as _$!<Anniversary>!$_, a user's as they are.
constexpr std::string_view kAppleLabelOpen = "_$!<", kAppleLabelClose = ">!$_";

// What a date whose kind has no name of its own is called.
constexpr std::string_view kOtherLabel = "Other";

// Android's other dates: X-ANDROID-CUSTOM:
// vnd.android.cursor.item/contact_event;DATE;TYPE;LABEL;... The types
// that mark a birthday or an anniversary, or stand for a label; any
// other type (0, a label of the user's) is named by LABEL.
constexpr std::string_view kAndroidEvent = "vnd.android.cursor.item/contact_event";
struct android_event_type {
  std::string_view type;
  const char *what;
  std::string_view label;
};
const android_event_type kAndroidEventTypes[] = {
    {"1", "married", ""},
    {"2", nullptr, kOtherLabel},
    {"3", "born", ""},
};

// A date property of a card, its value decoded.
struct card_date {
  std::string property;  // BDAY, ANNIVERSARY, ...
  std::string value;
  std::string omitted_year;  // Apple's X-APPLE-OMIT-YEAR: a year that means none
  bool as_text = false;
  const char *what = nullptr;  // "born", "married", or null for a labelled date
  std::string label;           // of a labelled date, if the date's line gives it
  std::string group;           // of an X-ABDATE, whose X-ABLabel gives its label, as a key
  long line = 0;
};

// What a card says that the import needs.
struct card {
  long begin = 0;  // the line of its BEGIN:VCARD; 0 outside a card
  std::string full_name, name, organization;
  std::vector<card_date> dates;
  // X-ABLabel by its group in lower case: a card may hold many labelled
  // dates, and their labels come before or after them.
  std::unordered_map<std::string, std::string> labels;
  // The lines of the BEGIN:VCARD of cards inside it (vCard 2.1's AGENT),
  // which are passed over, the innermost last.
  std::vector<long> agents;
  bool agent_follows = false;  // whether its last line was an AGENT without a value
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

// Converts what iconv is given (all of *from, or with from null the end of
// a charset's state) and appends it to *utf8; false if it cannot.
bool convert_into(iconv_t convert, char **from, std::size_t *left, std::string *utf8) {
  char chunk[4096];  // a byte may become several, so the output grows as it goes
  for (;;) {
    char *to = chunk;
    std::size_t room = sizeof chunk;
    std::size_t done = iconv(convert, from, left, &to, &room);
    utf8->append(chunk, to - chunk);
    if (done != static_cast<std::size_t>(-1)) return true;
    if (errno != E2BIG) return false;
  }
}

// bytes in charset, as UTF-8; false with the reason.
bool to_utf8(const std::string &bytes, std::string_view charset, std::string *utf8,
             std::string *why) {
  iconv_t convert = iconv_open("UTF-8", std::string(charset).c_str());
  if (convert == reinterpret_cast<iconv_t>(-1))
    return fail(why, "unknown charset " + one_line(charset));
  std::string in = bytes;
  char *from = in.data();
  std::size_t left = in.size();
  utf8->clear();
  // The call without input ends a charset's state, as iconv(3) asks.
  bool converted =
      convert_into(convert, &from, &left, utf8) && convert_into(convert, nullptr, nullptr, utf8);
  iconv_close(convert);
  return converted || fail(why, "not valid " + one_line(charset));
}

bool is_quoted_printable(const content_line &line) {
  return same_ignoring_case(parameter(line.params, "ENCODING"), "QUOTED-PRINTABLE") ||
         has_bare_parameter(line.params, "QUOTED-PRINTABLE");
}

// The value of line as text: quoted-printable and charsets undone, but
// not yet its escapes; false with the reason. A NUL byte may only show
// once both are undone (=00, or UTF-7's +AAA-).
bool decoded_value(const content_line &line, std::string *value, std::string *why) {
  *value = is_quoted_printable(line) ? from_quoted_printable(line.value) : std::string(line.value);
  std::string_view charset = parameter(line.params, "CHARSET");
  if (!charset.empty() && !same_ignoring_case(charset, "UTF-8")) {
    std::string utf8;
    if (!to_utf8(*value, charset, &utf8, why)) return false;
    *value = utf8;
  }
  return value->find('\0') == std::string::npos || fail(why, "contains a NUL byte");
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

// text on one line and trimmed.
std::string one_trimmed_line(std::string_view text) { return std::string(trim(one_line(text))); }

// A text value with its escapes undone, on one line and trimmed.
std::string text_of(std::string_view value) { return one_trimmed_line(parts(value, '\0')[0]); }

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

// Whether value has shape: a digit where it has D, else its characters.
bool has_shape(std::string_view value, std::string_view shape) {
  if (value.size() != shape.size()) return false;
  for (std::size_t i = 0; i < value.size(); i++) {
    bool digit = std::isdigit(static_cast<unsigned char>(value[i]));
    if (shape[i] == 'D' ? !digit : value[i] != shape[i]) return false;
  }
  return true;
}

// Reads a card's date in one of kDateForms, maybe followed by a time
// ("T1200"); a full or no_year date fills *year (empty for no_year),
// *month and *day, which may name no day.
date_reading read_card_date(std::string_view value, std::string *year, int *month, int *day) {
  value = trim(value);
  value = value.substr(0, value.find('T'));
  std::string digits;
  for (char c : value)
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  for (const date_form &form : kDateForms) {
    if (!has_shape(value, form.shape)) continue;
    if (form.reading == date_reading::partial) return form.reading;
    std::size_t at = form.reading == date_reading::full ? 4 : 0;
    *year = digits.substr(0, at);
    *month = std::stoi(digits.substr(at, 2));
    *day = std::stoi(digits.substr(at + 2, 2));
    return form.reading;
  }
  return date_reading::invalid;
}

// How date reads, with its year, month and day for a full date; a date
// that never was, such as 29 February of a common year, is invalid.
date_reading reading_of(const card_date &date, std::string *year, int *month, int *day) {
  if (date.as_text) return date_reading::partial;
  date_reading reading = read_card_date(date.value, year, month, day);
  if (reading == date_reading::full && *year == date.omitted_year) reading = date_reading::no_year;
  if (reading == date_reading::full && !was_a_day(std::stoi(*year), *month, *day))
    return date_reading::invalid;
  if (reading == date_reading::no_year && !valid_date(*month, *day)) return date_reading::invalid;
  return reading;
}

// What a date property of a card marks, or null if it is none.
const char *dated_by(std::string_view name) {
  for (const dated_property &p : kDatedProperties)
    if (same_ignoring_case(name, p.name)) return p.what;
  return nullptr;
}

// What a date so labelled marks, or null for a label of its own.
const char *marked_by(std::string_view label) {
  for (const dated_property &p : kLabelledDates)
    if (same_ignoring_case(label, p.name)) return p.what;
  return nullptr;
}

// A group's name as the key of card::labels, since groups are named in
// any case.
std::string group_key(std::string_view group) {
  std::string key(group);
  for (char &c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The label of a labelled date as it reads: Apple's _$!<Other>!$_ as
// Other, and none at all as Other.
std::string_view label_of(const card &c, const card_date &date) {
  std::string_view label = date.label;
  auto found = date.group.empty() ? c.labels.end() : c.labels.find(date.group);
  if (found != c.labels.end()) label = found->second;
  std::size_t wrapping = kAppleLabelOpen.size() + kAppleLabelClose.size();
  if (label.size() >= wrapping && label.substr(0, kAppleLabelOpen.size()) == kAppleLabelOpen &&
      label.substr(label.size() - kAppleLabelClose.size()) == kAppleLabelClose)
    label = trim(label.substr(kAppleLabelOpen.size(), label.size() - wrapping));
  return label.empty() ? kOtherLabel : label;
}

// The event of a date on the card named name: "NAME born", "NAME married",
// or for a date of any other label "NAME: LABEL".
std::string event_text(const card &c, const card_date &date, const std::string &name) {
  if (date.what != nullptr) return name + " " + date.what;
  std::string_view label = label_of(c, date);
  const char *what = marked_by(label);
  return what != nullptr ? name + " " + what : name + ": " + std::string(label);
}

// Appends the events of a card that has ended, and counts what it skips;
// false with the reason and its line.
bool end_card(const card &c, const std::string &file, event_list *events, skipped_counts *skipped,
              std::string *err) {
  std::string name = !c.full_name.empty() ? c.full_name : !c.name.empty() ? c.name : c.organization;
  for (const card_date &date : c.dates) {
    std::string year;
    int month = 0, day = 0;
    date_reading reading = reading_of(date, &year, &month, &day);
    if (reading == date_reading::invalid)
      return fail_at(err, file, date.line,
                     date.property + " '" + one_line(date.value) +
                         "' is not a date (YYYY-MM-DD, YYYYMMDD or --MMDD)");
    if (reading == date_reading::partial) skipped->partial++;
    if (reading == date_reading::no_year) skipped->no_year++;
    if (reading != date_reading::full) continue;
    if (name.empty()) {
      skipped->unnamed++;
      continue;
    }
    events->add(year, month, day, event_text(c, date, name));
  }
  return true;
}

// Takes the date, type and label of Android's contact_event from value,
// an X-ANDROID-CUSTOM line's, into date; false if value holds something
// else (a nickname, a relation, ...).
bool read_android_event(std::string_view value, card_date *date) {
  std::vector<std::string> fields = parts(value, ';');
  if (!same_ignoring_case(trim(fields[0]), kAndroidEvent)) return false;
  fields.resize(4);
  date->value = std::string(trim(fields[1]));
  date->label = one_trimmed_line(fields[3]);
  for (const android_event_type &type : kAndroidEventTypes) {
    if (trim(fields[2]) != type.type) continue;
    date->what = type.what;
    if (!type.label.empty()) date->label = type.label;
  }
  return true;
}

// The date of a line that dates the card, what marks and value its
// decoded value.
card_date date_of(const content_line &line, const char *what, const std::string &value) {
  card_date date;
  date.property = std::string(line.name);
  date.value = value;
  date.omitted_year = std::string(parameter(line.params, "X-APPLE-OMIT-YEAR"));
  date.as_text = same_ignoring_case(parameter(line.params, "VALUE"), "text");
  date.what = what;
  if (same_ignoring_case(line.name, "X-ABDATE")) date.group = group_key(line.group);
  date.line = line.number;
  return date;
}

// Takes what the card needs from one of its lines; false with the reason.
bool read_card_line(card *c, const content_line &line, std::string *why) {
  const char *what = dated_by(line.name);
  bool dated = what != nullptr || same_ignoring_case(line.name, "X-ABDATE");
  bool wanted = dated;
  for (std::string_view name : {"FN", "N", "ORG", "X-ABLabel", "X-ANDROID-CUSTOM"})
    wanted = wanted || same_ignoring_case(line.name, name);
  if (!wanted) return true;
  std::string value;
  if (!decoded_value(line, &value, why)) return false;
  if (same_ignoring_case(line.name, "X-ANDROID-CUSTOM")) {
    card_date date = date_of(line, nullptr, value);
    if (read_android_event(value, &date)) c->dates.push_back(date);
  } else if (dated) {
    c->dates.push_back(date_of(line, what, value));
  } else if (same_ignoring_case(line.name, "FN")) {
    c->full_name = text_of(value);
  } else if (same_ignoring_case(line.name, "N")) {
    c->name = name_in_reading_order(value);
  } else if (same_ignoring_case(line.name, "ORG")) {
    c->organization = joined({parts(value, ';')[0]});
  } else {
    c->labels.emplace(group_key(line.group), text_of(value));
  }
  return true;
}

bool is_line(const content_line &line, std::string_view name, std::string_view value) {
  return same_ignoring_case(line.name, name) && same_ignoring_case(trim(line.value), value) &&
         line.group.empty();
}

// Whether line is vCard 2.1's AGENT without a value, which a card inside
// the card follows.
bool is_agent_line(const content_line &line) {
  return same_ignoring_case(line.name, "AGENT") && trim(line.value).empty();
}

// The next content line, split, with the lines that a quoted-printable
// value continues on joined to it (a soft line break is a final '=', and
// the line it continues on may be empty). Its name is empty when it is no
// NAME:VALUE line.
pulled next_vcard_line(content_reader *reader, content_line *line, std::string *err) {
  pulled next = next_content_line(reader, line, err);
  if (next != pulled::line || !split_content_line(line) || !is_quoted_printable(*line)) return next;
  content_line more;
  while (line->text.back() == '=') {
    pulled continued = next_continuation_line(reader, &more, err);
    if (continued == pulled::error) return continued;
    if (continued == pulled::end) break;
    line->text.pop_back();
    line->text += more.text;
  }
  split_content_line(line);  // the views again, into the longer text
  return pulled::line;
}

// Takes one line of the file into the card being read, c: the card's
// beginning, end and lines, and the cards inside it, which are passed
// over and counted. False with "FILE:LINE: reason" in *err.
bool read_vcard_line(const content_line &line, const std::string &file, card *c,
                     found_events *found, std::string *err) {
  std::string why;
  bool agent_follows = c->agent_follows;
  c->agent_follows = is_agent_line(line);
  bool begins = is_line(line, "BEGIN", "VCARD"), ends = is_line(line, "END", "VCARD");
  if (line.name.empty()) {
    why = "not a vCard line (NAME:VALUE)";
  } else if (begins && agent_follows) {
    c->agents.push_back(line.number);
    found->skipped.agents++;
  } else if (begins) {
    if (c->begin != 0)
      why = "BEGIN:VCARD inside the card begun at line " + std::to_string(c->begin);
    *c = card();
    c->begin = line.number;
  } else if (c->begin == 0) {
    why = "outside BEGIN:VCARD ... END:VCARD";
  } else if (ends && !c->agents.empty()) {
    c->agents.pop_back();
  } else if (ends) {
    if (!end_card(*c, file, &found->events, &found->skipped, err)) return false;
    *c = card();
  } else if (c->agents.empty()) {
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
  if (c.begin != 0)
    return fail_at(err, input.name, c.agents.empty() ? c.begin : c.agents.back(),
                   "BEGIN:VCARD without END:VCARD");
  return true;
}
