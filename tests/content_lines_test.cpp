// SPDX-License-Identifier: BSD-2-Clause
#include "readers/content_lines.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::string_literals;

// Each content line of reader as "NUMBER|GROUP|NAME|PARAMS|VALUE", one a
// line.
std::string lines_read(content_reader *reader, std::string *err) {
  // The name prefixes each error, as "test.vcf:2: contains a NUL byte" shows.
  reader->name = "test.vcf";
  content_line line;
  std::string shown;
  // Cleared first because each case passes the same err to lines_of and then to lines_streamed; it
  // stays empty unless reading fails.
  err->clear();
  // Anything but pulled::line ends the loop, whether the input ran out or an error was put in err.
  while (next_content_line(reader, &line, err) == pulled::line) {
    // A line without a colon has no name or value, so its whole unfolded text is shown instead,
    // marked "no colon".
    if (!split_content_line(&line)) {
      shown += std::to_string(line.number) + "|" + line.text + "|no colon\n";
      continue;
    }
    // group is empty when the name has no prefix, and params keep their leading ';', as in
    // "item1|X-ABDATE|;type=pref".
    shown += std::to_string(line.number) + "|" + std::string(line.group) + "|" +
             std::string(line.name) + "|" + std::string(line.params) + "|" +
             std::string(line.value) + "\n";
  }
  return shown;
}

// The content lines of bytes given whole, as lines_read shows them.
std::string lines_of(const std::string &bytes, std::string *err) {
  content_reader reader;
  reader.bytes = bytes;
  return lines_read(&reader, err);
}

// The content lines of bytes read from a stream, as lines_read shows them.
std::string lines_streamed(const std::string &bytes, std::string *err) {
  std::istringstream in(bytes);
  content_reader reader;
  // in is reached through a pointer, so it must outlive the reader's use of it; both are locals
  // that lines_read is done with before this returns.
  reader.in = &in;
  return lines_read(&reader, err);
}

TEST(ContentLines, UnfoldsAndSplitsLines) {
  struct {
    const char *name;
    std::string bytes, lines;
  } cases[] = {
      {"CRLF and LF ends", "A:1\r\nB:2\nC:3", "1||A||1\n2||B||2\n3||C||3\n"},
      {"a CR alone ends a line, as old Macs wrote them", "A:1\rB:2\r C\r\rD:3\r\n\rE:4\r",
       "1||A||1\n2||B||2C\n5||D||3\n7||E||4\n"},
      {"a CR inside a line of a file of CRLF ends is the line's own", "A:1\r\nB:x\ry\r\nC:3\nD:4",
       "1||A||1\n2||B||x\ry\n3||C||3\n4||D||4\n"},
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
  // Every case is read both whole and from a stream, and neither way may report an error.
  for (const auto &c : cases) {
    std::string err;
    EXPECT_EQ(lines_of(c.bytes, &err), c.lines) << c.name;
    EXPECT_EQ(err, "") << c.name;
    EXPECT_EQ(lines_streamed(c.bytes, &err), c.lines) << c.name << ", streamed";
    EXPECT_EQ(err, "") << c.name << ", streamed";
  }
}

// A stream is read 64 KiB at a time: a line end, a fold or a NUL may fall
// on either side of where one read ends, and a line may be longer than
// many reads.
TEST(ContentLines, ReadsAStreamAsTheSameBytesGivenWhole) {
  struct {
    const char *name;
    std::string tail;
  } cases[] = {
      {"CRLF", "\r\nB:2\r\n"},
      {"a CR alone", "\rB:2\r"},
      {"a fold", "\r\n more\r\nB:2\r\n"},
      {"a fold after a CR alone", "\r\tmore\rB:2"},
      {"a NUL", "\r\n x\0y\r\n"s},
  };
  for (const auto &c : cases)
    for (std::size_t size = 65530; size <= 65540; size++) {
      std::string bytes = "A:" + std::string(size - 2, 'a') + c.tail;
      std::string whole_err, streamed_err;
      std::string whole = lines_of(bytes, &whole_err);
      EXPECT_EQ(lines_streamed(bytes, &streamed_err), whole) << c.name << " after " << size;
      EXPECT_EQ(streamed_err, whole_err) << c.name << " after " << size;
    }
  std::string err;
  std::string long_line = "A:" + std::string(300000, 'a') + "\r\n";
  EXPECT_EQ(lines_streamed(long_line + " b\r\nB:2", &err),
            "1||A||" + std::string(300000, 'a') + "b\n3||B||2\n");
}

TEST(ContentLines, ANulByteIsAnErrorAtItsLine) {
  std::string err;
  lines_of("A:1\r\nB:2\r\n C\0D\r\n"s, &err);
  EXPECT_EQ(err, "test.vcf:2: contains a NUL byte");
}

// Names match in any case. A quoted value comes back without its quotes, and a ';' inside quotes
// does not split, so X=1 is still found after "a;b". A bare parameter such as HOME gives an empty
// value, and so does a name that is absent.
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
  // Only a parameter without '=' counts as bare; the same word given as the value of ENCODING does
  // not.
  EXPECT_TRUE(has_bare_parameter(";CHARSET=UTF-8;quoted-printable", "QUOTED-PRINTABLE"));
  EXPECT_FALSE(has_bare_parameter(";ENCODING=QUOTED-PRINTABLE", "QUOTED-PRINTABLE"));
}

}  // namespace

// next_continuation_line takes the very next line even when it is blank, where next_content_line
// passes blank lines over. It still joins folds after that line ("more" and " text" give
// "moretext"), and at the end of input it returns pulled::end.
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
    // At the end of input there is no line to look at.
    if (c.next != pulled::line) continue;
    EXPECT_EQ(std::to_string(line.number) + "|" + line.text, c.continuation) << c.name;
    // The line taken as a continuation is not read again; the next content line is the one after
    // it.
    ASSERT_EQ(next_content_line(&reader, &line, &err), pulled::line) << c.name;
    EXPECT_EQ(line.text, "B:1") << c.name << ": the line after it";
  }
}
