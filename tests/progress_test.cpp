// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

// Widths count characters, not bytes: "caf\xc3\xa9" is five bytes but four characters, so it fits
// width 4. Each control character, ESC included, becomes one '?', so "\033[2J" leaves "?[2J".
TEST(FitLine, CutsToTheWidthAtACharactersStart) {
  struct {
    const char *name;
    std::string text;
    int width;
    std::string line;
  } cases[] = {
      {"fits", "reading a.tsv", 20, "reading a.tsv"},
      {"cut", "reading calendar.history", 10, "reading ca"},
      {"exactly full", "abcde", 5, "abcde"},
      {"no room", "abc", 0, ""},
      {"UTF-8 kept whole", "caf\xc3\xa9 au lait", 4, "caf\xc3\xa9"},
      {"UTF-8 not split", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9"},
      {"control characters", "a\nb\rc\033[2J", 20, "a?b?c?[2J"},
      {"tab", "a\tb", 20, "a?b"},
  };
  for (const auto &c : cases) EXPECT_EQ(fit_line(c.text, c.width), c.line) << c.name;
}

// Units step by 1000 and keep one decimal: 123456 bytes give 123.5 kB.
TEST(ByteCount, SaysBytesInUnitsForPeople) {
  struct {
    std::uint64_t bytes;
    std::string text;
  } cases[] = {{0, "0 B"},           {999, "999 B"},        {1000, "1.0 kB"},
               {123456, "123.5 kB"}, {80000000, "80.0 MB"}, {1000000000000ULL, "1.0 TB"}};
  for (const auto &c : cases) EXPECT_EQ(byte_count(c.bytes), c.text) << c.bytes;
}

// Imports 20000 events, enough for the progress line to show each step,
// from the file named name in dir, with standard error on a terminal of
// the given width and TERM.
run_result import_on_terminal(const temp_dir &dir, const std::string &name, int columns,
                              const std::string &term = "xterm") {
  {
    // The inner block closes the stream, so the file is flushed before the importer reads it.
    std::ofstream out(dir / name);
    // Each row is a year from 1900 to 1999, month 7, day 20 and a numbered name.
    for (int i = 0; i < 20000; i++) out << 1900 + i % 100 << "\t7\t20\tEvent " << i << "\n";
  }
  run_options on_terminal;
  on_terminal.stderr_to_terminal = true;
  on_terminal.terminal_columns = columns;
  on_terminal.term = term;
  return run_program(kImporter, {dir / "out.db", dir / name}, on_terminal);
}

// The progress lines an import drew on a terminal, each without its
// leading carriage return and its clearing to the end of the line.
std::vector<std::string> progress_lines(const std::string &terminal) {
  std::vector<std::string> lines;
  // The last '\r' opens the summary, so everything from it on is dropped. Each remaining '\r'
  // starts a line that ends at the next "\033[K": "\rA\033[K\rB\033[K\r\033[Kdone\n" gives "A" and
  // "B".
  std::string rest = terminal.substr(0, terminal.rfind('\r'));
  size_t at = 0;
  while ((at = rest.find('\r', at)) != std::string::npos) {
    size_t end = rest.find("\033[K", at);
    lines.push_back(rest.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

TEST(Progress, NamesEachStepWithinANarrowTerminalAndClearsBeforeTheSummary) {
  std::string why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  run_result r = import_on_terminal(dir, "events-with-a-long-file-name.tsv", 30);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = progress_lines(r.err);
  ASSERT_GE(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines.front().substr(0, 23), "velkorn-import: reading") << r.err;
  bool storing = false;
  for (const std::string &line : lines) {
    // On a 30-column terminal every drawn line stays within 29 bytes.
    EXPECT_LE(line.size(), 29u) << line;
    storing = storing || line.find("storing rows") != std::string::npos;
  }
  EXPECT_TRUE(storing) << r.err;
  // The last step is cut to exactly 29 bytes, trailing blank included.
  EXPECT_EQ(lines.back(), "velkorn-import: building the ") << r.err;
  // The summary clears the progress line before it is written, and it ends the output.
  std::string summary = "\r\033[Kvelkorn-import: imported 20000 events from 1 file\n";
  ASSERT_GE(r.err.size(), summary.size());
  EXPECT_EQ(r.err.substr(r.err.size() - summary.size()), summary);
}

TEST(Progress, ShowsBytesReadOfTheTotal) {
  std::string why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  // 1500 '#' bytes, a newline and a 15-byte row make 1516 bytes, shown as "1.5 kB". The 200
  // columns keep the path from being cut.
  write_file(dir / "a.tsv", std::string(1500, '#') + "\n1969\t7\t20\tMoon\n");
  run_options wide;
  wide.stderr_to_terminal = true;
  wide.terminal_columns = 200;
  run_result r = run_program(kImporter, {dir / "out.db", dir / "a.tsv"}, wide);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("reading 0 B of 1.5 kB, " + dir / "a.tsv"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("reading 1.5 kB of 1.5 kB, " + dir / "a.tsv"), std::string::npos) << r.err;
}

// A dumb terminal cannot go back and clear a line, so none is drawn.
TEST(Progress, NoLineOnADumbTerminal) {
  std::string why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  run_result r = import_on_terminal(dir, "events.tsv", 80, "dumb");
  EXPECT_EQ(r.status, 0) << r.err;
  // Standard error holds only the summary, with no carriage return or clearing sequence.
  EXPECT_EQ(r.err, "velkorn-import: imported 20000 events from 1 file\n");
}

}  // namespace
