// SPDX-License-Identifier: BSD-2-Clause
#include "text_rules.h"

#include <algorithm>
#include <cctype>

#include "failure.h"

namespace {

bool same_letter(char a, char b) {
  // Each byte goes through unsigned char first, because std::tolower is undefined for negative
  // values other than EOF, and bytes of UTF-8 text are negative where char is signed.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The first c in text at or after at, or npos; the one found before,
// *found, while it is still ahead.
void find_ahead(std::string_view text, std::size_t at, char c, std::size_t *found) {
  // A position at or after at is still the next one, so a new search runs only once the last find
  // has been passed; npos means none is left in the text and stays npos.
  if (*found == std::string_view::npos || *found >= at) return;
  *found = text.find(c, at);
}

// Whether c is a blank inside a line: a space or a tab.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool next_line(line_reader *reader, std::string_view *line) {
  std::string_view text = reader->text;
  std::size_t at = reader->at;
  if (at >= text.size()) return false;
  if (!reader->sought) {
    reader->next_lf = text.find('\n', at);
    reader->next_cr = text.find('\r', at);
    reader->sought = true;
  }
  find_ahead(text, at, '\n', &reader->next_lf);
  find_ahead(text, at, '\r', &reader->next_cr);
  std::size_t end = std::min({reader->next_lf, reader->next_cr, text.size()});
  // With more to come, a line with no line end may still grow, and a CR that is the last byte may
  // be the first half of a CRLF, so both wait for more text; an LF always ends a line whole.
  if (reader->more_to_come && end + 1 >= text.size() && end != reader->next_lf) return false;
  std::size_t next = end + 1;
  // A CR directly followed by an LF is one line end, so both bytes are skipped: "a\r\nb" gives
  // "a", and the next line starts at 3.
  if (end == reader->next_cr && end + 1 == reader->next_lf) next++;  // CRLF
  *line = text.substr(at, end - at);
  reader->at = next;
  reader->number++;
  return true;
}

long line_number_at(std::string_view text, std::size_t at) {
  long number = 1;
  for (std::size_t i = 0; i < at && i < text.size(); i++)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      number++;
  return number;
}

std::string read_whole(std::istream &in) {
  std::string whole;
  char chunk[1 << 16];
  // A short last read sets failbit and makes read false, but gcount still holds the bytes it got,
  // so they are appended before the loop stops.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    whole.append(chunk, static_cast<std::size_t>(in.gcount()));
  return whole;
}

void drop_byte_order_mark(std::string *line) {
  if (line->compare(0, kByteOrderMark.size(), kByteOrderMark) == 0)
    line->erase(0, kByteOrderMark.size());
}

bool is_blank_line(std::string_view s) {
  for (char c : s)
    if (!is_space(c)) return false;
  return true;
}

std::size_t skip_blanks(std::string_view s, std::size_t at) {
  while (at < s.size() && is_blank(s[at])) at++;
  return at;
}

std::string one_line(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
  std::string joined;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = trim(text.substr(start, end - start));
    if (!piece.empty()) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    start = end + 1;
  }
  return joined;
}

std::string shortened(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
  return std::string(text.substr(0, cut)) + "...";
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (!same_letter(a[i], b[i])) return false;
  return true;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && same_ignoring_case(s.substr(0, head.size()), head);
}

bool ends_with_ignoring_case(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && same_ignoring_case(s.substr(s.size() - tail.size()), tail);
}

int small_number(std::string_view s) {
  // Only one or two digits pass, so results run from 0 to 99; the callers check the range they
  // need.
  if (s.empty() || s.size() > 2) return -1;
  int n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool free_of_nul(std::string_view line, const std::string &file, long number, std::string *err) {
  if (line.find('\0') == std::string_view::npos) return true;
  return fail_at(err, file, number, "contains a NUL byte");
}
