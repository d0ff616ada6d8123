// SPDX-License-Identifier: BSD-2-Clause
#include "readers/icalendar.h"

#include <libical/ical.h>

#include <cctype>
#include <memory>
#include <vector>

#include "dates.h"
#include "failure.h"
#include "readers/content_lines.h"
#include "text_rules.h"

namespace {

// A component begun and not yet ended.
struct open_component {
  std::string name;
  long line;
};

// Where the properties of a VEVENT that the import reads stand in the file.
struct event_lines {
  long begin = 0, start = 0;
  std::string start_value;
};

// The state of one read_icalendar. libical reads the components; the
// reader follows their nesting too, to name the line of what is wrong.
struct icalendar_reader {
  std::string file;
  event_list *events;
  skipped_counts *skipped;
  std::vector<open_component> open;
  std::vector<event_lines> begun;  // the VEVENTs of the VCALENDAR being read
};

struct parser_free {
  void operator()(icalparser *p) const { icalparser_free(p); }
};
struct component_free {
  void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};

// Whether the reader is inside a VEVENT of a VCALENDAR, not in one of its
// alarms.
bool in_event(const icalendar_reader &r) {
  return r.open.size() == 2 && r.open.back().name == "VEVENT";
}

// Appends the event of one VEVENT, or counts it as skipped.
bool add_event(icalendar_reader *r, icalcomponent *event, const event_lines &at, std::string *err) {
  if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) {
    r->skipped->cancelled++;
    return true;
  }
  icalproperty *start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
  if (start == nullptr) return fail_at(err, r->file, at.begin, "VEVENT without DTSTART");
  icaltimetype date = icalproperty_get_dtstart(start);
  if (!valid_date(date.month, date.day))
    return fail_at(err, r->file, at.start, "DTSTART '" + at.start_value + "' is not a date");
  for (icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
       rule != nullptr; rule = icalcomponent_get_next_property(event, ICAL_RRULE_PROPERTY)) {
    if (icalproperty_get_rrule(rule).freq != ICAL_YEARLY_RECURRENCE) {
      r->skipped->recurring++;
      return true;
    }
  }
  const char *summary = icalcomponent_get_summary(event);
  r->events->add(std::to_string(date.year), date.month, date.day,
                 one_line(summary == nullptr ? "" : summary));
  return true;
}

// Appends the events of a VCALENDAR that libical has read.
bool add_calendar(icalendar_reader *r, icalcomponent *calendar, std::string *err) {
  std::size_t k = 0;
  for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
       event != nullptr;
       event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT), k++)
    if (!add_event(r, event, k < r->begun.size() ? r->begun[k] : event_lines(), err)) return false;
  r->begun.clear();
  return true;
}

// Follows BEGIN and END; false with the reason if they do not nest.
bool follow_nesting(icalendar_reader *r, const content_line &line, std::string *err) {
  bool begin = same_ignoring_case(line.name, "BEGIN"), end = same_ignoring_case(line.name, "END");
  std::string component(trim(line.value));
  for (char &c : component) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (r->open.empty() && !(begin && component == "VCALENDAR"))
    return fail_at(err, r->file, line.number, "outside BEGIN:VCALENDAR ... END:VCALENDAR");
  if (begin) {
    if (r->open.size() == 1 && component == "VEVENT") r->begun.push_back({line.number, 0, ""});
    if (r->open.size() == 1 && (component == "VTODO" || component == "VJOURNAL"))
      r->skipped->not_events++;
    r->open.push_back({component, line.number});
  } else if (end) {
    if (r->open.back().name != component)
      return fail_at(err, r->file, line.number,
                     "END:" + component + " inside the " + r->open.back().name + " begun at line " +
                         std::to_string(r->open.back().line));
    r->open.pop_back();
  } else if (in_event(*r) && same_ignoring_case(line.name, "DTSTART")) {
    r->begun.back().start = line.number;
    r->begun.back().start_value = std::string(line.value);
  }
  return true;
}

// Whether libical failed on a line that the import reads.
bool read_by_import(const icalendar_reader &r, const content_line &line) {
  return in_event(r) &&
         (same_ignoring_case(line.name, "DTSTART") || same_ignoring_case(line.name, "RRULE"));
}

// Hands one line of the file to libical, following the nesting of its
// components, and adds the events of each calendar that it completes.
// False with "FILE:LINE: reason" in *err.
bool read_calendar_line(icalendar_reader *r, icalparser *parser, content_line *line,
                        std::string *err) {
  const std::string &file = r->file;
  if (!split_content_line(line) || line->name.empty())
    return fail_at(err, file, line->number, "not an iCalendar line (NAME:VALUE)");
  if (!follow_nesting(r, *line, err)) return false;
  std::unique_ptr<icalcomponent, component_free> calendar(
      icalparser_add_line(parser, line->text.data()));
  if (icalparser_get_state(parser) == ICALPARSER_ERROR && read_by_import(*r, *line)) {
    std::string what = same_ignoring_case(line->name, "DTSTART") ? "is not a date or a date-time"
                                                                 : "cannot be read";
    return fail_at(err, file, line->number,
                   std::string(line->name) + " '" + std::string(line->value) + "' " + what);
  }
  if (calendar != nullptr && !add_calendar(r, calendar.get(), err)) return false;
  if (r->open.empty() && calendar == nullptr)
    return fail_at(err, file, line->number, "cannot read the calendar that ends here");
  return true;
}

}  // namespace

bool read_icalendar(const input &input, found_events *found, std::string *err) {
  const std::string &file = input.name;
  std::string bytes = read_whole(input.in);
  icalerror_set_errors_are_fatal(0);
  std::unique_ptr<icalparser, parser_free> parser(icalparser_new());
  icalendar_reader r;
  r.file = file;
  r.events = &found->events;
  r.skipped = &found->skipped;
  content_reader reader;
  reader.name = file;
  reader.bytes = bytes;
  content_line line;
  pulled next;
  while ((next = next_content_line(&reader, &line, err)) == pulled::line)
    if (!read_calendar_line(&r, parser.get(), &line, err)) return false;
  if (next == pulled::error) return false;
  if (!r.open.empty())
    return fail_at(err, file, r.open.back().line,
                   "BEGIN:" + r.open.back().name + " without END:" + r.open.back().name);
  return true;
}
