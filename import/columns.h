// SPDX-License-Identifier: BSD-2-Clause
// The four columns that TSV and CSV files share: year, month, day, text;
// and the tab-separated line, which the calendar reader must tell from
// its own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "event_list.h"

// The fields of one line: the first four, and how many there are.
struct column_fields {
  std::array<std::string_view, 4> f;
  std::size_t count = 0;
};

// The fields of a line of tab-separated values.
column_fields split_tabs(std::string_view line);

// Whether line reads as a TSV event line: four tab-separated fields with a
// numeric month and day.
bool looks_like_tsv(std::string_view line);

// Whether fields are the header line: year, month, day, text in any case.
bool is_column_header(const column_fields &fields);

// Checks the fields of one line and appends its event: four fields, a
// year that is not blank, a month of 1 to 12 and a day the month has.
// False with the reason in *why, which calls the fields separated
// ("tab-separated").
bool add_columns(const column_fields &fields, const char *separated, event_list *events,
                 std::string *why);
