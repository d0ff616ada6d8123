// SPDX-License-Identifier: BSD-2-Clause
// The formats velkorn-import reads, one row each: the usage, the words
// --format takes, the messages that name the formats, the choice of a
// reader for a file and the reading itself are all made from the table.
// A new format is a reader and a row.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "reader.h"

struct input_format {
  std::string_view name;      // what --format takes: "tsv"
  std::string_view in_words;  // in messages: "TSV", "BSD calendar"
  std::string_view holds;     // in the usage: what such a file holds
  // The endings of a file's name, in any case, that say the format.
  std::array<std::string_view, 2> endings;
  // A file whose first line this is is read in the format; empty: none.
  std::string_view first_line;
  reader read;
  // A regular file that begins with these bytes is read in the format,
  // whatever its name or --format says, as no other reader could read
  // it; empty: none.
  std::string_view first_bytes = {};
};

// The format that --format's word names, or null for any other word.
const input_format *format_named(std::string_view word);

// The format to read file in: a regular file that begins with a format's
// first bytes in that one; else the format forced (--format), if given;
// else "-" (standard input) is TSV; an ending of the name says the
// format; else a regular file in UTF-16 (after its byte order mark) is
// TSV, one whose first line is one of the formats' is read as such, and
// anything else as a BSD calendar file.
const input_format &format_of(const std::string &file, const input_format *forced = nullptr);

// The words --format takes: "tsv, csv, calendar, vcard, icalendar or
// velkorn".
std::string format_names();

// What velkorn-import reads, in words, for messages: "BSD calendar, TSV,
// CSV, vCard, iCalendar and velkorn database files", the format that
// files no ending names are read in first.
std::string formats_in_words();

// The lines of the usage that tell how each FILE's format is chosen and
// list the formats.
std::string formats_usage();
