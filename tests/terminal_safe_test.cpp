// SPDX-License-Identifier: BSD-2-Clause
// Text as a terminal shows it: the rule itself, then velkorn's entries on
// a terminal and in a pipe.
#include "terminal_safe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

TEST(TerminalSafe, ControlCharactersBecomeQuestionMarks) {
  struct {
    std::string text, shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {std::string("nul\0byte", 8), "nul?byte"},
      {"\x1b[31mred\x1b[0m", "?[31mred?[0m"},
      {"bell\x07", "bell?"},
      {"tab\tstays", "tab\tstays"},
      {"new\nline", "new?line"},
      {"del\x7f", "del?"},
      // C1 encoded in UTF-8 (U+0080 to U+009F), and as raw bytes.
      {"\xc2\x80\xc2\x9b\xc2\x9f", "???"},
      {"\x80\x9b\x9f", "???"},
      // Printable characters of two, three and four bytes stay whole,
      // U+00A0 (C2 A0) just past the C1 range among them.
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x85", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x85"},
      // Invalid sequences: stray bytes past the C1 range are kept, those in
      // it are not, wherever they stand.
      {"\xe0\x80\x9b", "\xe0??"},
      {"\xc3", "\xc3"},
      {"\xff\xfe", "\xff\xfe"},
      {"\xed\xa0\x80", "\xed\xa0?"},
      {"latin1 caf\xe9", "latin1 caf\xe9"},
  };
  for (const auto &c : cases) EXPECT_EQ(terminal_safe(c.text), c.shown) << c.text;
}

// Texts as stored, and as a terminal shows them.
struct shown_text {
  const char *stored;
  const char *on_terminal;
};

// Control characters would retitle the window, clear the screen or forge
// a line on a terminal; in a pipe the bytes stay exactly as stored.
TEST(Terminal, ControlCharactersShowAsQuestionMarksOnlyOnATerminal) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  const shown_text texts[] = {
      {"\x1b]0;owned\x07title", "?]0;owned?title"},
      {"\x1b[2Jcleared", "?[2Jcleared"},
      {"line\rforged", "line?forged"},
      {"tab\tkept", "tab\tkept"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x85", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x85"},
      {"c1 \xc2\x9b""2J and raw \x9b""2J", "c1 ?2J and raw ?2J"},
      {"del\x7f", "del?"},
  };
  temp_dir dir;
  std::vector<row> rows = {{"19\x1b""99", 3, 5, "a year with an escape"}};
  std::string stored = "19\x1b""99 - a year with an escape\n";
  std::string shown = "19?99 - a year with an escape\n";
  for (const shown_text &t : texts) {
    rows.push_back({"2000", 3, 5, t.stored});
    stored += std::string("2000 - ") + t.stored + "\n";
    shown += std::string("2000 - ") + t.on_terminal + "\n";
  }
  make_database(dir / "db", rows);
  run_options terminal, pipe;
  terminal.now = pipe.now = kMarch5;
  terminal.stdout_to_terminal = true;
  pipe.stdout_to_pipe = true;
  run_result on_terminal = run_program(kVelkorn, {"-d", dir / "db"}, terminal);
  run_result in_pipe = run_program(kVelkorn, {"-d", dir / "db"}, pipe);
  EXPECT_EQ(on_terminal.out, shown);
  EXPECT_EQ(on_terminal.status, 0);
  EXPECT_EQ(in_pipe.out, stored);
  EXPECT_EQ(in_pipe.status, 0);
}

}  // namespace
