// SPDX-License-Identifier: BSD-2-Clause
#include "readers/separator.h"

#include <algorithm>
#include <string>

#include "readers/cells.h"
#include "readers/header.h"

namespace {

// How many rows after the first are compared with it.
constexpr int kRowsCompared = 20;

// How well a separator splits a file's first rows.
struct fit {
  bool usable = false;       // the first row has two cells or more
  std::size_t known = 0;     // the columns that the first row names
  std::size_t agreeing = 0;  // the rows after it with as many cells
  bool better_than(const fit &other) const {
    if (usable != other.usable) return usable;
    if (known != other.known) return known > other.known;
    return agreeing > other.agreeing;
  }
};

// How well separator splits the first rows of sample, which more text
// follows unless whole.
fit fit_of(std::string_view sample, bool whole, char separator) {
  const std::string name;
  std::string err;  // a fault in the sample only ends the comparing
  row_reader rows(separator, name);
  read_rows_of(&rows, sample, 0, !whole);
  cell_row row;
  fit f;
  std::size_t width = 0;
  for (int compared = 0; compared < kRowsCompared;) {
    pulled_row p = next_row(&rows, &row, &err);
    bool first = width == 0;
    if (p == pulled_row::more && first) {
      // The first row goes on past the sample: the cells it began.
      width = row.cells.size();
      f.usable = width >= 2;
      f.known = f.usable ? known_columns(row.cells) : 0;
      return f;
    }
    if (p != pulled_row::row) break;
    if (row.comment || row.filled == 0) continue;
    if (first) {
      width = row.filled;
      if (width < 2) return f;
      f.usable = true;
      f.known = known_columns(row.cells);
      continue;
    }
    compared++;
    if (row_width(row.cells.size(), row.filled, width) == width) f.agreeing++;
  }
  return f;
}

}  // namespace

std::size_t separator_sample(std::string_view text) {
  std::size_t cut = text.find_first_of("\r\n", std::min(text.size(), kSeparatorSample));
  if (cut == std::string_view::npos) return 0;
  return text.compare(cut, 2, "\r\n") == 0 ? cut + 2 : cut + 1;
}

char find_separator(std::string_view text, std::string_view candidates, bool whole) {
  std::size_t cut = separator_sample(text);
  std::string_view sample = cut == 0 ? text : text.substr(0, cut);
  bool sample_whole = cut == 0 && whole;
  char best = candidates[0];
  fit best_fit;
  for (char candidate : candidates) {
    fit f = fit_of(sample, sample_whole, candidate);
    if (f.better_than(best_fit)) {
      best = candidate;
      best_fit = f;
    }
  }
  return best;
}
