// SPDX-License-Identifier: BSD-2-Clause
// Text as a terminal shows it: the rule itself, then velkorn's entries on
// a terminal and in a pipe.
#include "terminal_safe.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "process.h"
#include "shared_names.h"

namespace {

struct shown_case {
  std::string text;
  std::string utf8;       // as a UTF-8 terminal shows it
  std::string eight_bit;  // as a terminal of any other character set shows it
};

const shown_case kShown[] = {
    {"plain text", "plain text", "plain text"},
    {"", "", ""},
    {std::string("nul\0byte", 8), "nul?byte", "nul?byte"},
    {"\x1b[31mred\x1b[0m", "?[31mred?[0m", "?[31mred?[0m"},
    {"bell\x07", "bell?", "bell?"},
    {"tab\tstays", "tab\tstays", "tab\tstays"},
    {"new\nline", "new?line", "new?line"},
    {"del\x7f", "del?", "del?"},
    // C1 encoded in UTF-8 (U+0080 to U+009F), and as raw bytes.
    {"\xc2\x80\xc2\x9b\xc2\x9f", "???", "\xc2?\xc2?\xc2?"},
    {"\x80\x9b\x9f", "???", "???"},
    // Printable characters of two, three and four bytes stay whole in
    // UTF-8, U+00A0 (C2 A0) just past the C1 range among them; an 8-bit
    // terminal would obey the continuation bytes 0x80-0x9F in them.
    {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x85", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x85",
     "\xc2\xa0\xc3\xa9\xe2?\xac\xf0???"},
    // CSI and OSC as the continuation byte of a sequence.
    {"\xe2\x9b\x94 and \xe1\x9d\x80", "\xe2\x9b\x94 and \xe1\x9d\x80", "\xe2?? and \xe1??"},
    // What is not UTF-8 is shown as '?' on a UTF-8 terminal, byte by byte:
    // overlong forms, stray continuation bytes, code points beyond
    // U+10FFFF, surrogates and cut sequences.
    {"\xc0\xaf \xe0\x80\x9b \xf0\x8f\xbf\xbf", "?? ??? ????", "\xc0\xaf \xe0?? \xf0?\xbf\xbf"},
    {"\xa0\xbf stray", "?? stray", "\xa0\xbf stray"},
    {"\xf4\x90\x80\x80 \xf5\x80 \xff\xfe", "???? ?? ??", "\xf4??? \xf5? \xff\xfe"},
    {"\xed\xa0\x80", "???", "\xed\xa0?"},
    {"cut \xe2\x82", "cut ??", "cut \xe2?"},
    {"latin1 caf\xe9", "latin1 caf?", "latin1 caf\xe9"},
};

TEST(TerminalSafe, ControlCharactersBecomeQuestionMarks) {
  for (const shown_case &c : kShown) {
    EXPECT_EQ(terminal_safe(c.text, charset::utf8), c.utf8) << c.text;
    EXPECT_EQ(terminal_safe(c.text, charset::eight_bit), c.eight_bit) << c.text;
  }
}

// Written straight to a stream, text shows as terminal_safe makes it.
TEST(TerminalSafe, WrittenAsTerminalSafeShowsIt) {
  for (charset set : {charset::utf8, charset::eight_bit}) {
    for (const shown_case &c : kShown) {
      char *bytes = nullptr;
      size_t size = 0;
      FILE *out = open_memstream(&bytes, &size);
      ASSERT_NE(out, nullptr);
      EXPECT_TRUE(write_terminal_safe(out, c.text, set));
      std::fclose(out);
      EXPECT_EQ(std::string(bytes, size), set == charset::utf8 ? c.utf8 : c.eight_bit) << c.text;
      std::free(bytes);
    }
  }
}

// The locale's name in the environment decides, in POSIX's order.
TEST(TerminalSafe, CharsetFollowsTheLocaleOfTheEnvironment) {
  struct {
    const char *lc_all, *lc_ctype, *lang;
    charset expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, charset::eight_bit},
      {nullptr, nullptr, "en_US.UTF-8", charset::utf8},
      {nullptr, nullptr, "C.utf8", charset::utf8},
      {nullptr, nullptr, "de_DE.utf-8@euro", charset::utf8},
      {nullptr, nullptr, "C", charset::eight_bit},
      {nullptr, nullptr, "POSIX", charset::eight_bit},
      {nullptr, nullptr, "de_DE", charset::eight_bit},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", charset::eight_bit},
      {nullptr, nullptr, "ja_JP.eucJP", charset::eight_bit},
      {nullptr, "C", "en_US.UTF-8", charset::eight_bit},
      {nullptr, "C.UTF-8", "C", charset::utf8},
      {"C", "C.UTF-8", "en_US.UTF-8", charset::eight_bit},
      {"en_US.UTF-8", "C", "C", charset::utf8},
      // An empty variable counts as unset.
      {"", "", "en_US.UTF-8", charset::utf8},
  };
  auto set = [](const char *name, const char *value) {
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  };
  std::string saved[3];
  const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  bool had[3];
  for (int i = 0; i < 3; i++) {
    const char *value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  for (const auto &c : cases) {
    set("LC_ALL", c.lc_all);
    set("LC_CTYPE", c.lc_ctype);
    set("LANG", c.lang);
    EXPECT_EQ(terminal_charset(), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; i++) set(names[i], had[i] ? saved[i].c_str() : nullptr);
}

// Texts as stored, and as a terminal shows them.
struct shown_text {
  const char *stored;
  const char *on_utf8;       // on a terminal whose locale is UTF-8
  const char *on_eight_bit;  // on a terminal of any other locale
};

// Control characters would retitle the window, clear the screen or forge
// a line on a terminal; which bytes are control characters depends on the
// locale's character set. In a pipe the bytes stay exactly as stored.
TEST(Terminal, ControlCharactersShowAsQuestionMarksOnlyOnATerminal) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  const shown_text texts[] = {
      {"\x1b]0;owned\x07title", "?]0;owned?title", "?]0;owned?title"},
      {"\x1b[2Jcleared", "?[2Jcleared", "?[2Jcleared"},
      {"line\rforged", "line?forged", "line?forged"},
      {"tab\tkept", "tab\tkept", "tab\tkept"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x85", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x85",
       "caf\xc3\xa9 \xe2?\xac \xf0???"},
      {"c1 \xc2\x9b"
       "2J and raw \x9b"
       "2J",
       "c1 ?2J and raw ?2J", "c1 \xc2?2J and raw ?2J"},
      // CSI (0x9B) and OSC (0x9D) as the last byte of valid UTF-8.
      {"\xe2\x9b\x94 \xe1\x9d\x80", "\xe2\x9b\x94 \xe1\x9d\x80", "\xe2?? \xe1??"},
      {"overlong \xc0\xaf, past U+10FFFF \xf4\x90\x80\x80", "overlong ??, past U+10FFFF ????",
       "overlong \xc0\xaf, past U+10FFFF \xf4???"},
      {"del\x7f", "del?", "del?"},
  };
  temp_dir dir;
  std::vector<row> rows = {
      {"19\x1b"
       "99",
       3, 5, "a year with an escape"}};
  std::string stored =
      "19\x1b"
      "99 - a year with an escape\n";
  std::string on_utf8 = "19?99 - a year with an escape\n", on_eight_bit = on_utf8;
  for (const shown_text &t : texts) {
    rows.push_back({"2000", 3, 5, t.stored});
    stored += std::string("2000 - ") + t.stored + "\n";
    on_utf8 += std::string("2000 - ") + t.on_utf8 + "\n";
    on_eight_bit += std::string("2000 - ") + t.on_eight_bit + "\n";
  }
  make_database(dir / "db", rows);
  struct {
    const char *locale;
    bool terminal;
    const std::string &out;
  } runs[] = {
      {"C.UTF-8", true, on_utf8},
      // Told by the name alone: the locale need not be installed.
      {"xx_XX.utf8", true, on_utf8},
      {"C", true, on_eight_bit},
      {"xx_XX.ISO-8859-1", true, on_eight_bit},
      {"C.UTF-8", false, stored},
      {"C", false, stored},
  };
  for (const auto &run : runs) {
    run_options options;
    options.now = kMarch5;
    options.locale = run.locale;
    options.stdout_to_terminal = run.terminal;
    options.stdout_to_pipe = !run.terminal;
    run_result r = run_program(kVelkorn, {"-d", dir / "db"}, options);
    std::string shown = std::string(run.locale) + (run.terminal ? " on a terminal" : " in a pipe");
    EXPECT_EQ(r.out, run.out) << shown;
    EXPECT_EQ(r.status, 0) << shown;
  }
}

// SQLite's reason in an error line may quote names from the file: on a
// terminal their control characters are shown as '?' as well; to a file
// the line goes out as it is.
TEST(Terminal, ErrorLinesShowControlCharactersAsQuestionMarks) {
  std::string why;
  if (!can_fake_clock(&why)) GTEST_SKIP() << why;
  if (!can_open_terminal(&why)) GTEST_SKIP() << why;
  temp_dir dir;
  std::string db = dir / "db";
  run_sql(db,
          "CREATE VIEW velkorn AS SELECT * FROM \"gone\x1b]0;owned\x07 \xc2\x9b"
          "2J\"");
  const std::string failed = "Error: Could not read database: " + db + ": no such table: main.gone";
  struct {
    const char *locale;
    bool terminal;
    std::string err;
  } runs[] = {
      {"C.UTF-8", true, failed + "?]0;owned? ?2J\n"},
      {"C", true, failed + "?]0;owned? \xc2?2J\n"},
      {"C.UTF-8", false,
       failed + "\x1b]0;owned\x07 \xc2\x9b"
                "2J\n"},
  };
  for (const auto &run : runs) {
    run_options options;
    options.now = kMarch5;
    options.locale = run.locale;
    options.stderr_to_terminal = run.terminal;
    run_result r = run_program(kVelkorn, {"-d", db}, options);
    std::string shown = std::string(run.locale) + (run.terminal ? " on a terminal" : " to a file");
    EXPECT_EQ(r.err, run.err) << shown;
    EXPECT_EQ(r.status, 1) << shown;
  }
}

}  // namespace
