// SPDX-License-Identifier: BSD-2-Clause
// Which reader reads an input: the one --format names, else the one its
// name or its first line says.
#pragma once

#include <string>

enum class input_format { tsv, csv, calendar, vcard, icalendar };

// The formats in words, for messages: "BSD calendar, TSV, CSV, vCard and
// iCalendar files".
extern const char *const kFormatsRead;

// The format that --format's word names: tsv, csv, calendar, vcard or
// icalendar; false for any other word.
bool format_named(const std::string &word, input_format *format);

// The format of file when --format is not given: "-" (standard input) is
// TSV; a name that ends in .tsv, .csv, .vcf or .vcard, .ics or .ical, in
// any case, says its format; else a regular file whose first line is
// BEGIN:VCARD or BEGIN:VCALENDAR is read as such, and anything else as a
// BSD calendar file.
input_format format_of(const std::string &file);
