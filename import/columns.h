// SPDX-License-Identifier: BSD-2-Clause
// The columns that TSV and CSV files hold without a header: year, month,
// day, text; the checks of a year, a month and a day given in columns of
// their own; and the tab-separated line, which the calendar reader must
// tell from its own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Whether line reads as a TSV event line: four tab-separated fields with a
// numeric month and day.
bool looks_like_tsv(std::string_view line);

// The names of the four columns of a file without a header, in order.
inline constexpr std::array<const char *, 4> kFourColumns = {"year", "month", "day", "text"};

// Checks a year, a month and a day given in columns of their own: a year
// that is not blank (kept as written), a month of 1 to 12 and a day the
// month has; sets *month_number and *day_number. False with the reason in
// *why.
bool read_year_month_day(std::string_view year, std::string_view month, std::string_view day,
                         int *month_number, int *day_number, std::string *why);
