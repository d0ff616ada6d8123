// SPDX-License-Identifier: BSD-2-Clause
// The character that separates a spreadsheet's cells, found from its
// first rows.
#pragma once

#include <cstddef>
#include <string_view>

// How much of a file is read to find its separator: its first line, and
// its lines on up to this many bytes.
inline constexpr std::size_t kSeparatorSample = 64 * 1024;

// Where the part of text that find_separator reads ends (after a line
// end at or past kSeparatorSample); 0 if text does not reach it.
std::size_t separator_sample(std::string_view text);

// The one of candidates (in the order preferred) that splits the first
// rows of text best: the one under which the first row names the most
// columns the importer knows (or reads as year, month, day and text),
// then the one under which most of the rows after it have as many cells.
// A separator that leaves the first row one cell is no candidate; when
// none is left, the first candidate. Only the start of text is read (up
// to separator_sample, or all of it when it ends before); a first row
// that goes on past it counts with the cells it began. whole: text is all
// of the file.
char find_separator(std::string_view text, std::string_view candidates, bool whole);
