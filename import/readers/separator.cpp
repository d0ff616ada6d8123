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

fit fit_of(std::string_view sample, char separator) {
  const std::string name;
  std::string err;  // a fault in the sample only ends the comparing
  row_reader rows(separator, name);
  read_rows_of(&rows, sample, 0, false);
  cell_row row;
  fit f;
  std::size_t width = 0;
  for (int compared = 0;
       compared < kRowsCompared && next_row(&rows, &row, &err) == pulled_row::row;) {
    if (row.comment || row.filled == 0) continue;
    if (width == 0) {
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
  return cut == std::string_view::npos ? 0 : cut;
}

char find_separator(std::string_view text, std::string_view candidates) {
  std::size_t cut = separator_sample(text);
  std::string_view sample = text.substr(0, cut == 0 ? text.size() : cut);
  char best = candidates[0];
  fit best_fit;
  for (char candidate : candidates) {
    fit f = fit_of(sample, candidate);
    if (f.better_than(best_fit)) {
      best = candidate;
      best_fit = f;
    }
  }
  return best;
}
