// SPDX-License-Identifier: BSD-2-Clause
// The character sets that spreadsheets save text in, and that text in
// UTF-8, which velkorn stores, read a piece at a time.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>

// Whether name is a character set the importer can read (one that iconv
// knows, in any case: "utf-16le", "windows-1252", "macintosh").
bool is_known_charset(const std::string &name);

// Whether bytes begin with a UTF-16 byte order mark, as Excel's "Unicode
// Text" does.
bool starts_with_utf16_mark(std::string_view bytes);

struct converter;

// A file's text in UTF-8, read from its stream a piece at a time: in the
// character set given, else in the one its byte order mark names (UTF-8,
// UTF-16LE or UTF-16BE), else in UTF-8 as long as it is valid UTF-8; a
// file that is not is read as Windows-1252, which Excel writes, where
// what came before is ASCII, the same in both.
struct utf8_reader {
  utf8_reader(std::istream &in, const std::string &charset, const std::string &name);
  ~utf8_reader();
  utf8_reader(const utf8_reader &) = delete;
  utf8_reader &operator=(const utf8_reader &) = delete;

  std::istream &in;
  const std::string charset;  // as given; empty: found from the file
  const std::string &name;    // the file's, for "NAME:LINE: reason"
  enum class mode { undecided, utf8, converting } mode = mode::undecided;
  std::unique_ptr<converter> from;  // converts to UTF-8 in mode converting
  std::string raw;                  // bytes read and not yet in UTF-8
  bool marked = false;              // it began with UTF-8's byte order mark
  bool ascii = true;                // all its text so far is ASCII
  bool at_start = true;             // no text has come yet
  bool input_ended = false;
  bool ended = false;  // all its text has come
  // The character set it was guessed to be in, when that is no more than
  // a guess ("Windows-1252"); else null.
  const char *guessed = nullptr;
};

// Appends the next at least least bytes of the reader's text (without a
// byte order mark) to *text, or all that is left. *text's first line is
// line lines_before + 1 of the file. False with "NAME:LINE: reason" in
// *err where the bytes are not in the character set.
bool read_utf8(utf8_reader *reader, std::size_t least, long lines_before, std::string *text,
               std::string *err);
