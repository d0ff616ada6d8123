// SPDX-License-Identifier: BSD-2-Clause
#include "calendar/preprocessor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "calendar/condition.h"
#include "fixtures.h"

namespace {

// The lines that the preprocessor passes on, "N: text" for those the
// reader reads and "N- text" for the others, or "error: reason".
std::string preprocessed(const std::string &text, const std::string &name = "t.cal") {
  // The third argument is a directory path that is not used by any case in this file's includes,
  // which name files beside the one read.
  preprocessor p;
  start_preprocessing(&p, name, text, "/usr/share/calendar");
  std::string lines, err;
  source_line line;
  pulled next;
  // Pulls until the result is no longer pulled::line, which is either the end or an error.
  while ((next = next_source_line(&p, &line, &err)) == pulled::line)
    lines += std::to_string(line.number) + (line.for_reader ? ": " : "- ") +
             std::string(line.text) + "\n";
  // On an error the lines gathered so far are dropped, so a case compares only the message.
  return next == pulled::error ? "error: " + err : lines;
}

// A backslash followed by blanks or tabs and then a line end joins the two lines. The removed line
// end is put back after the joined line, so "a \\\nb\nc\n" becomes "a b", an empty line, and then
// "c", and later lines keep their numbers. A backslash with no line end after it stays.
TEST(JoinContinuedLines, JoinsAtABackslashAndKeepsLineNumbers) {
  struct {
    const char *text, *joined;
  } cases[] = {
      {"a \\\nb\nc\n", "a b\n\nc\n"},
      {"a\\\nb\\\nc\nd\n", "abc\n\n\nd\n"},
      {"blanks after it \\ \t\nstill joined\n", "blanks after it still joined\n\n"},
      {"a line end of CRLF \\\r\nx\r\n", "a line end of CRLF x\r\n\n"},
      {"in the middle \\ stays\n", "in the middle \\ stays\n"},
      {"at the very end \\", "at the very end \\"},
      {"\\\n", "\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(join_continued_lines(c.text), c.joined) << c.text;
}

// Line ends inside a comment are kept, so later lines keep their numbers. An unclosed comment runs
// to the end of the text, and text inside quotes is never stripped.
TEST(StripComments, RemovesCommentsAndKeepsLineNumbers) {
  struct {
    const char *text, *stripped;
  } cases[] = {
      {"a /* c */ b\n", "a  b\n"},
      {"/* one */\n06/15\tx\n", "\n06/15\tx\n"},
      {"06/16\ta /* two\nlines */\tb, 1999\nc\n", "06/16\ta \tb, 1999\n\nc\n"},
      {"/*\n * three\n */\nx\n", "\n\n\nx\n"},
      {"x, 1999 /*\nnever closed\n", "x, 1999 \n\n"},
      {"a */ b\n", "a */ b\n"},
      {"\"a /* quoted */ b\"\n", "\"a /* quoted */ b\"\n"},
      {"a/* x *//* y */b\n", "ab\n"},
      {"/*/ still open */x\n", "x\n"},
      {"/**/", ""},
      // Quotes as cpp -traditional reads them: an apostrophe opens one too,
      // a backslash escapes, and the line's end closes any.
      {"It's /* kept */ here\n", "It's /* kept */ here\n"},
      {"Tom's and Ann's /* gone */ day\n", "Tom's and Ann's  day\n"},
      {"\"a \\\" /* kept */\" /* gone */\n", "\"a \\\" /* kept */\" \n"},
      {"\"open\n/* gone */x\n", "\"open\nx\n"},
      {"/* it's \" */x\n", "x\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(strip_comments(c.text), c.stripped) << c.text;
}

TEST(Preprocess, ConditionalsChooseTheLinesRead) {
  struct {
    const char *name, *text, *lines;
  } cases[] = {
      {"#if 0 switches off", "#if 0\na\n#endif\nb\n", "1- #if 0\n2- a\n3- #endif\n4: b\n"},
      {"#else", "#if 0\na\n#else\nb\n#endif\n", "1- #if 0\n2- a\n3- #else\n4: b\n5- #endif\n"},
      {"#ifdef and #ifndef",
       "#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif\n#ifdef Y\nc\n#endif\n",
       "1- #define X\n2- #ifdef X\n3: a\n4- #endif\n5- #ifndef X\n6- b\n7- #endif\n8- #ifdef Y\n"
       "9- c\n10- #endif\n"},
      {"the first #elif that holds, and only it",
       "#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif\n",
       "1- #if 0\n2- a\n3- #elif 1\n4: b\n5- #elif 1\n6- c\n7- #else\n8- d\n9- #endif\n"},
      {"nested in a group switched off", "#if 0\n#if 1\na\n#else\nb\n#endif\n#else\nc\n#endif\n",
       "1- #if 0\n2- #if 1\n3- a\n4- #else\n5- b\n6- #endif\n7- #else\n8: c\n9- #endif\n"},
      {"an expression with defined and macros",
       "#define N 3\n#if defined(N) && N * 2 == 6 && !defined M\na\n#endif\n",
       "1- #define N 3\n2- #if defined(N) && N * 2 == 6 && !defined M\n3: a\n4- #endif\n"},
      {"#undef", "#define X\n#undef X\n#ifdef X\na\n#endif\n",
       "1- #define X\n2- #undef X\n3- #ifdef X\n4- a\n5- #endif\n"},
      {"what is not read where switched off",
       "#if 0\n#include <no-such-file>\n#define X\n#if garbage (\n#endif\n#endif\n#ifdef "
       "X\na\n#endif\n",
       "1- #if 0\n2- #include <no-such-file>\n3- #define X\n4- #if garbage (\n5- #endif\n"
       "6- #endif\n7- #ifdef X\n8- a\n9- #endif\n"},
      {"a directive only where '#' starts the line", "  #define X y\n\t#define X y\nX\n",
       "1:   #define X y\n2: \t#define X y\n3: X\n"},
      {"other directives passed over", "#pragma once\n#error stop\n# note\n#\n#endif junk\n",
       "error: t.cal:5: #endif without #if"},
      {"a directive joined and commented", "#def\\\nine X 1 /* one\n */\n#if X\na\n#endif\n",
       "1- #define X 1 \n2: \n3: \n4- #if X\n5: a\n6- #endif\n"},
      {"no #elif read once a group was taken", "#if 1\na\n#elif (\nb\n#elif 1 / 0\nc\n#endif\n",
       "1- #if 1\n2: a\n3- #elif (\n4- b\n5- #elif 1 / 0\n6- c\n7- #endif\n"},
      {"no #elif read inside a group switched off", "#if 0\n#if 1\n#elif (\n#endif\n#endif\n",
       "1- #if 0\n2- #if 1\n3- #elif (\n4- #endif\n5- #endif\n"},
      {"lines that end in CR alone or CRLF", "#if 0\ra\r#else\r\nb\r\n#endif\rc",
       "1- #if 0\n2- a\n3- #else\n4: b\n5- #endif\n6: c\n"},
      {"a byte order mark at the start of the file and of any line",
       "\xEF\xBB\xBF#define X 1\n\xEF\xBB\xBF#if X\na \xEF\xBB\xBF\n#endif\n",
       "1- #define X 1\n2- #if X\n3: a \xEF\xBB\xBF\n4- #endif\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(preprocessed(c.text), c.lines) << c.name;
}

// Replacement works on whole names that start with a letter or underscore, so in "1A" only the A
// after the digit is a name. A macro met inside its own expansion stays as it is: A gives "B B",
// each B gives "A y", and the inner A is left alone.
TEST(Preprocess, MacrosAreReplacedInTheText) {
  struct {
    const char *name, *text, *lines;
  } cases[] = {
      {"in the text", "#define NAME Apollo 11\n07/20\tNAME lands, 1969\n",
       "1- #define NAME Apollo 11\n2: 07/20\tApollo 11 lands, 1969\n"},
      {"not inside quotes, to the line's end", "#define A x\nA 'A' \"A\" It's A\nA again\n",
       "1- #define A x\n2: x 'A' \"A\" It's A\n3: x again\n"},
      {"names whole, from a letter on", "#define A x\nAB A_ _A A1 1A A.A\n",
       "1- #define A x\n2: AB A_ _A A1 1x x.x\n"},
      {"in their bodies, but never themselves", "#define A B B\n#define B A y\nA\n",
       "1- #define A B B\n2- #define B A y\n3: A y A y\n"},
      {"a body's quote goes on into the line", "#define Q it's\n#define A x\nQ A\n",
       "1- #define Q it's\n2- #define A x\n3: it's A\n"},
      {"redefined, and empty", "#define A x\n#define A y\n#define E\n[A][E]\n",
       "1- #define A x\n2- #define A y\n3- #define E\n4: [y][]\n"},
      {"joined lines", "07/20\tJoined \\\nline, 1977\nnext\n",
       "1: 07/20\tJoined line, 1977\n2: \n3: next\n"},
      {"an escaped quote does not end the quotes", "#define A x\n\"a \\\" A\" A 'b \\' A' A\n",
       "1- #define A x\n2: \"a \\\" A\" x 'b \\' A' x\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(preprocessed(c.text), c.lines) << c.name;
}

TEST(Preprocess, WhatCannotBeReadIsAnErrorAtItsLine) {
  // Each macro here holds ten of the one before: the last would be 10^7
  // times the input.
  std::string growing = "#define M0 " + std::string(100, 'x') + "\n";
  // Builds #define M1 to #define M7, each with ten copies of the name before.
  for (int i = 1; i <= 7; i++) {
    growing += "#define M" + std::to_string(i);
    for (int j = 0; j < 10; j++) growing += " M" + std::to_string(i - 1);
    growing += "\n";
  }
  struct {
    std::string text, err;
  } cases[] = {
      {"#endif\n", "t.cal:1: #endif without #if"},
      {"#else\n", "t.cal:1: #else without #if"},
      {"#elif 1\n", "t.cal:1: #elif without #if"},
      {"#if 1\n#else\n#else\n#endif\n", "t.cal:3: #else after #else"},
      {"#if 1\n#else\n#elif 1\n#endif\n", "t.cal:3: #elif after #else"},
      {"a\n#ifndef X\nb\n", "t.cal:2: unterminated #ifndef"},
      {"#if 1\n#if 0\n#endif\n", "t.cal:1: unterminated #if"},
      {"#if 1 +\n#endif\n", "t.cal:1: cannot read this #if"},
      {"#if\n#endif\n", "t.cal:1: cannot read this #if"},
      {"#if 1 / 0\n#endif\n", "t.cal:1: division by zero in #if"},
      {"#if 0\n#elif (1\n#endif\n", "t.cal:2: cannot read this #elif"},
      {"#if 0\n#elif 1 % 0\n#endif\n", "t.cal:2: division by zero in #elif"},
      {"#if 0\n#elif " + std::string(kDeepestCondition + 1, '!') + "1\n#endif\n",
       "t.cal:2: #elif nested too deeply"},
      {"#ifdef\n#endif\n", "t.cal:1: #ifdef without a macro name"},
      {"#ifndef 9\n#endif\n", "t.cal:1: #ifndef without a macro name"},
      {"#define\n", "t.cal:1: cannot read this #define: no macro name"},
      {"#define F(x) [x]\n",
       "t.cal:1: cannot read this #define: macros with arguments are not read"},
      {"#undef\n", "t.cal:1: #undef without a macro name"},
      {"#include missing\n", "t.cal:1: cannot read this #include"},
      {"#include <>\n", "t.cal:1: cannot read this #include"},
      {"#include \"\"\n", "t.cal:1: cannot read this #include"},
      {growing + "M7\n", "t.cal:9: macros grow the text to more than 16 times the input"},
      {growing + "#if M7\n#endif\n",
       "t.cal:9: macros grow the text to more than 16 times the input"},
  };
  // Every message names the file and line, "t.cal" here, because preprocessed starts with that
  // name.
  for (const auto &c : cases) EXPECT_EQ(preprocessed(c.text), "error: " + c.err) << c.text;
}

// No input may exhaust the program's stack: long chains are read in a
// loop, or end at a bound.
TEST(Preprocess, LongChainsNeitherOverflowTheStackNorFail) {
  // Returns the last line of a text that ends in '\n'. The search starts before the final newline;
  // if no newline is found, npos + 1 wraps to 0 and the whole text is returned.
  auto last_line = [](const std::string &lines) {
    return lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
  };
  std::string chain;
  for (int i = 0; i < 100000; i++)
    chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
  EXPECT_EQ(last_line(preprocessed(chain + "M0\n")), "100001: M100000\n");
  std::string nested, closed;
  for (int i = 0; i < 100000; i++) {
    nested += "#if 1\n";
    closed += "#endif\n";
  }
  std::string lines = preprocessed(nested + "a\n" + closed);
  EXPECT_EQ(lines.substr(0, 6), "1- #if") << lines.substr(0, 200);
  EXPECT_NE(lines.find("\n100001: a\n"), std::string::npos) << lines.substr(0, 200);
  // 100000 parentheses around one number pass the expression's nesting bound and give an error
  // rather than a crash.
  EXPECT_EQ(preprocessed("#if " + std::string(100000, '(') + "1" + std::string(100000, ')') +
                         "\n#endif\n"),
            "error: t.cal:1: #if nested too deeply");
  // A run of 100000 unary minus signs reaches the same bound as the parentheses.
  EXPECT_EQ(preprocessed("#if " + std::string(100000, '-') + "1\n#endif\n"),
            "error: t.cal:1: #if nested too deeply");
}

// The error is reported at the include line of chain199 both for one file past kDeepestInclude and
// for fifty past it. Reading stops at that line, and the files beyond are never opened.
TEST(Preprocess, IncludesNestOnlySoDeep) {
  temp_dir dir;
  // chain0 includes chain1, which includes chain2, and so on.
  auto make_chain = [&](int files) {
    for (int i = 0; i < files; i++)
      write_file(dir / ("chain" + std::to_string(i)),
                 i + 1 < files ? "#include \"chain" + std::to_string(i + 1) + "\"\nlevel " +
                                     std::to_string(i) + "\n"
                               : "the end\n");
  };
  make_chain(int(kDeepestInclude));
  std::string lines = preprocessed(read_file(dir / "chain0"), dir / "chain0");
  EXPECT_NE(lines.find("1: the end\n"), std::string::npos) << lines.substr(0, 200);
  make_chain(int(kDeepestInclude) + 1);
  EXPECT_EQ(preprocessed(read_file(dir / "chain0"), dir / "chain0"),
            "error: " + dir / "chain199" + ":1: includes nested too deeply");
  make_chain(int(kDeepestInclude) + 50);
  EXPECT_EQ(preprocessed(read_file(dir / "chain0"), dir / "chain0"),
            "error: " + dir / "chain199" + ":1: includes nested too deeply");
  // A loop: each file is read once, and the loop ends.
  write_file(dir / "a.cal", "#include \"b.cal\"\na\n");
  write_file(dir / "b.cal", "#include \"a.cal\"\n#include \"b.cal\"\nb\n");
  EXPECT_EQ(preprocessed(read_file(dir / "a.cal"), dir / "a.cal"), "3: b\n2: a\n");
}

// How a reading ends: "read N lines" or "error: reason".
std::string pulled_to_end(preprocessor *p) {
  std::string err;
  source_line line;
  pulled next;
  // A long count, since a case may pass on more lines than an int holds.
  long lines = 0;
  while ((next = next_source_line(p, &line, &err)) == pulled::line) lines++;
  return next == pulled::error ? "error: " + err : "read " + std::to_string(lines) + " lines";
}

// Lines that name L a thousand times each, of bytes bytes or a little
// more, one line at least.
std::string macro_lines(std::size_t bytes) {
  // One line of 1000 L's separated by spaces: 1999 bytes plus the newline, 2000 in all.
  std::string line;
  for (int i = 0; i < 1000; i++) line += i == 0 ? "L" : " L";
  line += "\n";
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

// Replacement may add kGrowthPerInputByte bytes for each byte of the
// files read, includes too, and 1 MiB besides: a large text whose macros
// stay under that is read whole, from below the bound; one that passes
// it is refused.
TEST(Preprocess, MacrosMayGrowTheTextUpToTheirBound) {
  // The 31-byte and 34-byte bodies below only straddle the bound when it is 16.
  static_assert(kGrowthPerInputByte == 16, "the bodies below are sized for 16");
  temp_dir dir;
  // 4 MiB takes 2098 of the 2000-byte lines, and with the #define line the first case reads 2099
  // lines.
  const std::size_t kLarge = 4 << 20;  // where the 1 MiB besides is small beside 16 a byte
  // A body of 31 bytes for each "L " or "L\n": 15.5 bytes added for each byte read.
  std::string under = "#define L " + std::string(31, 'x') + "\n";
  // 34 bytes in place of each 1-byte L adds 33 bytes for every 2 read, 16.5 a byte, which is past
  // 16.
  std::string over = "#define L " + std::string(34, 'x') + "\n";
  // The same 4 MiB of lines, to be read through #include by the second case.
  write_file(dir / "under.inc", macro_lines(kLarge));
  // 1000 bodies of 1000 bytes, under 1 MiB, in a file of 3 KiB.
  std::string small = "#define L " + std::string(1000, 'y') + "\n" + macro_lines(1);
  // In the small case, one line of 1000 L's with 1000-byte bodies grows by about a million bytes,
  // which is under the 1 MiB besides, so both lines are read.
  struct {
    const char *name;
    std::string text, ends;
  } cases[] = {
      {"a large file under the bound", under + macro_lines(kLarge), "read 2099 lines"},
      {"a large include under the bound", under + "#include \"under.inc\"\nend\n",
       "read 2100 lines"},
      {"a small file within the 1 MiB besides", small, "read 2 lines"},
      {"a large file over the bound", over + macro_lines(kLarge),
       "macros grow the text to more than 16 times the input"},
  };
  // A fresh preprocessor for each case, named as a file in dir so that the include of under.inc is
  // looked for there.
  for (const auto &c : cases) {
    preprocessor p;
    start_preprocessing(&p, dir / "t.cal", c.text, "/usr/share/calendar");
    std::string ends = pulled_to_end(&p);
    // Only the tail is compared, because an error carries a "file:line: " prefix that holds the
    // temporary directory.
    EXPECT_EQ(ends.substr(ends.size() - std::min(ends.size(), c.ends.size())), c.ends) << c.name;
  }
}

// The file of bytes read as one whose size says size bytes, as a file
// of the kernel's says 0: "read TEXT" or "error: reason".
std::string read_as_sized(const std::string &bytes, std::uint64_t size) {
  // The file lives only as long as dir, so it is opened and read before returning.
  temp_dir dir;
  write_file(dir / "file", bytes);
  int fd = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open";
  std::string read, why;
  // size stands in for the size a stat of the file would give; the file's real length may differ
  // from it either way.
  bool ok = read_sized_file(fd, size, &read, &why);
  close(fd);
  return ok ? "read " + read : "error: " + why;
}

// Fewer bytes than size is fine, but even one byte past it is refused. That holds for a size of 0,
// and when the surplus is more than a block of 65536, the read still fails instead of returning
// the whole file.
TEST(ReadSizedFile, ReadsNoMoreThanTheSizeSays) {
  struct {
    const char *name;
    std::string bytes;
    std::uint64_t size;
    const char *read;
  } cases[] = {
      {"as its size says", "01/01\tx, 1901\n", 14, "read 01/01\tx, 1901\n"},
      {"less than its size says", "01/01", 4096, "read 01/01"},
      {"empty", "", 0, "read "},
      {"more than its size says", "01/01\tx, 1901\n", 13,
       "error: not a plain file on disk (it holds more than its size says)"},
      {"a size of 0 with bytes in it", "x", 0,
       "error: not a plain file on disk (it holds more than its size says)"},
      {"more than a block beyond", std::string(100000, 'x'), 65536,
       "error: not a plain file on disk (it holds more than its size says)"},
  };
  for (const auto &c : cases) EXPECT_EQ(read_as_sized(c.bytes, c.size), c.read) << c.name;
}

}  // namespace
