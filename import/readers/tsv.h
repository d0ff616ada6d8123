// SPDX-License-Identifier: BSD-2-Clause
// Reading events from tab-separated values: year, month, day, text.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "event_list.h"

// Appends the events of the TSV input named name, whose bytes come from
// in, to events. A UTF-8 byte order mark at the start, blank lines, lines
// that begin with '#' and a header line (year, month, day, text in any
// case) before the first event are skipped. Returns false with
// "NAME:LINE: reason" in *err at the first invalid line.
bool read_tsv(std::istream &in, const std::string &name, event_list *events,
              std::string *err);

// Whether line reads as a TSV event line: four tab-separated fields with a
// numeric month and day.
bool looks_like_tsv(std::string_view line);
