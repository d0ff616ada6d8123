// SPDX-License-Identifier: BSD-2-Clause
#include "readers/content_lines.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Each content line as "NUMBER|GROUP|NAME|PARAMS|VALUE", one a line.
std::string lines_of(const std::string &bytes, std::string *err) {
  content_reader reader;
  reader.name = "test.vcf";
  reader.bytes = bytes;
  content_line line;
  std::string shown;
  err->clear();
  while (next_content_line(&reader, &line, err) == pulled::line) {
    if (!split_content_line(&line)) {
      shown += std::to_string(line.number) + "|" + line.text + "|no colon\n";
      continue;
    }
    shown += std::to_string(line.number) + "|" + std::string(line.group) + "|" +
             std::string(line.name) + "|" + std::string(line.params) + "|" +
             std::string(line.value) + "\n";
  }
  return shown;
}

TEST(ContentLines, UnfoldsAndSplitsLines) {
  struct {
    const char *name;
    std::string bytes, lines;
  } cases[] = {
      {"CRLF and LF ends", "A:1\r\nB:2\nC:3", "1||A||1\n2||B||2\n3||C||3\n"},
      {"a fold drops the line end and one blank", "SUMMARY:Long\r\n  text\r\n\t goes on\r\nX:y\r\n",
       "1||SUMMARY||Long text goes on\n4||X||y\n"},
      {"blank lines passed over, numbers kept", "\r\nA:1\r\n \r\n\r\nB:2\r\n",
       "2||A||1\n5||B||2\n"},
      {"group, parameters, a quoted colon",
       "item1.X-ABDATE;type=pref:2004-06-19\r\nATTENDEE;CN=\"A: B\";ROLE=CHAIR:mailto:a@b\r\n",
       "1|item1|X-ABDATE|;type=pref|2004-06-19\n"
       "2||ATTENDEE|;CN=\"A: B\";ROLE=CHAIR|mailto:a@b\n"},
      {"a byte order mark",
       "\xEF\xBB\xBF"
       "BEGIN:VCARD\r\n",
       "1||BEGIN||VCARD\n"},
      {"no colon", "just text\r\n", "1|just text|no colon\n"},
  };
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(lines_of(c.bytes, &err), c.lines) << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

TEST(ContentLines, ANulByteIsAnErrorAtItsLine) {
  std::string err;
  lines_of("A:1\r\nB:2\r\n C\0D\r\n"s, &err);
  EXPECT_EQ(err, "test.vcf:2: contains a NUL byte");
}

TEST(ContentLines, FindsParametersInAnyCase) {
  struct {
    const char *params, *name, *value;
  } cases[] = {
      {";VALUE=DATE", "value", "DATE"},
      {";type=HOME;type=pref", "TYPE", "HOME"},
      {";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE", "encoding", "QUOTED-PRINTABLE"},
      {";TZID=\"W. Europe Standard Time\"", "TZID", "W. Europe Standard Time"},
      {";CN=\"a;b\";X=1", "X", "1"},
      {";HOME;VOICE", "HOME", ""},
      {"", "VALUE", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parameter(c.params, c.name), c.value) << c.params << " " << c.name;
  EXPECT_TRUE(has_bare_parameter(";CHARSET=UTF-8;quoted-printable", "QUOTED-PRINTABLE"));
  EXPECT_FALSE(has_bare_parameter(";ENCODING=QUOTED-PRINTABLE", "QUOTED-PRINTABLE"));
}

}  // namespace

TEST(ContentLines, AContinuationLineMayBeBlank) {
  struct {
    const char *name;
    std::string bytes, continuation;
    pulled next;
  } cases[] = {
      {"an empty line", "A:x=\r\n\r\nB:1\r\n", "2|", pulled::line},
      {"an empty line ended by LF", "A:x=\n\nB:1\n", "2|", pulled::line},
      {"a line, unfolded", "A:x=\r\nmore\r\n text\r\nB:1\r\n", "2|moretext", pulled::line},
      {"the end", "A:x=\r\n", "", pulled::end},
  };
  for (const auto &c : cases) {
    content_reader reader;
    reader.name = "test.vcf";
    reader.bytes = c.bytes;
    content_line line;
    std::string err;
    ASSERT_EQ(next_content_line(&reader, &line, &err), pulled::line) << c.name;
    ASSERT_EQ(next_continuation_line(&reader, &line, &err), c.next) << c.name;
    if (c.next != pulled::line) continue;
    EXPECT_EQ(std::to_string(line.number) + "|" + line.text, c.continuation) << c.name;
    ASSERT_EQ(next_content_line(&reader, &line, &err), pulled::line) << c.name;
    EXPECT_EQ(line.text, "B:1") << c.name << ": the line after it";
  }
}
