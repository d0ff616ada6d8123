// SPDX-License-Identifier: BSD-2-Clause
// Writes a TSV chronology of generated events for the benchmark; with csv
// the same events as CSV, as a spreadsheet saves them; with sheet as a
// German spreadsheet saves them: a header, semicolons and dates in one
// cell (20.07.1969):
//   generate ROWS MONTH DAY TODAY_ROWS SEED [csv|sheet]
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
  bool sheet = argc == 7 && std::strcmp(argv[6], "sheet") == 0;
  if (argc != 6 && !csv && !sheet) {
    std::fprintf(stderr, "usage: generate ROWS MONTH DAY TODAY_ROWS SEED [csv|sheet]\n");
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
  const char *header = csv     ? "year,month,day,text\r\n"
                       : sheet ? "Datum;Ereignis\r\n"
                               : "year\tmonth\tday\ttext\n";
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
    int year = 1000 + static_cast<int>(random() % 1025);
    // 29 February only in a leap year, where a date in one cell must be
    // a day: the leap year at or after.
    while (m == 2 && d == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) year++;
    if (sheet)
      std::printf("%02d.%02d.%d;Generated event %ld, a line of text of about the usual length\r\n",
                  d, m, year, i);
    else std::printf(line, year, m, d, i);
  }
  return 0;
}
