// SPDX-License-Identifier: BSD-2-Clause
// The components and lines of a calendar are followed here, a line at a
// time, and libical is handed only the values the import reads (a date, a
// recurrence rule) and asked for the time zones: given whole files, its
// tree took about 50 times the file (739 MB for 14 MB), its recursive free
// overflowed the stack on 280,000 nested alarms, and one property with
// 200,000 parameters took it 113 s.
#include "readers/icalendar.h"

#include <libical/ical.h>

#include <ctime>
#include <string_view>
#include <vector>

#include "dates.h"
#include "failure.h"
#include "readers/content_lines.h"
#include "text_rules.h"

namespace {

// How deep components may nest. iCalendar's own nest three deep (VCALENDAR,
// VEVENT, VALARM), its extensions four; deeper nesting is no calendar.
constexpr std::size_t kDeepestNesting = 10;

// The properties of a VEVENT that the import reads.
const std::string_view kEventProperties[] = {"DTSTART", "RRULE", "SUMMARY", "STATUS",
                                             "RECURRENCE-ID"};

// A component begun and not yet ended.
struct open_component {
  std::string name;
  long line;
};

// What the import has read of the VEVENT being read.
struct event_read {
  long begin = 0;                    // the line of its BEGIN:VEVENT
  bool dated = false;                // whether a DTSTART gave its date
  int year = 0, month = 0, day = 0;  // the date it starts on
  bool named = false;                // whether a SUMMARY gave its text
  std::string summary;
  bool moved = false;              // an instance of a recurring event (RECURRENCE-ID)
  bool cancelled = false;          // STATUS:CANCELLED
  bool recurs_more_often = false;  // an RRULE more often than yearly
};

// The zone in which a calendar's times in UTC are dated: the one its
// X-WR-TIMEZONE names, else the local zone.
struct calendar_zone {
  std::string name;              // empty for the local zone
  long line = 0;                 // the line of X-WR-TIMEZONE
  icaltimezone *zone = nullptr;  // libical's, once a time needed it
};

// The state of one read_icalendar.
struct icalendar_reader {
  std::string file;
  found_events *found;
  std::vector<open_component> open;
  calendar_zone zone;  // of the VCALENDAR being read
  event_read event;    // the VEVENT being read
};

// Whether the reader is inside a VEVENT of a VCALENDAR, not in one of its
// alarms.
bool in_event(const icalendar_reader &r) {
  return r.open.size() == 2 && r.open.back().name == "VEVENT";
}

bool in_calendar(const icalendar_reader &r) { return r.open.size() == 1; }

// Whether the import reads the property named name where the reader is.
bool reads(const icalendar_reader &r, std::string_view name) {
  if (same_ignoring_case(name, "BEGIN") || same_ignoring_case(name, "END")) return true;
  if (in_calendar(r)) return same_ignoring_case(name, "X-WR-TIMEZONE");
  if (!in_event(r)) return false;
  for (std::string_view property : kEventProperties)
    if (same_ignoring_case(name, property)) return true;
  return false;
}

// Splits line as split_content_line does. A quote that never closes hides
// the colon from it; a property the import does not read may hold that,
// and is split at its first colon. False if line is no NAME:VALUE line.
bool split_line(const icalendar_reader &r, content_line *line) {
  if (split_content_line(line)) return !line->name.empty();
  std::string_view text = line->text;
  std::size_t colon = text.find(':');
  std::string_view name = text.substr(0, text.find_first_of(";:"));
  if (colon == std::string_view::npos || name.empty() || reads(r, name)) return false;
  line->name = name;
  line->value = text.substr(colon + 1);
  return true;
}

// A TEXT value with its escapes undone (\n and \N a line break; \\, \;
// and \, the character), on one line. Other escapes are kept as written.
std::string text_value(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); i++) {
    char next = i + 1 < value.size() ? value[i + 1] : '\0';
    if (value[i] == '\\' && (next == 'n' || next == 'N')) {
      text += '\n';
      i++;
    } else if (value[i] == '\\' && (next == '\\' || next == ';' || next == ',')) {
      text += next;
      i++;
    } else {
      text += value[i];
    }
  }
  return std::string(trim(one_line(text)));
}

// The zone of the time zone database named name ("Europe/Berlin"), or
// null. libical reads the file that the name gives under its folder, so
// only names of letters, digits, '/', '_', '-' and '+' reach it.
icaltimezone *named_zone(const std::string &name) {
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
          c == '_' || c == '-' || c == '+'))
      return nullptr;
  return name.empty() ? nullptr : icaltimezone_get_builtin_timezone(name.c_str());
}

// *t, a time in UTC, as the local time of the import (TZ).
void to_local_zone(icaltimetype *t) {
  std::tm utc = {};
  utc.tm_year = t->year - 1900;
  utc.tm_mon = t->month - 1;
  utc.tm_mday = t->day;
  utc.tm_hour = t->hour;
  utc.tm_min = t->minute;
  utc.tm_sec = t->second;
  std::time_t when = timegm(&utc);
  std::tm local = {};
  localtime_r(&when, &local);
  t->year = local.tm_year + 1900;
  t->month = local.tm_mon + 1;
  t->day = local.tm_mday;
}

// *t, a time in UTC, as the time it was in the calendar's zone; false
// with the reason at X-WR-TIMEZONE's line if that names no zone.
bool to_calendar_zone(icalendar_reader *r, icaltimetype *t, std::string *err) {
  calendar_zone &z = r->zone;
  if (z.name.empty()) {
    to_local_zone(t);
    return true;
  }
  if (z.zone == nullptr) z.zone = named_zone(z.name);
  if (z.zone == nullptr)
    return fail_at(err, r->file, z.line, "X-WR-TIMEZONE '" + z.name + "' is not a time zone");
  *t = icaltime_convert_to_zone(*t, z.zone);
  return true;
}

bool is_time_of_day(const icaltimetype &t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
         t.second <= 60;
}

// Reads the date of a DTSTART line into the event, the first one's only;
// false with the reason at its line.
bool read_start(icalendar_reader *r, const content_line &line, std::string *err) {
  std::string value(trim(line.value));
  bool date_only = same_ignoring_case(parameter(line.params, "VALUE"), "DATE");
  icaltimetype t = icaltime_from_string(value.c_str());
  std::string quoted = std::string(line.name) + " '" + value + "' ";
  if (icaltime_is_null_time(t) || !is_time_of_day(t) || (date_only && !t.is_date))
    return fail_at(err, r->file, line.number,
                   quoted + (date_only ? "is not a date" : "is not a date or a date-time"));
  if (!was_a_day(t.year, t.month, t.day))
    return fail_at(err, r->file, line.number, quoted + "is not a date");
  if (!t.is_date && icaltime_is_utc(t) && !to_calendar_zone(r, &t, err)) return false;
  event_read &e = r->event;
  if (e.dated) return true;
  e.dated = true;
  e.year = t.year;
  e.month = t.month;
  e.day = t.day;
  return true;
}

// Reads an RRULE line into the event; false with the reason at its line.
bool read_rule(icalendar_reader *r, const content_line &line, std::string *err) {
  std::string value(trim(line.value));
  icalrecurrencetype rule = icalrecurrencetype_from_string(value.c_str());
  if (rule.freq == ICAL_NO_RECURRENCE)
    return fail_at(err, r->file, line.number,
                   std::string(line.name) + " '" + value + "' cannot be read");
  if (rule.freq != ICAL_YEARLY_RECURRENCE) r->event.recurs_more_often = true;
  return true;
}

// Reads one line of a VEVENT that the import reads; false with the reason
// at its line.
bool read_event_line(icalendar_reader *r, const content_line &line, std::string *err) {
  event_read &e = r->event;
  std::string_view name = line.name;
  if (same_ignoring_case(name, "DTSTART")) return read_start(r, line, err);
  if (same_ignoring_case(name, "RRULE")) return read_rule(r, line, err);
  if (same_ignoring_case(name, "STATUS"))
    e.cancelled = same_ignoring_case(trim(line.value), "CANCELLED");
  if (same_ignoring_case(name, "RECURRENCE-ID")) e.moved = true;
  if (same_ignoring_case(name, "SUMMARY") && !e.named) {
    e.named = true;
    e.summary = text_value(line.value);
    return free_of_nul(e.summary, r->file, line.number, err);
  }
  return true;
}

// Appends the event of the VEVENT that has ended, or counts it as
// skipped.
bool end_event(icalendar_reader *r, std::string *err) {
  const event_read &e = r->event;
  skipped_counts &skipped = r->found->skipped;
  if (e.moved) {
    skipped.moved++;
  } else if (e.cancelled) {
    skipped.cancelled++;
  } else if (!e.dated) {
    return fail_at(err, r->file, e.begin, "VEVENT without DTSTART");
  } else if (e.recurs_more_often) {
    skipped.recurring++;
  } else {
    r->found->events.add(std::to_string(e.year), e.month, e.day, e.summary);
  }
  return true;
}

// The name of the component that a BEGIN or END line names, in capitals.
std::string component_of(const content_line &line) {
  std::string component(trim(line.value));
  for (char &c : component)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return component;
}

// Follows a BEGIN line; false with the reason if it begins nothing that
// may stand there.
bool begin_component(icalendar_reader *r, const content_line &line, std::string *err) {
  std::string component = component_of(line);
  if (r->open.empty() && component != "VCALENDAR")
    return fail_at(err, r->file, line.number, "outside BEGIN:VCALENDAR ... END:VCALENDAR");
  if (r->open.size() == kDeepestNesting)
    return fail_at(err, r->file, line.number, "components nested too deeply");
  if (r->open.empty()) r->zone = calendar_zone();
  if (in_calendar(*r) && component == "VEVENT") {
    r->event = event_read();
    r->event.begin = line.number;
  }
  if (in_calendar(*r) && (component == "VTODO" || component == "VJOURNAL"))
    r->found->skipped.not_events++;
  r->open.push_back({component, line.number});
  return true;
}

// Follows an END line, ending an event that it ends; false with the
// reason if it does not end the component begun last.
bool end_component(icalendar_reader *r, const content_line &line, std::string *err) {
  std::string component = component_of(line);
  if (r->open.empty())
    return fail_at(err, r->file, line.number, "outside BEGIN:VCALENDAR ... END:VCALENDAR");
  if (r->open.back().name != component)
    return fail_at(err, r->file, line.number,
                   "END:" + component + " inside the " + r->open.back().name + " begun at line " +
                       std::to_string(r->open.back().line));
  if (in_event(*r) && !end_event(r, err)) return false;
  r->open.pop_back();
  return true;
}

// Takes one line of the file; false with "FILE:LINE: reason" in *err.
bool read_calendar_line(icalendar_reader *r, content_line *line, std::string *err) {
  if (!split_line(*r, line))
    return fail_at(err, r->file, line->number, "not an iCalendar line (NAME:VALUE)");
  if (same_ignoring_case(line->name, "BEGIN")) return begin_component(r, *line, err);
  if (same_ignoring_case(line->name, "END")) return end_component(r, *line, err);
  if (r->open.empty())
    return fail_at(err, r->file, line->number, "outside BEGIN:VCALENDAR ... END:VCALENDAR");
  if (!reads(*r, line->name)) return true;
  if (in_event(*r)) return read_event_line(r, *line, err);
  r->zone = calendar_zone();
  r->zone.name = std::string(trim(line->value));
  r->zone.line = line->number;
  return true;
}

}  // namespace

bool read_icalendar(const input &input, found_events *found, std::string *err) {
  icalerror_set_errors_are_fatal(0);
  tzset();  // the local zone, as TZ names it now
  icalendar_reader r;
  r.file = input.name;
  r.found = found;
  content_reader reader;
  reader.name = input.name;
  reader.in = &input.in;
  content_line line;
  pulled next;
  while ((next = next_content_line(&reader, &line, err)) == pulled::line)
    if (!read_calendar_line(&r, &line, err)) return false;
  if (next == pulled::error) return false;
  if (!r.open.empty())
    return fail_at(err, r.file, r.open.back().line,
                   "BEGIN:" + r.open.back().name + " without END:" + r.open.back().name);
  return true;
}
