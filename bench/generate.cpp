// SPDX-License-Identifier: BSD-2-Clause
// Writes a TSV chronology of generated events for the benchmark, or with
// csv the same events as CSV, as a spreadsheet saves them:
//   generate ROWS MONTH DAY TODAY_ROWS SEED [csv]
// TODAY_ROWS of the ROWS fall on MONTH/DAY, the rest on other days, all in
// an order drawn from SEED, so that the same arguments give the same file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

int main(int argc, char **argv) {
  bool csv = argc == 7 && std::strcmp(argv[6], "csv") == 0;
  if (argc != 6 && !csv) {
    std::fprintf(stderr, "usage: generate ROWS MONTH DAY TODAY_ROWS SEED [csv]\n");
    return 1;
  }
  long rows = std::atol(argv[1]), today_rows = std::atol(argv[4]);
  int month = std::atoi(argv[2]), day = std::atoi(argv[3]);
  std::mt19937_64 random(std::strtoull(argv[5], nullptr, 10));
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<bool> is_today(rows, false);
  for (long i = 0; i < today_rows && i < rows; i++) is_today[i] = true;
  std::shuffle(is_today.begin(), is_today.end(), random);
  // The text holds a comma, so CSV quotes it.
  const char *header = csv ? "year,month,day,text\r\n" : "year\tmonth\tday\ttext\n";
  const char *line =
      csv ? "%d,%d,%d,\"Generated event %ld, a line of text of about the usual length\"\r\n"
          : "%d\t%d\t%d\tGenerated event %ld, a line of text of about the usual length\n";
  std::printf("%s", header);
  for (long i = 0; i < rows; i++) {
    int m = month, d = day;
    while (!is_today[i] && m == month && d == day) {
      m = 1 + static_cast<int>(random() % 12);
      d = 1 + static_cast<int>(random() % kDays[m - 1]);
    }
    std::printf(line, 1000 + static_cast<int>(random() % 1025), m, d, i);
  }
  return 0;
}
